// Letters the editor types into text itself land where WebKitGTK's own editing
// would type them, in the real window: each case is typed into the editor's
// flow and, by the engine alone, into a twin holding the same content with the
// same white space, and the two end with the same content and caret.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { TYPED_TEXT_CASES } from '../page/typed_text_cases.mjs';
import { PAGE_SCRIPT_START, makeHome, runPageScript, within } from './harness.mjs';

// Each letter is an insertText command, which meets the page's beforeinput as a key's letter does.
const TYPE_EACH_CASE = `async () => {${PAGE_SCRIPT_START}
  const editor = app.editor;
  const typeInto = (root, [data, offset], keys, bold) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    while (walker.nextNode() && walker.currentNode.data !== data);
    root.focus();
    getSelection().collapse(walker.currentNode, offset);
    let own = 0;
    const count = (event) => void (event.defaultPrevented && (own += 1));
    root.addEventListener('beforeinput', count);
    if (bold && root === editor.flow) editor.formatting.toggle('bold', 'Bold');
    else if (bold) document.execCommand('bold');
    for (const key of keys) document.execCommand('insertText', false, key);
    root.removeEventListener('beforeinput', count);
    const selection = getSelection();
    const before = document.createRange();
    before.setStart(root, 0);
    before.setEnd(selection.focusNode, selection.focusOffset);
    const holder = selection.focusNode instanceof Element ? selection.focusNode : selection.focusNode.parentElement;
    return { html: root.innerHTML, caret: [before.toString(), holder.tagName], own };
  };
  const results = [];
  for (const { html, at, keys, bold } of ${JSON.stringify(TYPED_TEXT_CASES)}) {
    editor.load(html, 'Open');
    const twin = document.createElement('div');
    twin.contentEditable = 'true';
    twin.style.whiteSpace = getComputedStyle(editor.flow).whiteSpace;
    twin.innerHTML = editor.flow.innerHTML;
    document.body.append(twin);
    results.push({ engine: typeInto(twin, at, keys, bold), editor: typeInto(editor.flow, at, keys, bold) });
    twin.remove();
  }
  return results;
}`;

test('letters the editor types itself land as WebKitGTK types them, content and caret', async () => {
  const home = makeHome();
  const script = join(home.root, 'typed_text.js');
  writeFileSync(script, TYPE_EACH_CASE);
  const run = runPageScript(home.env, script);
  try {
    assert.equal(await within(60000, run.exited, 'the page script to report'), 0, run.stderr());
    const results = JSON.parse(run.stdout());
    for (const [i, { name, own }] of TYPED_TEXT_CASES.entries()) {
      const { engine, editor } = results[i];
      assert.equal(engine.own, 0, name);
      assert.deepEqual({ html: editor.html, caret: editor.caret }, { html: engine.html, caret: engine.caret }, name);
      assert.equal(editor.own, own, name);
    }
  } finally {
    await run.stop();
    home.remove();
  }
});
