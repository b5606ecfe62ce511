// Content arriving in the real window's document from outside the typing
// path: the toolstrip's Insert table dialog, HTML that another program offers
// on the X clipboard, and an agent's insertions; and a typed tab. WebKit's own
// dialog focus, clipboard reading, tab spans and keeping of a caret the page
// puts beside a table take part here, which a page test in Chromium does not
// have. The document is read back over MCP on standard input and output.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  StdioClient, captureWindow, clickAt, findWindow, focusWindow, freePort, isWhite, launch, makeHome, pressKeys, stopProgram, typeText,
  until,
} from './harness.mjs';

// In the 1400x900 window at the page's own stylesheet: a point on the first page's first line,
// and the toolstrip's Table button.
/** @type {[x: number, y: number]} */
const ON_PAGE = [510, 235];
/** @type {[x: number, y: number]} */
const TOOLSTRIP_TABLE = [918, 86];
// Blank page below the first lines, beside where a dialog stands: the dim behind a modal dialog shows there.
/** @type {[x: number, y: number]} */
const BLANK_PAGE = [400, 800];


/** @type {ReturnType<typeof makeHome>} */
let home;
/** @type {ReturnType<typeof launch> | undefined} */
let app;
/** @type {StdioClient} */
let client;
/** @type {string} */
let id;

/** @returns {Promise<string>} the body's HTML */
async function bodyHtml() {
  const { isError, text } = await client.tool('get_document');
  assert.equal(isError, false, text);
  return JSON.parse(text).html;
}

/** An empty document with the caret on its first line and the window holding the keyboard. */
async function emptyDocument() {
  const { isError, text } = await client.tool('new_document', { discard_changes: true });
  assert.equal(isError, false, text);
  focusWindow(id);
  clickAt(id, ...ON_PAGE);
}

before(async () => {
  home = makeHome();
  app = launch(['--mcp'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  client = new StdioClient(app.child);
  const started = app;
  id = await findWindow(started.child.pid).catch((error) => {
    throw new Error(`${error.message}: ${started.stderr()}`);
  });
  // The page answers tools once it has started.
  await client.tool('get_state');
});

after(async () => {
  if (app) await stopProgram(app);
  home.remove();
});

test('the toolstrip\'s Table puts the table where the caret was when the dialog opened', async () => {
  await emptyDocument();
  for (const [i, line] of ['one', 'two', 'three'].entries()) {
    if (i > 0) pressKeys('Return');
    typeText(line);
  }
  await until(async () => (await bodyHtml()) === '<p>one</p><p>two</p><p>three</p>', 10000, 'the three typed paragraphs');
  pressKeys('ctrl+End');
  assert.ok(isWhite(captureWindow(id).rgb(...BLANK_PAGE)), 'the probe point is on the blank page');
  clickAt(id, ...TOOLSTRIP_TABLE);
  // Return presses the dialog's Insert once it is open.
  await until(() => !isWhite(captureWindow(id).rgb(...BLANK_PAGE)), 10000, 'the table dialog');
  pressKeys('Return');
  await until(async () => /<table>/.test(await bodyHtml()), 10000, 'the table');
  assert.match(await bodyHtml(), /^<p>one<\/p><p>two<\/p><p>three<\/p><table>.*<\/table><p><br><\/p>$/);
});

test('HTML another program offers arrives without the look WebKit gives it on the way', async () => {
  await emptyDocument();
  const offer = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/html', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  const html = '<h1>Title</h1><ul><li>a</li></ul>';
  offer.stdin.end(html);
  const offered = () => {
    try {
      return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'text/html'], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] }) === html;
    } catch {
      return false;
    }
  };
  try {
    await until(offered, 5000, 'the clipboard to offer the HTML');
    pressKeys('ctrl+v');
    await until(async () => (await bodyHtml()) !== '<p><br></p>', 10000, 'the pasted content');
    assert.equal(await bodyHtml(), '<h1>Title</h1><ul><li>a</li></ul><p><br></p>');
  } finally {
    offer.kill();
  }
});

/**
 * A tool that must succeed: its answer as JSON.
 * @param {string} name
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<any>}
 */
async function use(name, args = {}) {
  return JSON.parse(await client.toolText(name, args));
}

const oneCell = (/** @type {string} */ text) => `<table><tbody><tr><td>${text}</td></tr></tbody></table>`;

test('an agent\'s insert at a table\'s edge or a heading\'s end lands in WebKit as in the page, and undo and redo give back each step', async () => {
  /** @type {[why: string, before: [string, Record<string, unknown>][], insert: Record<string, unknown>, after: string][]} */
  const rows = [
    ['markup after a replaced table', [['replace_document', { html: oneCell('A') }]], { html: '<b>bold</b>' }, `${oneCell('A')}<p><b>bold</b></p>`],
    ['lines after a replaced table', [['replace_document', { html: oneCell('A') }]], { text: 'one\ntwo' }, `${oneCell('A')}<p>one</p><p>two</p>`],
    ['a line after a replaced table', [['replace_document', { html: oneCell('A') }]], { text: 'x' }, `${oneCell('A')}<p>x</p>`],
    ['text at offset 0 of an empty table', [['insert_table', { rows: 1, columns: 1 }], ['select', { start: 0 }]], { html: 'hello' }, `<p>hello</p>${oneCell('<br>')}<p><br></p>`],
    [
      'blocks at the end of a heading',
      [['replace_document', { html: '<h1>Title</h1><p>Body</p>' }], ['select', { start: 5, end: 5 }]],
      { html: '<h2>Second</h2><p>Para</p>' },
      '<h1>Title</h1><h2>Second</h2><p>Para</p><p>Body</p>',
    ],
  ];
  for (const [why, before, insert, after] of rows) {
    await use('new_document', { discard_changes: true });
    for (const [name, args] of before) await use(name, args);
    const previous = await bodyHtml();
    await use('insert_content', insert);
    assert.equal(await bodyHtml(), after, why);
    await use('insert_content', { text: '!' });
    await use('history', { action: 'undo' });
    assert.equal(await bodyHtml(), after, `${why}: undoing the next step`);
    await use('history', { action: 'undo' });
    assert.equal(await bodyHtml(), previous, `${why}: undoing the insert`);
    await use('history', { action: 'redo' });
    assert.equal(await bodyHtml(), after, `${why}: redoing the insert`);
  }
});

test('a tab an agent inserts or a person types is a tab character, in no span of WebKit\'s', async () => {
  await emptyDocument();
  typeText('a');
  pressKeys('Tab');
  typeText('b');
  await until(async () => (await bodyHtml()) === '<p>a\tb</p>', 10000, 'the typed tab');
  await use('insert_content', { text: '\t' });
  assert.equal(await bodyHtml(), '<p>a\tb\t</p>');
});

test('a person\'s paste at a table\'s edge lands beside the table', async () => {
  await emptyDocument();
  // The agent's replace leaves the caret after the table's last row.
  await use('replace_document', { html: oneCell('A') });
  const html = '<b>bold</b>';
  const offer = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/html', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  offer.stdin.end(html);
  try {
    await until(() => {
      try {
        return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'text/html'], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] }) === html;
      } catch {
        return false;
      }
    }, 5000, 'the clipboard to offer the HTML');
    pressKeys('ctrl+v');
    await until(async () => (await bodyHtml()) !== oneCell('A'), 10000, 'the pasted content');
    assert.equal(await bodyHtml(), `${oneCell('A')}<p><b>bold</b></p>`);
  } finally {
    offer.kill();
  }
});
