// Documents in the real window under Xvfb, used as a person would: files named
// on the command line, the File menu by mouse, Ctrl+S and Save As through the
// program's own dialogs, and the close button's save-or-discard question.
// What is checked is what can be seen from outside: window titles, X windows,
// pixels, and the files on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, chownSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  buildDir, captureWindow, changedAround, clickAt, findWindow, focusWindow, freePort, isWhite, launch, makeHome, openWindow,
  pressInDialogUntil, pressKeys, requestClose, stopProgram, typeText, typeUntilDrafted, until, waitForRecovered, waitForTitle, windowInfo,
  within, xdotool,
} from './harness.mjs';

/** @typedef {[x: number, y: number]} Point */

// Where the menu bar's items sit in the 1400x900 window at the page's own
// stylesheet (the screenshot of an open File menu in the test below shows them).
/** @type {Point} */
const FILE_MENU = [25, 12];
/** @type {Point} */
const FILE_OPEN = [40, 76];
/** @type {Point} */
const LAYOUT_MENU = [370, 12];
/** @type {Point} */
const LAYOUT_LANDSCAPE = [388, 243];
// A point on the empty first page, away from where a dialog stands.
/** @type {Point} */
const ON_PAGE = [600, 700];
// Where the status bar's message stands, in the window's last line.
/** @type {Point} */
const STATUS_MESSAGE = [280, 883];
/** @typedef {{ x: [from: number, to: number], y: [from: number, to: number] }} Band */
// Where the first page's first lines stand at 100 %: inside the left and top margins.
/** @type {Band} */
const PAGE_TEXT_BAND = { x: [275, 500], y: [300, 345] };


/**
 * How many pixels of a band of the window are not white.
 * @param {ReturnType<typeof captureWindow>} shot
 * @param {Band} band
 */
function inkIn(shot, { x: [left, right], y: [top, bottom] }) {
  let ink = 0;
  for (let y = top; y < bottom; y++) for (let x = left; x < right; x++) if (!isWhite(shot.rgb(x, y))) ink++;
  return ink;
}

/** @param {string} id */
function titleOf(id) {
  return windowInfo(id).title;
}

/**
 * The visible windows of process `pid` named exactly `name`.
 * @param {number | undefined} pid
 * @param {string} name
 */
