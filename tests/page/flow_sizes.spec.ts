// The size checks count the flow's children as they change, not the whole
// flow for every new paragraph typed; what they count must stay what a count
// of the whole flow gives, whatever the edit.
import { test, expect, pageModule } from './fixtures';
import { openApp } from './app_page';

const PICTURE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// Each edit in turn on the document the ones before it left.
const EDITS = [
  'a load',
  'a letter typed',
  'an Enter',
  'a paste of a picture and a table',
  'a row below',
  "a picture's address changed",
  'a block taken out by hand',
  'a bold word unmade',
  'a text node put at the top',
  'an undo',
  'two more undos',
  'a redo',
  'everything deleted',
] as const;

test('the size the checks count stays what a count of the whole flow gives, edit after edit', async ({ page }) => {
  await openApp(page);
  const limits = await pageModule<typeof import('../../web/formats/html_text/html_limits')>(page, 'web/formats/html_text/html_limits.ts');
  const found = await limits.evaluate(
    (limits, [edits, picture]) => {
      const { editor } = window.__brinmorwrite!;
      const changes: Record<(typeof edits)[number], () => unknown> = {
        'a load': () => editor.load('<h1>Title</h1><p>one <b>two</b></p><ul><li>a</li><li>b</li></ul><p>three</p>', 'Open'),
        'a letter typed': () => {
          editor.selection.caretTo(editor.flow.querySelector('p'), true);
          document.execCommand('insertText', false, 'x');
        },
        'an Enter': () => document.execCommand('insertParagraph'),
        'a paste of a picture and a table': () =>
          editor.insertContent({ html: `<p><img src="${picture}"></p><table><tbody><tr><td>c</td><td>d</td></tr></tbody></table>` }, 'Paste'),
        'a row below': () => {
          editor.selection.caretTo(editor.flow.querySelector('td'));
          editor.tables.change('row-below');
        },
        "a picture's address changed": () => editor.flow.querySelector('img')!.setAttribute('src', `${picture}AAAA`),
        'a block taken out by hand': () => editor.flow.querySelector('ul')!.remove(),
        'a bold word unmade': () => editor.flow.querySelector('b')!.replaceWith('two'),
        'a text node put at the top': () => editor.flow.append('loose text'),
        'an undo': () => editor.history.undo(),
        'two more undos': () => (editor.history.undo(), editor.history.undo()),
        'a redo': () => editor.history.redo(),
        'everything deleted': () => (document.execCommand('selectAll'), document.execCommand('delete')),
      };
      editor.focus();
      return edits.map((name) => {
        changes[name]();
        return { name, counted: editor.ownSize(true), whole: limits.elementSize(editor.flow, { withText: true }) };
      });
    },
    [EDITS, PICTURE] as const,
  );
  for (const { name, counted, whole } of found) expect(counted, name).toEqual(whole);
  // The edits did reach pictures and tables.
  expect(Math.max(...found.map(({ whole }) => whole.pictureBytes))).toBeGreaterThan(0);
  expect(Math.max(...found.map(({ whole }) => whole.blocks))).toBeGreaterThan(8);
});

test('a new paragraph typed into a long document is checked against the limits without a count of the whole flow', async ({ page }) => {
  await openApp(page);
  const counts = await page.evaluate((html) => {
    const { editor } = window.__brinmorwrite!;
    editor.load(html, 'Open');
    editor.whole();
    editor.focus();
    editor.selection.caretTo(editor.flow.children[500], true);
    const enter = () => {
      const event = new InputEvent('beforeinput', { inputType: 'insertParagraph', bubbles: true, cancelable: true });
      editor.flow.dispatchEvent(event);
      return event.defaultPrevented;
    };
    // A first check may count every child once.
    enter();
    const lookups: string[] = [];
    const flow = editor.flow;
    for (const name of ['querySelectorAll', 'getElementsByTagName'] as const) {
      const own = (flow[name] as (selector: string) => unknown).bind(flow);
      Object.defineProperty(flow, name, { configurable: true, value: (selector: string) => (lookups.push(selector), own(selector)) });
    }
    const refused = enter();
    return { lookups, refused };
  }, Array.from({ length: 2000 }, (_, i) => `<p>paragraph ${i} <i>with</i> words</p>`).join(''));
  expect(counts).toEqual({ lookups: [], refused: false });
});
