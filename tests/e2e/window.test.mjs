// The real window under Xvfb: its size and limits, and a clean close.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { findWindow, launch, makeHome, requestClose, stopProgram, windowInfo, within, freePort, until } from './harness.mjs';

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
    assert.match(info.title ?? '', /Brinmor Write$/);
    requestClose(id);
    assert.equal(await within(15000, app.exited, 'the program to end'), 0);
    assert.equal(stdout, '', 'a window start writes nothing to standard output');
  } finally {
    await stopProgram(app);
    home.remove();
  }
});

test('isolated windows keep no browser storage; a normal start keeps it in the data folder', async () => {
  /** @type {[args: string[], keeps: boolean][]} */
  const runs = [
    [['--new-window'], false],
    [['--mcp'], false],
    [[], true],
  ];
  for (const [args, keeps] of runs) {
    const home = makeHome();
    const app = launch(args, { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
    try {
      await findWindow(app.child.pid);
      const store = join(home.env.XDG_DATA_HOME, 'brinmorwrite');
      if (keeps) {
        await until(() => existsSync(store), 10000, 'the browser storage folder');
      } else {
        // Long enough for a normal start to have made its folder.
        await sleep(3000);
        assert.equal(existsSync(store), false, args.join(' '));
      }
    } finally {
      // WebKit's helpers outlive a killed program for a moment, still writing the storage it keeps.
      await stopProgram(app);
      home.remove();
    }
  }
});
