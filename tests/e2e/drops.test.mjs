// Files dropped on the window from outside reach the page as one drop event
// with their absolute paths. The page script that listens runs in
// `brinmor-webkit-bench`: the program's own shell, page and command
// dispatcher, with a script runner in place of MCP.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildDir, makeHome, runPageScript, until, within, xdotool } from './harness.mjs';

const dropTool = join(buildDir, 'bin', 'drop-files');
const DROP_EVENT = 'brinmorwrite:drag-drop';
const READY_TITLE = 'Drop here — Brinmor Write';

// Subscribes to drops, says so in the window title, and reports the first
// drop event it hears.
const listenForOneDrop = `async () => {
  const shell = window.__brinmorwriteShell;
  const dropped = new Promise((resolve) => {
    const deliver = shell.deliver.bind(shell);
    shell.deliver = (event, payload) => {
      if (event === ${JSON.stringify(DROP_EVENT)}) resolve({ event, payload });
      deliver(event, payload);
    };
  });
  while (!document.title.startsWith('Untitled')) await new Promise((done) => setTimeout(done, 50));
  await window.__brinmorwriteInvoke(
    JSON.stringify({ cmd: 'event:listen', args: { event: ${JSON.stringify(DROP_EVENT)} } }));
  // The page retitles itself as its document settles; keep the sign up until the drop.
  const sign = setInterval(() => { document.title = ${JSON.stringify(READY_TITLE)}; }, 50);
  const heard = await dropped;
  clearInterval(sign);
  return heard;
}`;

/**
 * @param {number | undefined} pid
 * @param {string} name
 */
function windowsNamed(pid, name) {
  try {
    return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', name).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

test('files dropped on the window from a file manager reach the page as one drop event with their absolute paths', async () => {
  const home = makeHome();
  const script = join(home.root, 'listen.js');
  writeFileSync(script, listenForOneDrop);
  const files = [join(home.env.HOME, 'report one.docx'), join(home.env.HOME, 'été.txt')];
  for (const file of files) writeFileSync(file, 'x');
  const run = runPageScript(home.env, script);
  const { child, exited } = run;
  try {
    /** @type {string} */
    let id;
    try {
      id = await until(() => {
        if (child.exitCode !== null) throw new Error(`the page host ended with status ${child.exitCode}`);
        return windowsNamed(child.pid, `^${READY_TITLE}$`)[0];
      }, 60000, 'the page to listen for drops');
    } catch (error) {
      // What the window showed and the host said tell a page that never settled from a host that never started.
      const titles = windowsNamed(child.pid, '.').map((window) => xdotool('getwindowname', window).trim());
      throw new Error(`${error instanceof Error ? error.message : error}; windows: ${JSON.stringify(titles)}; host: ${run.stderr()}`);
    }
    // A link from a browser rides along and is left out.
    const urls = [...files.map((file) => pathToFileURL(file).href), 'https://example.com/page.html'];
    const dropped = spawnSync(dropTool, [id, ...urls], { encoding: 'utf8', timeout: 20000 });
    assert.equal(dropped.status, 0, dropped.stderr);
    assert.equal(await within(20000, exited, 'the page to report the drop'), 0, run.stderr());
    assert.deepEqual(JSON.parse(run.stdout()), { event: DROP_EVENT, payload: { kind: 'drop', paths: files } });
  } finally {
    await run.stop();
    home.remove();
  }
});
