// Headers and footers in the real window under Xvfb: a file named on the
// command line shows its header on every page, and a header edited in place
// by mouse and keyboard is in the file after Ctrl+S and on the pages after
// reopening it. What is checked is what shows: titles, pixels, the file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  captureWindow, clickAt, focusWindow, isWhite, makeHome, openWindow, pressKeys, stopProgram, typeText, until, waitForTitle, windowInfo,
  xdotool,
} from './harness.mjs';

// A5 landscape at the normal margins, in page pixels: the header hangs 48 px
// below the page's top edge and the text starts at 96.
const PAGE_WIDTH = 794;
const MARGIN = 96;
/** @typedef {[from: number, to: number]} Span */
/** @typedef {{ left: number, right: number, top: number, bottom: number }} PageBox */
/** @typedef {ReturnType<typeof captureWindow>} Shot */

/** @type {Span} */
const HEADER_LINE = [48, 90];
// Where the words "Running head" stand in the header line, and where " edited" follows them.
/** @type {Span} */
const HEAD_WORDS = [MARGIN + 10, MARGIN + 60];
/** @type {Span} */
const EDITED_WORD = [MARGIN + 105, MARGIN + 130];


/**
 * The pages in sight, in window pixels, top to bottom.
 * @param {Shot} shot
 * @returns {PageBox[]}
 */
function pagesIn(shot) {
  const row = Math.round(shot.height / 2);
  let left = -1;
  let right = -1;
  for (let x = 0; x < shot.width; x++) {
    if (!isWhite(shot.rgb(x, row))) continue;
    if (left < 0) left = x;
    right = x;
  }
  /** @type {PageBox[]} */
  const pages = [];
  if (left < 0) return pages;
  const edge = right - 3;
  for (let y = 0, top = -1; y <= shot.height; y++) {
    const white = y < shot.height && isWhite(shot.rgb(edge, y));
    if (white && top < 0) top = y;
    if (!white && top >= 0) {
      if (y - top > 100) pages.push({ left, right, top, bottom: y });
      top = -1;
    }
  }
  return pages;
}

/**
 * Ink inside a page's header line between two distances from the page's left edge (page pixels).
 * @param {Shot} shot
 * @param {PageBox} page
 * @param {Span} span
 */
function headerInk(shot, page, [from, to]) {
  const zoom = (page.right - page.left + 1) / PAGE_WIDTH;
  let ink = 0;
  for (let y = Math.round(page.top + HEADER_LINE[0] * zoom); y < page.top + HEADER_LINE[1] * zoom; y++) {
    for (let x = Math.round(page.left + from * zoom); x < page.left + to * zoom; x++) if (!isWhite(shot.rgb(x, y))) ink++;
  }
  return ink;
}

/**
 * Whether the page's header box has the tint of the box being edited.
 * @param {Shot} shot
 * @param {PageBox} page
 */
function isEditing(shot, page) {
  const zoom = (page.right - page.left + 1) / PAGE_WIDTH;
  const [r, g, b] = shot.rgb(Math.round(page.left + (PAGE_WIDTH - MARGIN - 20) * zoom), Math.round(page.top + 60 * zoom));
  return r === 0xf2 && g === 0xfa && b === 0xff;
}

/**
 * Zooms out with Ctrl and the wheel until two pages are in sight, standing
 * where they stood in the picture before (the page settles its zoom and
 * arrangement after the document arrives); answers the window's picture and
 * those two pages.
 * @param {string} id
 * @param {string} screenshot
 * @returns {Promise<{ shot: Shot, first: PageBox, second: PageBox }>}
 */
async function twoPagesInSight(id, screenshot) {
  const { width, height } = windowInfo(id);
  xdotool('mousemove', '--window', id, Math.round(width / 2), Math.round(height / 2));
  let before = '';
  const end = Date.now() + 30000;
  while (Date.now() < end) {
    const shot = captureWindow(id);
    const [first, second] = pagesIn(shot);
    const seen = JSON.stringify([first, second]);
    if (first && second && seen === before) {
      execFileSync('import', ['-window', id, screenshot]);
      return { shot, first, second };
    }
    before = seen;
    // No page yet means the window has not been painted; one page means zooming out.
    if (first && !second) xdotool('keydown', 'ctrl', 'click', '5', 'keyup', 'ctrl');
    await sleep(400);
  }
  assert.fail('two pages never came in sight');
}

/**
 * @param {ReturnType<typeof makeHome>} home
 * @param {string} path
 */
async function start(home, path) {
  const { app, id } = await openWindow(home, [path]);
  await waitForTitle(id, 'report — Brinmor Write');
  return { app, id };
}

test('an .html with a header shows it on pages 1 and 2; a header edited in place survives save and reopening', async () => {
  const home = makeHome();
  const path = join(home.root, 'report.html');
  const shots = process.env.BRINMOR_SCREENSHOT_DIR ?? home.root;
  const regions = {
    version: 1,
    evenAndOddHeaders: false,
    stories: { h: { kind: 'header', html: '<p>Running head</p>', partName: null } },
    sections: [{ differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: { default: 'h', first: 'h', even: 'h' }, footers: {} }],
  };
  const quoted = JSON.stringify(regions).replace(/&/g, '&amp;').replace(/"/g, '&quot;');
  const body = Array.from({ length: 30 }, (_, i) => `<p>Paragraph ${i + 1}</p>`).join('');
  writeFileSync(
    path,
    '<!doctype html><html><head><meta name="brinmorwrite:page" content="a5 landscape normal">' +
      `<meta name="brinmorwrite:regions" content="${quoted}"><title>report</title></head><body>${body}</body></html>`,
  );

  let { app, id } = await start(home, path);
  try {
    const opened = await twoPagesInSight(id, join(shots, 'regions-opened.png'));
    const { shot, first } = opened;
    for (const page of [first, opened.second]) {
      assert.ok(headerInk(shot, page, HEAD_WORDS) > 20, 'the header text on the page');
      assert.equal(headerInk(shot, page, EDITED_WORD), 0, 'nothing after the header text yet');
    }

    const zoom = (first.right - first.left + 1) / PAGE_WIDTH;
    focusWindow(id);
    clickAt(id, first.left + (MARGIN + 30) * zoom, first.top + 60 * zoom);
    // Keys wait until the box shows that it is being edited: the strip above the stage moves the page down.
    await until(() => {
      const now = captureWindow(id);
      return pagesIn(now).some((page) => isEditing(now, page));
    }, 10000, 'the header box to be edited');
    pressKeys('End');
    typeText(' edited');
    pressKeys('Escape');
    await waitForTitle(id, '• report — Brinmor Write');
    pressKeys('ctrl+s');
    await waitForTitle(id, 'report — Brinmor Write');

    const saved = readFileSync(path, 'utf8');
    const meta = /<meta name="brinmorwrite:regions" content="([^"]*)">/.exec(saved);
    assert.ok(meta, 'the saved file carries its headers');
    const kept = JSON.parse((meta[1] ?? '').replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&'));
    assert.equal(kept.stories.h.html, '<p>Running head edited</p>');
    assert.match(saved, /<p>Paragraph 30<\/p>/);

    await stopProgram(app);
    ({ app, id } = await start(home, path));
    const reopened = await twoPagesInSight(id, join(shots, 'regions-reopened.png'));
    for (const page of [reopened.first, reopened.second]) {
      assert.ok(headerInk(reopened.shot, page, EDITED_WORD) > 10, 'the edited header on the page after reopening');
    }
  } finally {
    await stopProgram(app);
    home.remove();
  }
});
