// Letters the editor types into text itself land where the engine would type
// them: each case is typed into the editor's flow and, by the engine alone,
// into a twin holding the same content with the same white space, and the two
// must end with the same content and caret.
import { test, expect } from './fixtures';
import { history, openEditor } from './editor_harness';
import { TYPED_TEXT_CASES } from './typed_text_cases.mjs';

interface Typed {
  html: string;
  /** The text before the caret, and the element holding it. */
  caret: [string, string];
  /** Letters the page typed itself, the engine's insertion cancelled. */
  ownLetters: number;
}

test.describe('letters typed into text', () => {
  for (const { name, html, at, keys, bold, own } of TYPED_TEXT_CASES) {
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
