// The page tools against the live editor of the real window, over MCP on
// standard input and output, as an agent that launched its own window uses
// them. The tests share one window and run in order; each starts from the
// document the previous one left.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  StdioClient, findWindow, focusWindow, freePort, launch, makeHome, stopProgram, throwawayAccount, typeText, until,
} from './harness.mjs';

/** @type {ReturnType<typeof makeHome>} */
let home;
/** @type {ReturnType<typeof launch> | undefined} */
let app;
/** @type {StdioClient} */
let client;
/** @type {string} */
let windowId;

/**
 * A tool that must succeed: its answer as JSON.
 * @param {string} name
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<any>}
 */
async function use(name, args = {}) {
  return JSON.parse(await client.toolText(name, args));
}

/**
 * A tool that must fail: its message.
 * @param {string} name
 * @param {Record<string, unknown>} [args]
 */
async function refused(name, args = {}) {
  const { isError, text } = await client.tool(name, args);
  assert.equal(isError, true, `${name} should have failed but answered ${text}`);
  return text;
}

const DEFAULT_SETUP = { margins: 'normal', orientation: 'portrait', size: 'a4' };

before(async () => {
  home = makeHome();
  const started = launch(['--mcp'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  app = started;
  client = new StdioClient(started.child);
  windowId = await findWindow(started.child.pid).catch((error) => {
    throw new Error(`${error.message}: ${started.stderr()}`);
  });
});

after(async () => {
  if (app) await stopProgram(app);
  home.remove();
});

test('get_state reports the fresh document with its state beside it, keys sorted', async () => {
  const { text } = await client.tool('get_state');
  const state = JSON.parse(text);
  const document = { dirty: false, format: 'docx', name: 'Untitled', pages: 1, setup: DEFAULT_SETUP, type: 'document', words: 0 };
  assert.deepEqual(state, {
    document,
    // The body's own look at the caret of the empty document.
    formatting: {
      align: 'left', bold: false, fontFamily: 'Aptos', fontSize: 11, image: false, italic: false, strike: false,
      subscript: false, superscript: false, table: false, underline: false,
    },
    history: { entries: ['New document'], index: 0 },
    selection: '',
    state: document,
    zoom: state.zoom,
  });
  assert.ok(state.zoom > 0 && state.zoom <= 1, `start zoom ${state.zoom}`);
  assert.equal(text, JSON.stringify(state), 'the answer is compact with sorted keys');
});

test('insert_content and get_document: the text lands in the body as one "Agent insert" step', async () => {
  await use('insert_content', { text: 'Hello world' });
  const got = await use('get_document');
  assert.equal(got.html, '<p>Hello world</p>');
  assert.equal(got.text.trim(), 'Hello world');
  assert.deepEqual(got.history, { entries: ['New document', 'Agent insert'], index: 1 });
  assert.deepEqual([got.document.dirty, got.document.words], [true, 2]);
});

test('select by offsets, then bold formats exactly that text', async () => {
  const selected = await use('select', { start: 6, end: 11 });
  assert.equal(selected.selection, 'world');
  await use('format', { action: 'bold' });
  const got = await use('get_document');
  assert.equal(got.html, '<p>Hello <b>world</b></p>');
  assert.deepEqual(got.history.entries.slice(-1), ['Agent bold']);
});

test('replace_document cleans the markup, keeps name and setup, and is one undoable step', async () => {
  await use('replace_document', { html: '<p>one</p><p>two<script>alert(1)</script><img src="x" onerror="alert(1)"></p>' });
  const got = await use('get_document');
  assert.doesNotMatch(got.html, /script|onerror/);
  assert.match(got.html, /^<p>one<\/p><p>two/);
  assert.deepEqual(got.history.entries.slice(-1), ['Agent replace']);
  assert.deepEqual([got.document.name, got.document.setup], ['Untitled', DEFAULT_SETUP]);
  // Offsets run over text nodes with nothing between the blocks.
  assert.equal((await use('select', { start: 2, end: 4 })).selection, 'et');
});

test('history steps back, forward and to the first entry', async () => {
  const list = await use('history');
  const last = list.history.index;
  assert.equal(list.history.entries[last], 'Agent replace');
  assert.equal((await use('history', { action: 'undo' })).history.index, last - 1);
  assert.equal((await use('get_document')).html, '<p>Hello <b>world</b></p>');
  assert.equal((await use('history', { action: 'redo' })).history.index, last);
  const first = await use('history', { action: 'jump', index: 0 });
  assert.equal(first.history.index, 0);
  assert.equal((await use('get_document')).html, '<p><br></p>');
  assert.equal(await refused('history', { action: 'rewind' }), 'Use list, undo, redo or jump');
  await use('history', { action: 'jump', index: last });
});

test('page_setup changes the paper outside the history; custom margins with none set keep the setup, and unknown choices are refused', async () => {
  const before = await use('history');
  const changed = await use('page_setup', { size: 'letter', orientation: 'landscape', margins: 'narrow' });
  assert.deepEqual(changed.document.setup, { margins: 'narrow', orientation: 'landscape', size: 'letter' });
  assert.deepEqual(changed.history, before.history);
  assert.deepEqual((await use('page_setup', { margins: 'custom' })).document.setup, { margins: 'narrow', orientation: 'landscape', size: 'letter' });
  assert.equal(await refused('page_setup', { size: 'a3' }), 'Invalid size; use a4, letter, legal, a5');
  assert.deepEqual((await use('get_state')).document.setup, { margins: 'narrow', orientation: 'landscape', size: 'letter' });
});

test('view sets the zoom; a zoom outside its range or written as text is refused', async () => {
  assert.equal((await use('view', { zoom: 1.5 })).zoom, 1.5);
  assert.equal(await refused('view', { zoom: '2' }), 'zoom must be 0.25..3');
  assert.equal(await refused('view', { zoom: 4 }), 'zoom must be 0.25..3');
  assert.equal((await use('get_state')).zoom, 1.5);
});

test('tool calls sent together run one after the other: whichever the page runs second sees the first whole', async () => {
  // Each line gets a thread of its own, so which call reaches the page first is the threads' race;
  // what must hold is that the page never interleaves them and answers each with the state it left.
  for (let round = 0; round < 6; round += 1) {
    await use('replace_document', { html: '<p>start</p>' });
    const insert = client.tool('insert_content', { text: ' and more' });
    const read = client.tool('get_document');
    const [inserted, got] = (await Promise.all([insert, read])).map(({ isError, text }) => {
      assert.equal(isError, false, text);
      return JSON.parse(text);
    });
    const sawInsert = got.history.index === inserted.history.index;
    if (!sawInsert) assert.equal(got.history.index, inserted.history.index - 1, 'the read ran just before the insert');
    assert.equal(got.html, sawInsert ? '<p>start and more</p>' : '<p>start</p>');
    assert.equal((await use('get_document')).html, '<p>start and more</p>');
  }
});

test("a person's typing and the agent's edits are steps of one history", async () => {
  await use('replace_document', { html: '<p>x</p>' });
  focusWindow(windowId);
  typeText('typed');
  await until(async () => (await use('get_document')).text.includes('typed'), 10000, 'the typed text in the document');
  await use('insert_content', { text: '!' });
  const got = await use('get_document');
  assert.equal(got.html, '<p>xtyped!</p>');
  assert.deepEqual(got.history.entries.slice(-3), ['Agent replace', 'Typing', 'Agent insert']);
  await use('history', { action: 'undo' });
  assert.equal((await use('get_document')).html, '<p>xtyped</p>');
});

test('format sizes and aligns the selection, the state reads it back, and insert_table adds a table', async () => {
  await use('replace_document', { html: '<p>Size me</p>' });
  await use('select', { start: 0, end: 4 });
  await use('format', { action: 'font_size', value: 14 });
  await use('format', { action: 'align', value: 'right' });
  const got = await use('get_document');
  assert.match(got.html, /^<p style="text-align: right;"><span style="font-size: 14pt;">Size<\/span> me<\/p>/);
  assert.deepEqual(got.history.entries.slice(-2), ['Font size', 'Align']);
  const caret = await use('select', { start: 2 });
  assert.deepEqual([caret.formatting.fontSize, caret.formatting.align, caret.formatting.table], [14, 'right', false]);
  await use('select', { start: 7 });
  await use('insert_table', { rows: 2, columns: 3 });
  const withTable = await use('get_document');
  assert.equal((withTable.html.match(/<tr[ >]/g) ?? []).length, 2, withTable.html);
  assert.equal((withTable.html.match(/<td[ >]/g) ?? []).length, 6, withTable.html);
  assert.deepEqual(withTable.history.entries.slice(-1), ['Insert table']);
});

test('refusals come back as tool errors with the page\'s own sentences', async () => {
  /** @type {[tool: string, args: Record<string, unknown>, message: RegExp][]} */
  const rows = [
    ['select', { start: 1.5 }, /^start must be an integer from 0 to \d+$/],
    ['insert_content', {}, /^text must be a string$/],
    ['format', { action: 'shout' }, /^Unknown formatting action$/],
    ['format', { action: 'align' }, /^Invalid alignment; use left, center, right, justify$/],
    ['insert_table', { rows: 0, columns: 1 }, /^rows must be an integer from 1 to 100$/],
    ['new_document', {}, /^Unsaved work: save a copy first or explicitly pass discard_changes:true$/],
  ];
  for (const [name, args, message] of rows) assert.match(await refused(name, args), message, name);
});

test('save_document writes the standalone HTML of the document and leaves it unsaved', async () => {
  await use('replace_document', { html: '<p>saved words</p>' });
  const path = join(home.root, 'copy.html');
  const saved = await use('save_document', { path });
  assert.equal(saved.saved_copy, true);
  assert.equal(saved.bytes, readFileSync(path).length);
  assert.match(readFileSync(path, 'utf8'), /<p>saved words<\/p>/);
  assert.equal((await use('get_state')).document.dirty, true);
});

test('save_document refuses a path that names a folder instead of writing the file before the slash', async () => {
  for (const path of [join(home.root, 'name.html/'), join(home.root, 'name.html') + '/.']) {
    for (const overwrite of [false, true]) {
      assert.equal(await refused('save_document', { path, overwrite }), `Cannot write ${path}: the path names a folder, not a file`);
    }
  }
  assert.equal(existsSync(join(home.root, 'name.html')), false);
});

test('save_document with overwrite follows no link that another account planted in a shared sticky folder', async (t) => {
  const account = throwawayAccount();
  if (account.skip !== undefined) {
    t.skip(account.skip);
    return;
  }
  const shared = mkdtempSync(join(tmpdir(), 'brinmor-shared-'));
  try {
    chmodSync(shared, 0o1777);
    const vault = join(home.root, 'vault');
    mkdirSync(vault, { mode: 0o700 });
    const precious = join(vault, 'precious.html');
    writeFileSync(precious, 'precious', { mode: 0o600 });
    const planted = join(shared, 'report.html');
    execFileSync('runuser', ['-u', account.name, '--', 'ln', '-s', precious, planted]);
    assert.equal(await refused('save_document', { path: planted, overwrite: true }), `Cannot write ${planted}: Permission denied (os error 13)`);
    assert.equal(readFileSync(precious, 'utf8'), 'precious');
    // The saver's own link there is followed, as the kernel would.
    const own = join(shared, 'own.html');
    symlinkSync(precious, own);
    await use('save_document', { path: own, overwrite: true });
    assert.match(readFileSync(precious, 'utf8'), /<p>saved words<\/p>/);
  } finally {
    rmSync(shared, { recursive: true, force: true });
    account.remove();
  }
});

test('a .txt file opens as plain text, where formatting and tables are refused', async () => {
  const path = join(home.root, 'notes.TXT');
  writeFileSync(path, 'first line\nsecond line\n');
  const opened = await use('open_document', { path, discard_changes: true });
  assert.deepEqual([opened.document.type, opened.document.format, opened.document.name, opened.document.pages], ['text', 'txt', 'notes', null]);
  assert.equal(await refused('format', { action: 'bold' }), 'Formatting is unavailable in plain-text documents');
  assert.equal(await refused('insert_table', { rows: 2, columns: 2 }), 'Tables are unavailable in plain-text documents');
  assert.ok(existsSync(path));
});

test('an HTML file opens cleaned under its name; new_document then starts an empty named document', async () => {
  const path = join(home.root, 'Report.html');
  writeFileSync(path, '<!doctype html><html><head><title>Quarterly</title></head><body><p>From a file</p><script>alert(1)</script></body></html>');
  const opened = await use('open_document', { path, discard_changes: true });
  assert.deepEqual([opened.document.type, opened.document.format, opened.document.name, opened.document.dirty], ['document', 'html', 'Report', false]);
  const got = await use('get_document');
  assert.equal(got.html, '<p>From a file</p>');
  assert.deepEqual(got.history, { entries: ['Open'], index: 0 });
  const fresh = await use('new_document', { name: 'Fresh' });
  assert.deepEqual([fresh.document.name, fresh.document.format, fresh.document.dirty, fresh.history.entries], ['Fresh', 'docx', false, ['New document']]);
  assert.equal((await use('get_document')).html, '<p><br></p>');
});