function windowsNamed(pid, name) {
  try {
    return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${name}$`).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/**
 * @param {string} id
 * @param {string} property
 */
function xprop(id, property) {
  return execFileSync('xprop', ['-id', id, property], { encoding: 'utf8' });
}

/**
 * @param {ReturnType<typeof launch>} app
 * @param {number} ms
 */
async function alive(app, ms) {
  const ended = await Promise.race([app.exited.then(() => true), sleep(ms).then(() => false)]);
  return !ended;
}

test('a .txt named on the command line: typed lines are saved by Ctrl+S into a new file in its place, with its CRLF endings; Save As writes a new name', async () => {
  const home = makeHome();
  const folder = join(home.root, 'docs');
  execFileSync('mkdir', [folder]);
  const path = join(folder, 'notes.txt');
  writeFileSync(path, 'one\r\ntwo');
  const before = statSync(path).ino;
  const { app, id } = await openWindow(home, [path]);
  try {
    await waitForTitle(id, 'notes — Brinmor Write');
    focusWindow(id);
    pressKeys('ctrl+End', 'Return');
    typeText('three');
    await waitForTitle(id, '• notes — Brinmor Write');
    pressKeys('ctrl+s');
    await until(() => readFileSync(path, 'utf8') === 'one\r\ntwo\r\nthree', 15000, 'the saved text');
    await waitForTitle(id, 'notes — Brinmor Write');
    assert.notEqual(statSync(path).ino, before, 'the file is replaced, not written over');
    assert.deepEqual(readdirSync(folder), ['notes.txt'], 'no temporary file is left');

    // Save As, in the program's dialog, to a name of its own.
    const copy = join(folder, 'copy.txt');
    pressKeys('ctrl+shift+s');
    const dialog = await until(() => windowsNamed(app.child.pid, 'Save As')[0], 20000, 'the Save As dialog');
    xdotool('windowfocus', '--sync', dialog);
    pressKeys('ctrl+a');
    typeText(copy);
    await pressInDialogUntil(dialog, 'Return', () => readdirSync(folder).includes('copy.txt'), 'the copy');
    assert.equal(readFileSync(copy, 'utf8'), 'one\r\ntwo\r\nthree');
    await waitForTitle(id, 'copy — Brinmor Write');
    assert.equal(readFileSync(path, 'utf8'), 'one\r\ntwo\r\nthree', 'the first file stays as it was');
  } finally {
    await stopProgram(app);
    home.remove();
  }
});

test('Ctrl+S over a shared document keeps it shared: the replaced file\'s mode, group and owner stay', async () => {
  const home = makeHome();
  const folder = join(home.root, 'docs');
  execFileSync('mkdir', [folder]);
  const path = join(folder, 'shared.txt');
  writeFileSync(path, 'one');
  chmodSync(path, 0o644);
  if (process.getuid?.() === 0) chownSync(path, 4242, 4343);
  const before = statSync(path);
  const { app, id } = await openWindow(home, [path]);
  try {
    await waitForTitle(id, 'shared — Brinmor Write');
    focusWindow(id);
    pressKeys('ctrl+End');
    typeText(' two');
    await waitForTitle(id, '• shared — Brinmor Write');
    pressKeys('ctrl+s');
    await until(() => readFileSync(path, 'utf8') === 'one two', 15000, 'the saved text');
    const after = statSync(path);
    assert.notEqual(after.ino, before.ino, 'the file is replaced, not written over');
    assert.deepEqual([after.mode & 0o7777, after.uid, after.gid], [0o644, before.uid, before.gid]);
  } finally {
    await stopProgram(app);
    home.remove();
  }
});

test('a .docx named on the command line opens with its text on the page, and Ctrl+S asks where instead of overwriting the original', async () => {
  const home = makeHome();
  const folder = join(home.root, 'docs');
  execFileSync('mkdir', [folder]);
  const path = join(folder, 'report.docx');
  const original = readFileSync(new URL('../page/fixtures/docx/pandoc.docx', import.meta.url));
  writeFileSync(path, original);
  const { app, id } = await openWindow(home, [path]);
  try {
    await waitForTitle(id, 'report — Brinmor Write');
    // The heading's dark-blue letters stand where the page's text begins.
    await until(() => inkIn(captureWindow(id), PAGE_TEXT_BAND) > 200, 10000, 'the document\'s first lines on the page');
    focusWindow(id);
    pressKeys('ctrl+s');
    await until(() => windowsNamed(app.child.pid, 'Save As').length > 0, 20000, 'the Save As dialog');
    pressKeys('Escape');
    await until(() => windowsNamed(app.child.pid, 'Save As').length === 0, 10000, 'the dialog to close');
    assert.deepEqual(readFileSync(path), original, 'the Word original is untouched');
  } finally {
    await stopProgram(app);
    home.remove();
  }
});

test('a text file dropped on the window opens in it, and two dropped at once open neither', async () => {
  const home = makeHome();
  const one = join(home.root, 'dropped.txt');
  const two = join(home.root, 'second.txt');
  writeFileSync(one, 'from a file manager');
  writeFileSync(two, 'another');
  const { app, id } = await openWindow(home);
  try {
    await waitForTitle(id, 'Untitled — Brinmor Write');
    const drop = (/** @type {string[]} */ ...files) => {
      const dropped = spawnSync(join(buildDir, 'bin', 'drop-files'), [id, ...files.map((file) => pathToFileURL(file).href)], {
        encoding: 'utf8',
        timeout: 20000,
      });
      assert.equal(dropped.status, 0, dropped.stderr);
    };
    const quiet = captureWindow(id);
    drop(one, two);
    // The page's word on the batch comes once it has dealt with it, after any document it opened.
    await until(() => changedAround(quiet, captureWindow(id), STATUS_MESSAGE, [100, 7]), 10000, 'a message on the batch');
    assert.equal(titleOf(id), 'Untitled — Brinmor Write', 'a batch of two opens nothing');
    drop(one);
    await waitForTitle(id, 'dropped — Brinmor Write');
  } finally {
    await stopProgram(app);
    home.remove();
  }
});

test('unsaved typing survives a killed program: the next start recovers it as unsaved work', async () => {
  const home = makeHome();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  // Not isolated: the draft lives in the window's kept browser storage.
  const first = launch([], { env });
  try {
    await typeUntilDrafted(await findWindow(first.child.pid), join(home.root, 'data'), 'kept across a crash');
    first.child.kill('SIGKILL');
    await first.exited;

    const second = launch([], { env });
    try {
      await waitForRecovered(await findWindow(second.child.pid), 'kept across a crash');
    } finally {
      await stopProgram(second);
    }
  } finally {
    await stopProgram(first);
    home.remove();
  }
});

test('an .html named on the command line keeps its page setup and headers and footers through an edit and Ctrl+S', async () => {
  const home = makeHome();
  const path = join(home.root, 'report.html');
  const regions = {
    version: 1,
    evenAndOddHeaders: false,
    stories: { h: { kind: 'header', html: '<p>Running head</p>', partName: null }, f: { kind: 'footer', html: '<p>Page foot</p>', partName: null } },
    sections: [{ differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: { default: 'h', first: 'h', even: 'h' }, footers: { default: 'f', first: 'f', even: 'f' } }],
  };
  const quoted = JSON.stringify(regions).replace(/&/g, '&amp;').replace(/"/g, '&quot;');
  writeFileSync(
    path,
    '<!doctype html><html><head><meta name="brinmorwrite:page" content="letter landscape narrow">' +
      `<meta name="brinmorwrite:regions" content="${quoted}"><title>Quarterly</title></head>` +
      '<body><header data-brinmorwrite-region-view="header"><p>Running head</p></header><p>First paragraph</p>' +
      '<footer data-brinmorwrite-region-view="footer"><p>Page foot</p></footer></body></html>',
  );
  const before = statSync(path).ino;
  const { app, id } = await openWindow(home, [path]);
  try {
    await waitForTitle(id, 'report — Brinmor Write');
    focusWindow(id);
    pressKeys('ctrl+End');
    typeText(' and more');
    await waitForTitle(id, '• report — Brinmor Write');
    pressKeys('ctrl+s');
    await waitForTitle(id, 'report — Brinmor Write');
    const saved = readFileSync(path, 'utf8');
    assert.notEqual(statSync(path).ino, before);
    assert.match(saved, /<meta name="brinmorwrite:page" content="letter landscape narrow">/);
    const meta = /<meta name="brinmorwrite:regions" content="([^"]*)">/.exec(saved);
    assert.ok(meta, 'the headers and footers are kept');
    const kept = JSON.parse((meta[1] ?? '').replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&'));
    assert.deepEqual(kept.stories.h, regions.stories.h);
    assert.deepEqual(kept.stories.f, regions.stories.f);
    assert.match(saved, /<body><header data-brinmorwrite-region-view="header"><p>Running head<\/p><\/header><p>First paragraph and more<\/p><footer data-brinmorwrite-region-view="footer"><p>Page foot<\/p><\/footer><\/body>/);
    assert.match(saved, /<title>report<\/title>/);
  } finally {
    await stopProgram(app);
    home.remove();
  }
});

test('File ▸ Open by mouse shows the modal "Open document" dialog of the main window; cancelling leaves the document', async () => {
  const home = makeHome();
  const { app, id } = await openWindow(home);
  try {
    await waitForTitle(id, 'Untitled — Brinmor Write');
    const closed = captureWindow(id);
    clickAt(id, ...FILE_MENU);
    await until(() => changedAround(closed, captureWindow(id), FILE_OPEN), 10000, 'the File menu');
    execFileSync('import', ['-window', id, join(process.env.BRINMOR_SCREENSHOT_DIR ?? home.root, 'file-menu-open.png')]);
    clickAt(id, ...FILE_OPEN);
    const dialog = await until(() => windowsNamed(app.child.pid, 'Open document')[0], 20000, 'the Open document dialog');
    const transientFor = /window id # (0x[0-9a-f]+)/.exec(xprop(dialog, 'WM_TRANSIENT_FOR'))?.[1];
    assert.equal(Number(transientFor), Number(id));
    assert.match(xprop(dialog, '_NET_WM_STATE'), /_NET_WM_STATE_MODAL/);
    xdotool('windowfocus', '--sync', dialog);
    pressKeys('Escape');
    await until(() => windowsNamed(app.child.pid, 'Open document').length === 0, 10000, 'the dialog to close');
    assert.equal(titleOf(id), 'Untitled — Brinmor Write');
  } finally {
    await stopProgram(app);
    home.remove();
  }
});

/** @type {{ how: string, act: (id: string) => void | Promise<void> }[]} */
const unsavedBy = [
  {
    how: 'typing',
    act: (id) => {
      clickAt(id, ...ON_PAGE);
      typeText('unsaved');
    },
  },
  {
    how: 'a page-setup change from the Layout menu',
    act: async (id) => {
      const closed = captureWindow(id);
      clickAt(id, ...LAYOUT_MENU);
      await until(() => changedAround(closed, captureWindow(id), LAYOUT_LANDSCAPE), 10000, 'the Layout menu');
      clickAt(id, ...LAYOUT_LANDSCAPE);
    },
  },
];

for (const { how, act } of unsavedBy) {
  test(`a window left unsaved by ${how} asks on close: Cancel keeps it, Discard closes it with status 0`, async () => {
    const home = makeHome();
    const { app, id } = await openWindow(home);
    try {
      await waitForTitle(id, 'Untitled — Brinmor Write');
      focusWindow(id);
      await act(id);
      await waitForTitle(id, '• Untitled — Brinmor Write');
      await until(() => isWhite(captureWindow(id).rgb(...ON_PAGE)), 10000, 'the page to show at the probe point');

      requestClose(id);
      // The question's backdrop dims the page.
      await until(() => !isWhite(captureWindow(id).rgb(...ON_PAGE)), 10000, 'the save-or-discard question');
      pressKeys('Escape');
      await until(() => isWhite(captureWindow(id).rgb(...ON_PAGE)), 10000, 'the question to go');
      assert.ok(await alive(app, 1500), 'Cancel keeps the window');
      assert.equal(titleOf(id), '• Untitled — Brinmor Write');

      requestClose(id);
      await until(() => !isWhite(captureWindow(id).rgb(...ON_PAGE)), 10000, 'the question again');
      // Cancel has the focus; the next button is "Discard changes".
      pressKeys('Tab', 'Return');
      assert.equal(await within(15000, app.exited, 'the program to end'), 0);
    } finally {
      await stopProgram(app);
      home.remove();
    }
  });
}
