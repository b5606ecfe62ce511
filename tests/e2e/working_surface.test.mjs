// The working surface of the real window: shortcuts pressed through X change
// the document and its history, Edit > Paste reads the clipboard the shell
// lets the page read, printing goes through the toolkit's print operation
// onto the document's own paper, each printed page holding what the editor
// shows on it whatever the arrangement and zoom of the pages on screen, and
// the window is dark from its first frame.
//
// Printing runs the toolkit's print dialog, as for a person (printing.mjs).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import {
  PAGE_SCRIPT_START, captureWindow, changedAround, clickAt, focusWindow, isWhite, makeHome, offerClipboard, openWindow, pressKeys,
  readClipboard, runPageScript, stopProgram, typeText, until, waitForTitle, windowInfo, within,
} from './harness.mjs';
import { PRINT_SCRIPT_TOOLS, answerPrintDialog, pdfInfo, preparePrinter, printableHtml, printedPdf, takePrints } from './printing.mjs';

/** @typedef {import('./harness.mjs').Rgb} Rgb */
const isDark = (/** @type {Rgb} */ [r, g, b]) => r + g + b < 3 * 60;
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

const titleOf = (/** @type {string} */ id) => windowInfo(id).title;

/** An empty document with the caret in its first page, the window holding the keyboard. */
async function startTyping() {
  const started = await openWindow(home);
  await waitForTitle(started.id, 'Untitled — Brinmor Write');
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
  const { app, id } = await openWindow(home);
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
    await waitForTitle(id, '• Untitled — Brinmor Write');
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
    await waitForTitle(id, 'Untitled — Brinmor Write');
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
    /** @type {[x: number, y: number]} */
    const paste = [110, 28 + 31 * 4 + 9 + 15];
    const closed = captureWindow(id);
    clickAt(id, 70, 12);
    await until(() => changedAround(closed, captureWindow(id), paste), 10000, 'the Edit menu');
    clickAt(id, ...paste);
    await waitForTitle(id, '• Untitled — Brinmor Write');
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

test('Ctrl+P prints the document onto its own paper, as many pages as the editor shows; a cancelled print writes nothing', async () => {
  const file = join(home.root, 'three-pages.html');
  writeFileSync(file, THREE_PAGES);
  const cancelled = join(home.root, 'cancelled.pdf');
  const pdf = join(home.root, 'printed.pdf');
  preparePrinter(home.env.XDG_CONFIG_HOME, cancelled);
  const { app, id } = await openWindow(home, [file]);
  try {
    await waitForTitle(id, 'three-pages — Brinmor Write');
    focusWindow(id);

    pressKeys('ctrl+p');
    await answerPrintDialog(app.child.pid, 'Escape');
    assert.equal(titleOf(id), 'three-pages — Brinmor Write');

    // The next print goes to a file of its own. Prints are laid out and handed
    // to the printer in the order asked, so once its file is written, a print
    // the cancel had not stopped would have begun its own.
    preparePrinter(home.env.XDG_CONFIG_HOME, pdf);
    focusWindow(id);
    pressKeys('ctrl+p');
    await answerPrintDialog(app.child.pid, 'Return');
    const info = await printedPdf(pdf);
    assert.equal(existsSync(cancelled), false, 'a cancelled print wrote a file');
    // US Letter across: 11 by 8.5 inches.
    assert.deepEqual(info, { pages: 3, size: '792 x 612' });
    const pages = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).split('\f').map((text) => text.replace(/\s+/g, ' ').trim());
    assert.deepEqual(pages.slice(0, 3), ['page 1 top page 1 bottom', 'page 2 top page 2 bottom', 'page 3 top page 3 bottom']);
    assert.equal(titleOf(id), 'three-pages — Brinmor Write');
  } finally {
    await stopProgram(app);
  }
});

/**
 * The text of each page of a PDF, white space folded and ligatures ("ﬁ") spelt out.
 * @param {string} path
 */
function pdfPageTexts(path) {
  return Array.from({ length: pdfInfo(path).pages }, (_, i) =>
    execFileSync('pdftotext', ['-f', String(i + 1), '-l', String(i + 1), path, '-'], { encoding: 'utf8' })
      .normalize('NFKC')
      .replace(/\s+/g, ' ')
      .trim(),
  );
}

/**
 * A page's text in short, for a readable failure: its word count, first and last words.
 * @param {string} text
 */
function pageGist(text) {
  const words = text.split(' ').filter(Boolean);
  return `${words.length} words: ${words.slice(0, 3).join(' ')} … ${words.slice(-3).join(' ')}`;
}

/**
 * Letter pages of numbered words at the normal margins, three or more, with or
 * without a header and a footer on every page.
 * @param {boolean} withRegions
 */
