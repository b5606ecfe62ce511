// The editor page in the real window: it reaches the native core through
// brinmor-core://localhost/call and draws paper pages of the size the core computed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { findWindow, freePort, launch, makeHome, stopProgram, until, waitForTitle, windowInfo } from './harness.mjs';

/**
 * The window's pixels as raw RGB rows.
 * @param {string} id
 */
function grab(id) {
  const { width, height } = windowInfo(id);
  const rgb = execFileSync('import', ['-window', id, '-depth', '8', 'rgb:-'], { maxBuffer: 64 * 1024 * 1024 });
  return { width, height, at: (/** @type {number} */ x, /** @type {number} */ y) => rgb.subarray((y * width + x) * 3, (y * width + x) * 3 + 3) };
}

/**
 * The longest run of white pixels along row y.
 * @param {ReturnType<typeof grab>} shot
 * @param {number} y
 */
function whiteRun(shot, y) {
  let best = { start: 0, length: 0 };
  let start = -1;
  for (let x = 0; x <= shot.width; x++) {
    const white = x < shot.width && [...shot.at(x, y)].every((channel) => channel >= 250);
    if (white && start < 0) start = x;
    if (!white && start >= 0) {
      if (x - start > best.length) best = { start, length: x - start };
      start = -1;
    }
  }
  return best;
}

test('the real window draws an A4 sheet 794 px wide, measured by the native core, at 100 %', async () => {
  const home = makeHome();
  const app = launch(['--new-window'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  try {
    const id = await findWindow(app.child.pid);
    // The title changes once start-up has laid out the empty document.
    await waitForTitle(id, 'Untitled — Brinmor Write');
    // Until the page paints, the whole view is white: wait for a sheet on the dark stage.
    const sheet = await until(() => {
      const run = whiteRun(grab(id), 400);
      return run.length > 700 && run.length < 1000 ? run : undefined;
    }, 15000, 'a white page sheet on the dark stage');
    // 210 mm at 96 px per inch is 793.7 px; the core rounds it to 794.
    assert.ok(Math.abs(sheet.length - 794) <= 1, `sheet width ${sheet.length}`);
  } finally {
    await stopProgram(app);
    home.remove();
  }
});
