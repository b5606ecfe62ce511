// Agents' edits in the real window's WebKit, where the selection can outlive
// the content it pointed into: every edit either lands as one step or is
// refused with the document as it was. The window is fresh, as an agent that
// launched its own finds it; the tests run in order on one window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { StdioClient, findWindow, freePort, launch, makeHome, stopProgram } from './harness.mjs';

/** @type {ReturnType<typeof makeHome>} */
let home;
/** @type {ReturnType<typeof launch> | undefined} */
let app;
/** @type {StdioClient} */
let client;

/**
 * A tool that must succeed: its answer as JSON.
 * @param {string} name
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<any>}
 */
async function use(name, args = {}) {
  return JSON.parse(await client.toolText(name, args));
}

before(async () => {
  home = makeHome();
  const started = launch(['--mcp'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  app = started;
  client = new StdioClient(started.child);
  await findWindow(started.child.pid).catch((error) => {
    throw new Error(`${error.message}: ${started.stderr()}`);
  });
});

after(async () => {
  if (app) await stopProgram(app);
  home.remove();
});

test('an empty replace after a replace in a fresh window is one "Agent replace" step of one empty paragraph', async () => {
  await use('replace_document', { html: '<p>one</p><p>two</p>' });
  await use('replace_document', { html: '' });
  const got = await use('get_document');
  assert.equal(got.html, '<p><br></p>');
  assert.deepEqual(got.history, { entries: ['New document', 'Agent replace', 'Agent replace'], index: 2 });
});

test('replacing a long document with the caret at its end lands, repaginates and survives undo and redo', async () => {
  const long = Array.from({ length: 60 }, (_, i) => `<p>Paragraph ${i + 1} of the long document.</p>`).join('');
  const filled = await use('replace_document', { html: long });
  assert.ok(filled.document.pages >= 2, `pages of the long document: ${filled.document.pages}`);
  const replaced = await use('replace_document', { html: '<p>x</p>' });
  assert.deepEqual([replaced.document.pages, replaced.document.words], [1, 1]);
  const steps = replaced.history.entries.length;
  assert.deepEqual(replaced.history.entries.slice(-2), ['Agent replace', 'Agent replace']);
  await use('history', { action: 'undo' });
  await use('history', { action: 'redo' });
  const got = await use('get_document');
  assert.equal(got.html, '<p>x</p>');
  assert.deepEqual([got.history.entries.length, got.history.index], [steps, steps - 1]);
});

test('an insert over the whole of an empty document lands as one "Agent insert" step', async () => {
  // [why, insert_content arguments, body after]
  /** @type {[string, Record<string, unknown>, string][]} */
  const rows = [
    ['two paragraphs of markup', { html: '<p>a</p><p>b</p>' }, '<p>a</p><p>b</p>'],
    ['two lines of text', { text: 'a\nb' }, '<p>a</p><p>b</p>'],
    ['one line of text', { text: 'a' }, '<p>a</p>'],
  ];
  for (const [why, args, html] of rows) {
    await use('new_document', { discard_changes: true });
    await use('select', { all: true });
    await use('insert_content', args);
    const got = await use('get_document');
    assert.equal(got.html, html, why);
    assert.deepEqual([got.history.entries, got.document.dirty], [['New document', 'Agent insert'], true], why);
  }
});

test('a selection that starts where a block starts stays in that block', async () => {
  await use('replace_document', { html: '<table><tbody><tr><td>Cell</td></tr></tbody></table><p>Closing words</p>' });
  assert.equal((await use('select', { start: 4, end: 11 })).selection, 'Closing');
  await use('insert_content', { text: 'Final' });
  assert.match((await use('get_document')).html, /<td>Cell<\/td><\/tr><\/tbody><\/table><p>Final words<\/p>$/);
});

test('the state reads the size just given to the selected word', async () => {
  await use('replace_document', { html: '<p>Give me size</p>' });
  await use('select', { start: 5, end: 7 });
  await use('format', { action: 'font_size', value: 14 });
  const state = await use('get_state');
  assert.deepEqual([state.selection, state.formatting.fontSize], ['me', 14]);
});
