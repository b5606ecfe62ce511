// The unsaved draft in the window's kept browser storage, when that storage
// has been damaged on disk between two runs.
import { test } from 'node:test';
import { randomBytes } from 'node:crypto';
import { readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { findWindow, freePort, launch, makeHome, stopProgram, typeUntilDrafted, waitForRecovered } from './harness.mjs';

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
    await typeUntilDrafted(await findWindow(app.child.pid), join(home.root, 'data'), 'before the damage');
    await stopProgram(app);
    for (const path of databases()) {
      if (path.endsWith('.sqlite3')) writeFileSync(path, randomBytes(Math.max(statSync(path).size, 8192)));
      else rmSync(path);
    }

    app = launch([], { env });
    await typeUntilDrafted(await findWindow(app.child.pid), join(home.root, 'data'), 'kept after the damage');
    await stopProgram(app);
    app = null;

    app = launch([], { env });
    await waitForRecovered(await findWindow(app.child.pid), 'kept after the damage');
  } finally {
    if (app) await stopProgram(app);
    home.remove();
  }
});
