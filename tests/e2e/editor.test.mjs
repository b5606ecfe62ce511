// The editor in the real window, used as a person would: click into the page,
// type, press shortcuts. What comes back is only what a person or another
// program can see from outside: the window title, the pixels of the window and
// the X clipboard. The screen must hold the whole window (scripts/test.sh
// starts Xvfb at 1600x1000x24).
//
// The tests share one window and run in order; each starts from where the
// previous one left the document.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  captureWindow, clickAt, focusWindow, isWhite, launch, makeHome, offerClipboard, openWindow, pressKeys, readClipboard, stopProgram,
  typeText, until, waitForTitle, windowInfo,
} from './harness.mjs';

const CLEAN = 'Untitled — Brinmor Write';
const DIRTY = `• ${CLEAN}`;
const TYPED = 'The quick brown fox jumps';
const PASTED = 'Pasted from another program';
// An A4 page is 210 mm wide: 794 CSS pixels at 100 %, which the window is wide enough for.
const A4_WIDTH = 794;

/** @type {ReturnType<typeof makeHome> | undefined} */
let home;
/** @type {ReturnType<typeof launch> | undefined} */
let app;
/** @type {string} */
let id;
/** @type {{ stop: () => void }[]} */
const offers = [];

/** @typedef {import('./harness.mjs').Rgb} Rgb */
/** @typedef {ReturnType<typeof captureWindow>} Shot */

const isDark = (/** @type {Rgb} */ [r, g, b]) => r + g + b < 3 * 110;

/**
 * The runs of white pixels along a line of `length` pixels, as [first, last] pairs.
 * @param {number} length
 * @param {(at: number) => Rgb} pixelAt
 */
function whiteRuns(length, pixelAt) {
  /** @type {[first: number, last: number][]} */
  const runs = [];
  for (let at = 0; at < length; ) {
    if (!isWhite(pixelAt(at))) {
      at++;
      continue;
    }
    const first = at;
    while (at < length && isWhite(pixelAt(at))) at++;
    runs.push([first, at - 1]);
  }
  return runs;
}

/**
 * The white page in the middle row of the window: its left and right edges, and its top and bottom there.
 * @param {Shot} shot
 */
function findPage(shot) {
  const y = Math.floor(shot.height / 2);
  let best = { left: 0, right: -1 };
  for (const [left, right] of whiteRuns(shot.width, (x) => shot.rgb(x, y))) {
    if (right - left > best.right - best.left) best = { left, right };
  }
  // Until the page has painted, the web view is white from edge to edge; the page sits on the dark stage.
  if (best.right - best.left + 1 < 600 || best.left === 0 || best.right === shot.width - 1) return null;
  if (!isDark(shot.rgb(best.left - 1, y)) || !isDark(shot.rgb(best.right + 1, y))) return null;
  // The page's edge column is white wherever the page shows.
  const column = best.left + 2;
  let top = y;
  while (top > 0 && isWhite(shot.rgb(column, top - 1))) top--;
  let bottom = y;
  while (bottom < shot.height - 1 && isWhite(shot.rgb(column, bottom + 1))) bottom++;
  return { ...best, top, bottom, width: best.right - best.left + 1 };
}

/**
 * How wide the dark marks on the page spread: 0 for a blank page, 1 or 2 for a lone caret.
 * @param {Shot} shot
 * @param {{ left: number, right: number, top: number, bottom: number }} page
 */
function inkWidth(shot, page) {
  let min = Infinity;
  let max = -Infinity;
  for (let y = page.top; y <= page.bottom; y++) {
    for (let x = page.left; x <= page.right; x++) {
      if (isDark(shot.rgb(x, y))) {
        min = Math.min(min, x);
        max = Math.max(max, x);
      }
    }
  }
  return max < min ? 0 : max - min + 1;
}

async function page() {
  return until(() => findPage(captureWindow(id)), 20000, 'a white page in the window');
}

/**
 * Waits until the page's ink is as wide as `accept` wants, and answers that width.
 * @param {(width: number) => boolean} accept
 * @param {string} what
 */
