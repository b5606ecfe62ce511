// The real window under Xvfb: its size and limits, and a clean close.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findWindow, launch, makeHome, requestClose, windowInfo, within, freePort } from './harness.mjs';

test('the main window opens at 1400x900, cannot shrink below 800x600 and closes with status 0', async () => {
  const home = makeHome();
  const app = launch(['--new-window'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  let stdout = '';
  app.child.stdout.on('data', (chunk) => (stdout += chunk));
  try {
    const id = await findWindow(app.child.pid);
    const info = windowInfo(id);
    assert.equal(info.width, 1400);
    assert.equal(info.height, 900);
    assert.equal(info.minWidth, 800);
    assert.equal(info.minHeight, 600);
    assert.match(info.title, /Brinmor Write$/);
    requestClose(id);
    assert.equal(await within(15000, app.exited, 'the program to end'), 0);
    assert.equal(stdout, '', 'a window start writes nothing to standard output');
  } finally {
    app.child.kill('SIGKILL');
    home.remove();
  }
});