function reportHtml(withRegions) {
  let word = 0;
  const paragraphs = Array.from({ length: 27 }, () =>
    `<p>${Array.from({ length: 45 }, () => `w${String(++word).padStart(4, '0')}`).join(' ')}</p>`,
  );
  return printableHtml({
    title: 'Report',
    page: 'letter portrait normal',
    regions: withRegions ? { header: 'Quarterly report', footer: 'Company confidential' } : null,
    body: paragraphs.join(''),
  });
}

/** @typedef {{ view: string, zoom: number }} Arrangement */

/** @type {Arrangement[]} */
const ARRANGEMENTS = ['vertical', 'horizontal', 'grid'].flatMap((view) => [1, 0.25].map((zoom) => ({ view, zoom })));

/**
 * A page script that opens `file` as a file dropped on the window, then, for
 * each arrangement in turn, chooses it in the View menu and the zoom slider,
 * notes the text the editor shows on each page and prints through the print
 * action, going on once the test has taken that print's PDF. It reports what
 * each print was asked for, and whether the window was back on screen, laid
 * out for paper no more, once the PDF was written.
 * @param {string} file
 * @param {Arrangement[]} arrangements
 * @param {string} taken
 */
function printInArrangements(file, arrangements, taken) {
  const title = `${basename(file, '.html')} — `;
  return `async () => {${PAGE_SCRIPT_START}
    // The window listens for drops a moment after the page can be called: drop again until the file opens.
    for (let waited = 0; !document.title.startsWith(${JSON.stringify(title)}); waited += 50) {
      if (waited % 2000 === 0) {
        window.__brinmorwriteShell.deliver('brinmorwrite:drag-drop', { kind: 'drop', paths: [${JSON.stringify(file)}] });
      }
      await sleep(50);
    }${PRINT_SCRIPT_TOOLS}
    const prints = [];
    for (const { view, zoom } of ${JSON.stringify(arrangements)}) {
      document.querySelector('[data-page-view="' + view + '"]').click();
      const slider = document.getElementById('zoom-slider');
      slider.value = String(zoom * 100);
      slider.dispatchEvent(new Event('input'));
      const pages = shownPages();
      await printTaken(${JSON.stringify(taken)}, prints.length);
      prints.push({ view, zoom, columns: pager.columns, pages, backOnScreen: !matchMedia('print').matches });
    }
    return prints;
  }`;
}

test('each printed page holds the text the editor shows on it, in every arrangement and zoom, at the first print and at a later one', async () => {
  const pdf = join(home.root, 'arranged.pdf');
  preparePrinter(home.env.XDG_CONFIG_HOME, pdf);
  const script = join(home.root, 'print-arranged.js');
  for (const withRegions of [true, false]) {
    const file = join(home.root, withRegions ? 'report.html' : 'bare-report.html');
    writeFileSync(file, reportHtml(withRegions));
    // One window a row: its first print, then a later one in the next arrangement of the table.
    for (const [i, first] of ARRANGEMENTS.entries()) {
      const later = ARRANGEMENTS[(i + 1) % ARRANGEMENTS.length];
      assert.ok(later);
      const arrangements = [first, later];
      const taken = join(home.root, `taken-${withRegions}-${i}-`);
      writeFileSync(script, printInArrangements(file, arrangements, taken));
      const run = runPageScript(home.env, script);
      try {
        const printed = await takePrints(run.child.pid, pdf, taken, arrangements.length, pdfPageTexts);
        assert.equal(await within(30000, run.exited, 'the page to report its prints'), 0, run.stderr());
        /** @type {{ view: string, zoom: number, columns: number, pages: string[], backOnScreen: boolean }[]} */
        const shown = JSON.parse(run.stdout());
        assert.equal(shown.length, printed.length);
        shown.forEach((print, k) => {
          const paper = printed[k] ?? [];
          const what = `${withRegions ? 'with' : 'without'} header and footer, ${print.view} at ${print.zoom * 100} %, ${k === 0 ? 'first' : 'later'} print`;
          assert.ok(print.pages.length >= 3, `${what}: the editor shows ${print.pages.length} pages`);
          if (print.view === 'horizontal' || (print.view === 'grid' && print.zoom < 1)) {
            assert.ok(print.columns > 1, `${what}: the pages are not side by side`);
          }
          assert.deepEqual(paper.map(pageGist), print.pages.map(pageGist), what);
          assert.deepEqual(paper, print.pages, what);
          assert.ok(print.backOnScreen, `${what}: the window stayed laid out for paper after printing`);
        });
      } finally {
        await run.stop();
      }
    }
  }
});
