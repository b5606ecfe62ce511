// Letters the editor types into text itself land where the engine would type
// them: each case is typed into the editor's flow and, by the engine alone,
// into a twin holding the same content with the same white space, and the two
// must end with the same content and caret.
import { test, expect } from './fixtures';
import { history, openEditor } from './editor_harness';

interface Typed {
  html: string;
  /** The text before the caret, and the element holding it. */
  caret: [string, string];
  /** Letters the page typed itself, the engine's insertion cancelled. */
  ownLetters: number;
}

// `at`: the caret's text node, by its text, and the offset in it; `bold`
// toggles bold at the caret first; `own`: how many of the keys the page types
// itself (the engine types a link's end and a caret's first letter at a
// paragraph's start or after a toggled format).
const CASES: { name: string; html: string; at: [string, number]; keys: string; bold?: boolean; own: number }[] = [
  { name: 'inside a word', html: '<p>hello world</p>', at: ['hello world', 3], keys: 'p me', own: 4 },
  { name: 'at the end of a paragraph, spaces kept as typed', html: '<p>one</p><p>two</p>', at: ['two', 3], keys: '  and  ', own: 7 },
  { name: 'at the end of a bold run with text after it', html: '<p>a <b>bold</b> word</p>', at: ['bold', 4], keys: 'er', own: 2 },
  { name: 'at the start of a paragraph', html: '<p>start</p>', at: ['start', 0], keys: 'Re', own: 1 },
  { name: 'at the end of a link', html: '<p>see <a href="https://example.com/">here</a></p>', at: ['here', 4], keys: ' now', own: 3 },
  { name: 'after bold is toggled at the caret', html: '<p>plain text</p>', at: ['plain text', 5], keys: 'XY', bold: true, own: 1 },
  { name: 'in a table cell', html: '<table><tbody><tr><td>cell</td><td>b</td></tr></tbody></table>', at: ['cell', 2], keys: 'xx', own: 2 },
  { name: 'in a list item', html: '<ul><li>item</li><li>next</li></ul>', at: ['item', 4], keys: ' one', own: 4 },
];

test.describe('letters typed into text', () => {
  for (const { name, html, at, keys, bold, own } of CASES) {
    test(`${name}: the same content and caret as the engine's own typing`, async ({ page }) => {
      await openEditor(page, html);
      await page.evaluate(() => {
        const flow = window.bench.editor.flow;
        const twin = document.createElement('div');
        twin.id = 'twin';
        twin.contentEditable = 'true';
        twin.style.whiteSpace = getComputedStyle(flow).whiteSpace;
        twin.innerHTML = flow.innerHTML;
        document.body.append(twin);
      });

      const typeInto = async (selector: string): Promise<Typed> => {
        await page.evaluate(
          ({ selector, at: [data, offset], bold }) => {
            const root = document.querySelector<HTMLElement>(selector)!;
            const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
            while (walker.nextNode() && (walker.currentNode as Text).data !== data);
            root.focus();
            getSelection()!.collapse(walker.currentNode, offset);
            const counted = { own: 0 };
            (window as unknown as { counted: typeof counted }).counted = counted;
            root.addEventListener('beforeinput', (event) => void (event.defaultPrevented && (counted.own += 1)));
            if (!bold) return;
            if (root === window.bench.editor.flow) window.bench.editor.formatting.toggle('bold', 'Bold');
            else document.execCommand('bold');
          },
          { selector, at, bold: bold ?? false },
        );
        await page.keyboard.type(keys);
        return page.evaluate((selector) => {
          const root = document.querySelector<HTMLElement>(selector)!;
          const selection = getSelection()!;
          const before = document.createRange();
          before.setStart(root, 0);
          before.setEnd(selection.focusNode!, selection.focusOffset);
          const holder = selection.focusNode instanceof Element ? selection.focusNode : selection.focusNode!.parentElement!;
          return {
            html: root.innerHTML,
            caret: [before.toString(), holder.tagName] as [string, string],
            ownLetters: (window as unknown as { counted: { own: number } }).counted.own,
          };
        }, selector);
      };

      const engine = await typeInto('#twin');
      const editor = await typeInto('#flow');
      expect(engine.ownLetters).toBe(0);
      expect({ html: editor.html, caret: editor.caret }).toEqual({ html: engine.html, caret: engine.caret });
      expect(editor.ownLetters).toBe(own);
      expect((await history(page)).labels).toEqual(['Open', 'Typing']);
    });
  }
});
