// The working surface of the real window: shortcuts pressed through X change
// the document and its history, Edit > Paste reads the clipboard the shell
// lets the page read, printing goes through the toolkit's print operation
// onto the document's own paper, and the window is dark from its first frame.
//
// Printing runs the toolkit's print dialog, as for a person. The test prepares
// what a person's last print would have left: the print settings the program
// keeps (printer "Print to File", a PDF in the test's own folder), and a GTK
// settings file limiting printers to the file backend, so the dialog opens
// ready and one Return prints.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  captureWindow, clickAt, findWindow, focusWindow, freePort, launch, makeHome, offerClipboard, pressKeys, readClipboard,
  stopProgram, typeText, until, windowInfo, xdotool,
} from './harness.mjs';

/** @typedef {import('./harness.mjs').Rgb} Rgb */
const isDark = (/** @type {Rgb} */ [r, g, b]) => r + g + b < 3 * 60;
const isWhite = (/** @type {Rgb} */ [r, g, b]) => r >= 250 && g >= 250 && b >= 250;
const hex = (/** @type {Rgb} */ [r, g, b]) => `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

/** The text/plain offer on the clipboard, or undefined. */
function clipboardText() {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'text/plain'], {
      encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'pipe'],
    });
  } catch {
    return undefined;
  }
}

/** @param {string} path */
function pdfInfo(path) {
  const text = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  return {
    pages: Number(/^Pages:\s+(\d+)/m.exec(text)?.[1]),
    size: /^Page size:\s+([\d.]+ x [\d.]+) pts/m.exec(text)?.[1],
  };
}

/** @type {{ stop: () => unknown }[]} */
const offers = [];
/** @type {ReturnType<typeof makeHome>} */
let home;

before(() => {
  home = makeHome();
});

after(() => {
  for (const offer of offers) offer.stop();
  home.remove();
});

/** @param {string[]} [files] */
async function start(files = []) {
  const app = launch(['--new-window', ...files], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  const id = await findWindow(app.child.pid);
  return { app, id };
}

const titleOf = (/** @type {string} */ id) => windowInfo(id).title;
const titleBecomes = (/** @type {string} */ id, /** @type {string} */ title) => until(() => titleOf(id) === title, 20000, `the title "${title}" (now "${titleOf(id)}")`);

/** An empty document with the caret in its first page, the window holding the keyboard. */
async function startTyping() {
  const started = await start();
  await titleBecomes(started.id, 'Untitled — Brinmor Write');
  focusWindow(started.id);
  clickAt(started.id, 600, 300);
  return started;
}

/** Copies the whole document and answers its text as the page put it on the clipboard. */
/** @param {string} marker */
async function copiedText(marker) {
  offers.push(await offerClipboard(marker));
  pressKeys('ctrl+a', 'ctrl+c');
  return until(() => {
    const text = readClipboard();
    return text !== undefined && text !== marker && text;
  }, 10000, 'the copy to reach the clipboard');
}

/**
 * Offers `text` as a GTK or browser program does, under its media type: the
 * page's clipboard interface sees only such types, not X's bare UTF8_STRING.
 */
/** @param {string} text */
async function offerTyped(text) {
  const child = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/plain', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(text);
  await until(() => clipboardText() === text, 5000, 'the clipboard to offer the text');
  return { stop: () => child.exitCode === null && child.signalCode === null && child.kill() };
}

/** How far the dark marks of the first text line reach across the page, in pixels. */
/** @param {string} id */
function firstLineInk(id) {
  const shot = captureWindow(id);
  const y0 = Math.floor(shot.height / 2);
  // The page: the widest white run across the middle of the window.
  let left = 0;
  for (let x = 0, run = 0; x < shot.width; x++) {
    run = isWhite(shot.rgb(x, y0)) ? run + 1 : 0;
    if (run === 600) left = x - 599;
  }
  if (left === 0) return 0;
  let top = y0;
  while (top > 0 && isWhite(shot.rgb(left + 2, top - 1))) top--;
  let min = Infinity;
  let max = -Infinity;
  // The first line sits in the top margin's band: 96 px down, one line high.
  for (let y = top + 90; y < top + 130; y++) {
    for (let x = left; x < left + 794; x++) {
      if (isDark(shot.rgb(x, y))) {
        min = Math.min(min, x);
        max = Math.max(max, x);
      }
    }
  }
  return max < min ? 0 : max - min + 1;
}

test('from its first frame the window shows the dark stage, never a white flash', async () => {
  const { app, id } = await start();
  try {
    // Beside the page, left of it: stage from the first frame on.
    const frames = [];
    while (titleOf(id) !== 'Untitled — Brinmor Write' && frames.length < 200) {
      const shot = captureWindow(id);
      frames.push(shot.rgb(12, Math.floor(shot.height / 2)));
    }
    assert.ok(frames.length > 0);
    const light = frames.filter((pixel) => !isDark(pixel));
    assert.deepEqual(light.map(hex), [], `${light.length} of ${frames.length} early frames were not dark`);
  } finally {
    await stopProgram(app);
  }
});

test('Ctrl+B bolds the selection as one step and Ctrl+Z takes it back, then the typing', async () => {
  const { app, id } = await startTyping();
  try {
    typeText('make me bold');
    await titleBecomes(id, '• Untitled — Brinmor Write');
    // Copying selects the whole line, which Ctrl+B then formats.
    assert.equal(await copiedText(`before bold ${Date.now()}`), 'make me bold');
    const regular = firstLineInk(id);

    // Bold letters are wider: the same line reaches further.
    pressKeys('ctrl+b');
    const bold = await until(() => {
      const width = firstLineInk(id);
      return width > regular && width;
    }, 10000, `the line to grow bold (regular ${regular} px)`);

    pressKeys('ctrl+z');
    await until(() => firstLineInk(id) === regular, 10000, `the line back to ${regular} px (bold ${bold} px)`);
    assert.equal(await copiedText(`after undo ${Date.now()}`), 'make me bold');
    // The typing is still there, so the document stays unsaved until that goes too.
    assert.equal(titleOf(id), '• Untitled — Brinmor Write');
    focusWindow(id);
    pressKeys('ctrl+z');
    await titleBecomes(id, 'Untitled — Brinmor Write');
    await until(() => firstLineInk(id) === 0, 10000, 'an empty first line');
  } finally {
    await stopProgram(app);
  }
});

test("Edit > Paste puts another program's text into the page", async () => {
  const { app, id } = await startTyping();
  try {
    offers.push(await offerTyped('pasted from the menu'));
    // The Edit menu, then its Paste item (Undo, Redo, a rule, Cut, Copy, Paste).
    clickAt(id, 70, 12);
    await sleep(300);
    clickAt(id, 110, 28 + 31 * 4 + 9 + 15);
    await titleBecomes(id, '• Untitled — Brinmor Write');
    assert.equal(await copiedText(`after paste ${Date.now()}`), 'pasted from the menu');
  } finally {
    await stopProgram(app);
  }
});

// Letter landscape with the normal margins: 624 px of text a page. Each page
// holds two blocks of 300 px and ends in a page break, so the editor shows
// three pages, and paper pages a CSS pixel too small would need six.
const THREE_PAGES =
  '<!doctype html><html><head><meta charset="utf-8"><title>Three pages</title>' +
  '<meta name="brinmorwrite:page" content="letter landscape normal"></head><body>' +
  [1, 2, 3]
    .map((page) => `<p style="height:300px;margin:0">page ${page} top</p><p style="height:300px;margin:0">page ${page} bottom</p>`)
    .join('<hr class="page-break">') +
  '</body></html>';

/** @param {string} pdf */
function preparePrinter(pdf) {
  const config = home.env.XDG_CONFIG_HOME;
  mkdirSync(join(config, 'brinmorwrite'), { recursive: true });
  writeFileSync(
    join(config, 'brinmorwrite', 'print-settings.ini'),
    `[Print Settings]\nprinter=Print to File\noutput-uri=file://${pdf}\noutput-file-format=pdf\n`,
  );
  mkdirSync(join(config, 'gtk-3.0'), { recursive: true });
  writeFileSync(join(config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-print-backends=file\n');
}

/** Whether process `pid` shows its print dialog. */
/** @param {number | undefined} pid */
function printDialogShown(pid) {
  try {
    return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '^Print$').trim() !== '';
  } catch {
    // xdotool fails when nothing matches.
    return false;
  }
}

