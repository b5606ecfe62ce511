// The document commands' file dialogs in the real window under Xvfb, asked for
// directly by a page script that runs in `brinmor-webkit-bench`: the program's
// own shell, page, command dispatcher and document commands, with a script
// runner in place of MCP. (documents.test.mjs reaches them through the menus.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { isShown, makeHome, pressInDialogUntil, runPageScript, until, within, xdotool } from './harness.mjs';

/**
 * The visible windows matching xdotool search `criteria`; none when xdotool finds nothing (it then exits 1).
 * @param {...string} criteria
 */
function visibleWindows(...criteria) {
  try {
    return xdotool('search', '--all', '--onlyvisible', ...criteria).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/**
 * A visible window of process `pid` whose name matches `pattern` (a regular expression), waiting up to `ms` for one.
 * @param {number | undefined} pid
 * @param {string} pattern
 */
function windowNamed(pid, pattern, ms = 40000) {
  return until(() => visibleWindows('--pid', String(pid), '--name', pattern)[0], ms, `a window named /${pattern}/`);
}

/**
 * @param {string} id
 * @param {string} property
 */
function xprop(id, property) {
  return execFileSync('xprop', ['-id', id, property], { encoding: 'utf8' });
}

/** @typedef {{ command: string, args: Record<string, string>, title: string }} Dialog */

/** @type {Dialog} */
const openDialog = { command: 'pick_document_file', args: {}, title: 'Open document' };
/** @type {Dialog} */
const saveAsDialog = { command: 'choose_document_file', args: { suggestedName: 'Report.docx' }, title: 'Save As' };
const dialogs = [openDialog, saveAsDialog];

/**
 * Runs one document command from the page in the shell host, lets `answer`
 * work the dialog titled `title`, and gives back the command's answer text.
 * @param {ReturnType<typeof makeHome>} home
 * @param {Dialog} dialog
 * @param {(windows: { pid: number | undefined, main: string, dialog: string }) => Promise<unknown>} answer
 * @returns {Promise<string>}
 */
async function askThroughDialog(home, { command, args, title }, answer) {
  const script = join(home.root, 'ask.js');
  writeFileSync(
    script,
    `async () => {
      const answer = await window.__brinmorwriteInvoke(
        JSON.stringify({ cmd: ${JSON.stringify(command)}, args: ${JSON.stringify(args)} }));
      return { answer: answer === undefined ? 'no answer' : answer };
    }`,
  );
  const run = runPageScript(home.env, script);
  const { child, exited } = run;
  try {
    const dialog = await windowNamed(child.pid, `^${title}$`);
    const main = await windowNamed(child.pid, 'Brinmor Write$', 5000);
    const transientFor = /window id # (0x[0-9a-f]+)/.exec(xprop(dialog, 'WM_TRANSIENT_FOR'))?.[1];
    assert.equal(Number(transientFor), Number(main), 'the dialog belongs to the main window');
    assert.match(xprop(dialog, '_NET_WM_STATE'), /_NET_WM_STATE_MODAL/);
    xdotool('windowfocus', '--sync', dialog);
    await answer({ pid: child.pid, main, dialog });
    assert.equal(await within(20000, exited, 'the host to report'), 0, run.stderr());
    return JSON.parse(run.stdout()).answer;
  } finally {
    await run.stop();
  }
}

for (const dialog of dialogs) {
  test(`${dialog.command}: a modal "${dialog.title}" dialog for the main window; cancelling answers null`, async () => {
    const home = makeHome();
    try {
      const answer = await askThroughDialog(home, dialog, async () => xdotool('key', 'Escape'));
      assert.equal(answer, 'null');
    } finally {
      home.remove();
    }
  });
}

test('a file chosen in the Open dialog comes back read, with its path and name', async () => {
  const home = makeHome();
  try {
    const path = join(home.env.HOME, 'notes.txt');
    writeFileSync(path, 'first line\nsecond line\n');
    const answer = await askThroughDialog(home, openDialog, async ({ dialog }) => {
      // The location field first, so no typed letter goes to opening it.
      xdotool('key', 'ctrl+l');
      xdotool('key', 'ctrl+a');
      xdotool('type', '--delay', '20', '--', path);
      await pressInDialogUntil(dialog, 'Return', () => !isShown(dialog), 'the dialog to close');
    });
    assert.deepEqual(JSON.parse(answer), { nativePath: path, name: 'notes.txt', text: 'first line\nsecond line\n' });
  } finally {
    home.remove();
  }
});

/**
 * The replace question of process `pid`, when it shows: its one visible
 * window besides the main one, the Save As dialog and what belongs to the
 * dialog (its name completion's list).
 * @param {number | undefined} pid
 * @param {string} main
 */
function replaceQuestion(pid, main) {
  const dialogs = visibleWindows('--pid', String(pid), '--name', '^Save As$').map(Number);
  const ownerOf = (/** @type {string} */ id) => {
    try {
      return Number(/window id # (0x[0-9a-f]+)/.exec(xprop(id, 'WM_TRANSIENT_FOR'))?.[1]);
    } catch {
      return NaN;
    }
  };
  // A window listed may be gone by the time its name is read (the Save As
  // dialog hiding for the question): it is no candidate.
  const nameOf = (/** @type {string} */ id) => {
    try {
      return xdotool('getwindowname', id).trim();
    } catch {
      return null;
    }
  };
  const others = visibleWindows('--pid', String(pid)).filter((id) => {
    if (id === main) return false;
    const name = nameOf(id);
    return name !== null && !/^Save As$/.test(name) && !dialogs.includes(ownerOf(id));
  });
  return others.length === 1 ? others[0] : undefined;
}

test('a bare name whose extension makes it an existing file is replaced only after a yes to the question', async () => {
  const home = makeHome();
  try {
    const exist = join(home.env.HOME, 'Exist.docx');
    writeFileSync(exist, 'old');
    const answer = await askThroughDialog(home, saveAsDialog, async ({ pid, main, dialog }) => {
      xdotool('key', 'ctrl+a');
      xdotool('type', '--delay', '20', '--', join(home.env.HOME, 'Exist'));
      const asking = () => replaceQuestion(pid, main);
      await pressInDialogUntil(dialog, 'Return', asking, 'the question whether to replace the file');
      const question = /** @type {string} */ (asking());
      const transientFor = /window id # (0x[0-9a-f]+)/.exec(xprop(question, 'WM_TRANSIENT_FOR'))?.[1];
      assert.equal(Number(transientFor), Number(main), 'the question belongs to the main window');
      assert.match(xprop(question, '_NET_WM_STATE'), /_NET_WM_STATE_MODAL/);
      // No: back to the dialog, with the name as typed, in its folder.
      xdotool('windowfocus', '--sync', question);
      xdotool('key', 'Escape');
      const again = await windowNamed(pid, '^Save As$');
      xdotool('windowfocus', '--sync', again);
      await pressInDialogUntil(again, 'Return', asking, 'the question again');
      const asked = /** @type {string} */ (asking());
      xdotool('windowfocus', '--sync', asked);
      xdotool('key', 'Return');
    });
    assert.deepEqual(JSON.parse(answer), { nativePath: exist, name: 'Exist.docx' });
    assert.equal(readFileSync(exist, 'utf8'), 'old', 'choosing writes nothing');
  } finally {
    home.remove();
  }
});
