// The agent connection dialog in the real window, not isolated: opened from
// the Help menu by mouse, its checkbox starts and stops this window's HTTP
// transport, as a program connecting to the port sees it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import {
  captureWindow, clickAt, findWindow, focusWindow, freePort, httpPost, isWhite, launch, makeHome, stopProgram, until, waitForTitle,
} from './harness.mjs';

// Where the Help menu and its first item sit in the 1400x900 window at the page's own stylesheet.
/** @type {[x: number, y: number]} */
const HELP_MENU = [484, 12];
/** @type {[x: number, y: number]} */
const CONNECT_AGENT = [520, 48];
// The checkbox's label in the open dialog, which sits in the middle of the window.
/** @type {[x: number, y: number]} */
const ALLOW_LOCAL_PROGRAMS = [520, 145];
// Inside the checkbox, near its corner: white while unchecked, the accent colour once checked.
/** @type {[x: number, y: number]} */
const CHECKBOX_FILL = [382, 141];
// A point on the first page that the open dialog covers with its dark settings box, well below the open menu.
/** @type {[x: number, y: number]} */
const UNDER_DIALOG = [600, 400];


/** @param {number} port */
async function answers(port) {
  try {
    const { status } = await httpPost(port, { jsonrpc: '2.0', id: 1, method: 'ping' });
    return status === 200;
  } catch {
    return false;
  }
}

test('the agent dialog checkbox starts and stops local access in a window that is not isolated', async () => {
  const home = makeHome();
  const port = await freePort();
  const app = launch([], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(port) } });
  try {
    const id = await findWindow(app.child.pid);
    await waitForTitle(id, 'Untitled — Brinmor Write');
    await until(() => isWhite(captureWindow(id).rgb(...UNDER_DIALOG)), 20000, 'the first page to show');
    focusWindow(id);
    assert.equal(await answers(port), false, 'local access starts off');
    clickAt(id, ...HELP_MENU);
    clickAt(id, ...CONNECT_AGENT);
    await until(() => !isWhite(captureWindow(id).rgb(...UNDER_DIALOG)), 20000, 'the dialog to show');
    execFileSync('import', ['-window', id, join(process.env.BRINMOR_SCREENSHOT_DIR ?? home.root, 'agent-dialog.png')]);
    const checked = () => !isWhite(captureWindow(id).rgb(...CHECKBOX_FILL));
    assert.equal(checked(), false);

    // The box shows what the program reports after each switch.
    clickAt(id, ...ALLOW_LOCAL_PROGRAMS);
    await until(() => answers(port), 15000, 'the HTTP transport to answer');
    await until(checked, 15000, 'the checkbox to show local access on');
    execFileSync('import', ['-window', id, join(process.env.BRINMOR_SCREENSHOT_DIR ?? home.root, 'agent-dialog-on.png')]);
    clickAt(id, ...ALLOW_LOCAL_PROGRAMS);
    await until(async () => !(await answers(port)), 15000, 'the HTTP transport to stop');
    await until(() => !checked(), 15000, 'the checkbox to show local access off');
  } finally {
    await stopProgram(app);
    home.remove();
  }
});