/** Waits for the print dialog, and a moment more for it to take keys. */
/** @param {number | undefined} pid */
async function printDialog(pid) {
  await until(() => printDialogShown(pid), 20000, 'the print dialog');
  await sleep(1000);
}

test('Ctrl+P prints the document onto its own paper, as many pages as the editor shows; a cancelled print writes nothing', async () => {
  const file = join(home.root, 'three-pages.html');
  writeFileSync(file, THREE_PAGES);
  const pdf = join(home.root, 'printed.pdf');
  preparePrinter(pdf);
  const { app, id } = await start([file]);
  try {
    await titleBecomes(id, 'three-pages — Brinmor Write');
    focusWindow(id);

    pressKeys('ctrl+p');
    await printDialog(app.child.pid);
    pressKeys('Escape');
    await until(() => !printDialogShown(app.child.pid), 10000, 'the dialog to close');
    await sleep(1000);
    assert.equal(existsSync(pdf), false, 'a cancelled print wrote a file');
    assert.equal(titleOf(id), 'three-pages — Brinmor Write');

    focusWindow(id);
    pressKeys('ctrl+p');
    await printDialog(app.child.pid);
    pressKeys('Return');
    // Written while printing: wait until its size holds still and it reads as a PDF.
    let last = -1;
    const info = await until(() => {
      if (!existsSync(pdf)) return undefined;
      const size = statSync(pdf).size;
      const steady = size > 0 && size === last;
      last = size;
      if (!steady) return undefined;
      try {
        return pdfInfo(pdf);
      } catch {
        return undefined;
      }
    }, 30000, 'the printed PDF');
    // US Letter across: 11 by 8.5 inches.
    assert.deepEqual(info, { pages: 3, size: '792 x 612' });
    const pages = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).split('\f').map((text) => text.replace(/\s+/g, ' ').trim());
    assert.deepEqual(pages.slice(0, 3), ['page 1 top page 1 bottom', 'page 2 top page 2 bottom', 'page 3 top page 3 bottom']);
    assert.equal(titleOf(id), 'three-pages — Brinmor Write');
  } finally {
    await stopProgram(app);
  }
});
