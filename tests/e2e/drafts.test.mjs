// The unsaved draft in the window's kept browser storage, when that storage
// has been damaged on disk between two runs.
import { test } from 'node:test';
import { randomBytes } from 'node:crypto';
import { readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  findWindow, focusWindow, freePort, launch, makeHome, pressKeys, readClipboard, stopProgram, storedBelow, typeText, until, waitForTitle,
} from './harness.mjs';

/** Every file below `folder`. */
function filesBelow(/** @type {string} */ folder) {
  /** @type {string[]} */
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...filesBelow(path));
    else found.push(path);
  }
  return found;
}

test('a draft store overwritten with random bytes is rebuilt: work typed afterwards is still recovered after a kill', async () => {
  const home = makeHome();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  const databases = () => filesBelow(join(home.root, 'data')).filter((path) => /IndexedDB\.sqlite3/.test(path));
  /** @type {ReturnType<typeof launch> | null} */
  let app = null;
  try {
    // A first run that keeps a draft, so that the database holds one.
    app = launch([], { env });
    const first = await findWindow(app.child.pid);
    await waitForTitle(first, 'Untitled — Brinmor Write');
    focusWindow(first);
    typeText('before the damage');
    await waitForTitle(first, '• Untitled — Brinmor Write');
    await until(() => storedBelow(join(home.root, 'data'), 'before the damage'), 20000, 'the draft on disk');
    await stopProgram(app);
    for (const path of databases()) {
      if (path.endsWith('.sqlite3')) writeFileSync(path, randomBytes(Math.max(statSync(path).size, 8192)));
      else rmSync(path);
    }

    app = launch([], { env });
    const id = await findWindow(app.child.pid);
    await waitForTitle(id, 'Untitled — Brinmor Write');
    focusWindow(id);
    typeText('kept after the damage');
    await waitForTitle(id, '• Untitled — Brinmor Write');
    // The draft is written a second after the last change.
    await until(() => storedBelow(join(home.root, 'data'), 'kept after the damage'), 20000, 'the draft on disk');
    await stopProgram(app);
    app = null;

    app = launch([], { env });
    const again = await findWindow(app.child.pid);
    await waitForTitle(again, '• Untitled — Brinmor Write');
    focusWindow(again);
    pressKeys('ctrl+a', 'ctrl+c');
    await until(() => readClipboard()?.includes('kept after the damage'), 10000, 'the recovered text on the clipboard');
  } finally {
    if (app) await stopProgram(app);
    home.remove();
  }
});
