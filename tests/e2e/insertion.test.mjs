// Content arriving in the real window's document from outside the typing
// path: the toolstrip's Insert table dialog, and HTML that another program
// offers on the X clipboard. WebKit's own dialog focus and clipboard reading
// take part here, which a page test in Chromium does not have. The document is
// read back over MCP on standard input and output.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  StdioClient, clickAt, findWindow, focusWindow, freePort, launch, makeHome, pressKeys, stopProgram, typeText, until,
} from './harness.mjs';

// In the 1400x900 window at the page's own stylesheet: a point on the first page's first line,
// and the toolstrip's Table button.
/** @type {[x: number, y: number]} */
const ON_PAGE = [510, 235];
/** @type {[x: number, y: number]} */
const TOOLSTRIP_TABLE = [918, 86];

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
  clickAt(id, ...TOOLSTRIP_TABLE);
  // Time for the dialog to open; Return then presses its Insert.
  await sleep(1000);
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