async function inkUntil(accept, what) {
  /** @type {number | undefined} */
  let last;
  await until(
    async () => {
      const shot = captureWindow(id);
      const found = findPage(shot);
      last = found ? inkWidth(shot, found) : undefined;
      return found && last !== undefined && accept(last);
    },
    10000,
    what,
  ).catch((error) => {
    throw new Error(`${error.message} (ink width ${last})`);
  });
  return last;
}

/** The document's text, the way a person gets it out: select everything and copy. */
async function documentText() {
  const marker = `nothing copied ${Date.now()}`;
  offers.push(await offerClipboard(marker));
  pressKeys('ctrl+a', 'ctrl+c');
  return until(
    () => {
      const text = readClipboard();
      return text !== undefined && text !== marker ? { text } : null;
    },
    10000,
    'the copy to reach the clipboard',
  ).then(({ text }) => text);
}

async function clickIntoPage() {
  const { left, top } = await page();
  clickAt(id, left + 200, top + 150);
}

before(async () => {
  home = makeHome();
  ({ app, id } = await openWindow(home));
  // The page sets the title once its start-up has run.
  await waitForTitle(id, CLEAN);
  focusWindow(id);
});

after(async () => {
  for (const offer of offers) offer.stop();
  if (app) await stopProgram(app);
  home?.remove();
});

test('a new window shows an empty white A4 page at 100 %', async () => {
  const found = await page();
  assert.ok(Math.abs(found.width - A4_WIDTH) <= 2, `page width ${found.width}`);
  // At most the caret is on it.
  await inkUntil((width) => width <= 2, 'an empty page');
  assert.equal(windowInfo(id).title, CLEAN);
});

test('typed words appear on the page, in the document and as an unsaved mark in the title', async () => {
  await clickIntoPage();
  typeText(TYPED);
  await waitForTitle(id, DIRTY);
  // A line of text, far wider than a caret.
  await inkUntil((width) => width > 100, 'the typed words on the page');
  assert.equal(await documentText(), TYPED);
});

test('Ctrl+Z undoes the typing back to the start and the mark goes; Ctrl+Y brings it back', async () => {
  pressKeys('ctrl+z');
  await waitForTitle(id, CLEAN);
  await inkUntil((width) => width <= 2, 'the page to be empty again');

  pressKeys('ctrl+y');
  await waitForTitle(id, DIRTY);
  assert.equal(await documentText(), TYPED);
});

test("Ctrl+V pastes another program's text in place of the selection, as one undo step", async () => {
  offers.push(await offerClipboard(PASTED));
  await clickIntoPage();
  const typedWidth = await inkUntil((width) => width > 100, 'the typed words on the page');
  pressKeys('ctrl+a', 'ctrl+v');
  // The paste reads the clipboard when its turn comes: reading the document
  // through the clipboard before it lands would offer it our marker instead.
  await inkUntil((width) => width > 100 && width !== typedWidth, 'the pasted text on the page');
  await until(async () => (await documentText()) === PASTED, 10000, 'the pasted text in the document');
  assert.equal(windowInfo(id).title, DIRTY);

  pressKeys('ctrl+z');
  await until(async () => (await documentText()) === TYPED, 10000, 'the typed text back');
});

test('lines typed past the end of the first page go on to a second page below it', async () => {
  const { left } = await page();
  await clickIntoPage();
  pressKeys('ctrl+a', 'Delete');
  // About 30 px a line with its spacing: 45 of them overrun the 931 px of text on an A4 page.
  for (let line = 0; line < 45; line++) {
    typeText(`line ${line + 1}`);
    pressKeys('Return');
  }
  typeText('the end');
  // The view follows the caret onto the second page, so both sheets show with the stage between them.
  const column = left + 2;
  await until(
    () => {
      const shot = captureWindow(id);
      const runs = whiteRuns(shot.height, (y) => shot.rgb(column, y)).filter(([top, bottom]) => bottom - top + 1 >= 40);
      return runs.length >= 2 && runs.some(([, bottom], i) => i + 1 < runs.length && isDark(shot.rgb(column, bottom + 6)));
    },
    20000,
    'two pages one above the other',
  );
  assert.match(await documentText(), /^line 1\n+line 2\n+[\s\S]*line 45\n+the end$/);
});
