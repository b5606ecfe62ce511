// Word documents saved by the real program under Xvfb, through its own Save
// As dialog: an unchanged document is written back byte for byte, an edit the
// package cannot keep asks the conversion question first, and the file written
// opens again in the program and in pandoc with the new words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  captureWindow, changedAround, focusWindow, makeHome, openWindow, pressInDialogUntil, pressKeys, stopProgram, typeText, until,
  waitForTitle, xdotool,
} from './harness.mjs';

// On the stage left of the page in the 1400x900 window, away from any dialog.
/** @type {[x: number, y: number]} */
const BESIDE_PAGE = [60, 600];

/**
 * The Save As dialog of process `pid`, given the keyboard focus.
 * @param {number | undefined} pid
 */
async function saveAsDialog(pid) {
  const found = () => {
    try {
      return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '^Save As$').trim().split('\n').filter(Boolean);
    } catch {
      return [];
    }
  };
  const dialog = await until(() => found()[0], 20000, 'the Save As dialog');
  xdotool('windowfocus', '--sync', dialog);
  return dialog;
}

test('a .docx saved unchanged through Save As is the original byte for byte; an added paragraph asks to convert, then the file reopens with it', async () => {
  const home = makeHome();
  const folder = join(home.root, 'docs');
  mkdirSync(folder);
  const path = join(folder, 'report.docx');
  const copy = join(folder, 'copy.docx');
  const original = readFileSync(new URL('../page/fixtures/docx/pandoc.docx', import.meta.url));
  writeFileSync(path, original);
  let run = await openWindow(home, [path]);
  try {
    await waitForTitle(run.id, 'report — Brinmor Write');
    focusWindow(run.id);
    pressKeys('ctrl+s');
    const dialog = await saveAsDialog(run.app.child.pid);
    pressKeys('ctrl+a');
    typeText(copy);
    await pressInDialogUntil(dialog, 'Return', () => readdirSync(folder).includes('copy.docx'), 'the copy');
    await waitForTitle(run.id, 'copy — Brinmor Write');
    assert.deepEqual(readFileSync(copy), original, 'an unchanged Word document is written back as it was opened');

    // A paragraph of its own cannot be patched into the package: the program asks, and Tab, Return accepts.
    focusWindow(run.id);
    pressKeys('ctrl+End', 'Return');
    typeText('Added by the test');
    await waitForTitle(run.id, '• copy — Brinmor Write');
    const asking = captureWindow(run.id);
    pressKeys('ctrl+s');
    // The question is modal: the window dims behind it, the stage beside the page too.
    await until(() => changedAround(asking, captureWindow(run.id), BESIDE_PAGE), 10000, 'the conversion question');
    assert.deepEqual(readFileSync(copy), original, 'nothing is written before the question is answered');
    pressKeys('Tab', 'Return');
    await waitForTitle(run.id, 'copy — Brinmor Write');
    const text = execFileSync('pandoc', ['-f', 'docx', '-t', 'plain', copy], { encoding: 'utf8' });
    assert.match(text, /Added by the test/);
    assert.deepEqual(readFileSync(path), original, 'the opened original is untouched');
  } finally {
    await stopProgram(run.app);
  }
  try {
    run = await openWindow(home, [copy]);
    await waitForTitle(run.id, 'copy — Brinmor Write');
  } finally {
    await stopProgram(run.app);
    home.remove();
  }
});
