// Typing as a person types, timed from the key to the screen: the real
// program opens a long document from the command line under Xvfb, the keys go
// through the X server on a fixed schedule whatever the window is doing (the
// paginator's idle slices are not waited for), and brinmor-typing-watch reads
// the sheets' pixels meanwhile. For HTML and Word, at page 1 (a click into
// the third block) and at the end (Ctrl+End), once the document has settled
// and as soon as page 1 shows (at the end: as soon as the window shows the end
// after Ctrl+End, as a person would start), 30 letters at 8 and at 15 keys a second:
// - last letter: from the last key until the sheets stop changing, when the
//   last letter is on the screen;
// - longest frame held: the longest time the sheets kept one look from the
//   first key until then; at 15 keys a second a window that keeps up changes
//   them every 67 ms.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/person_typing.mjs [--beside=BUILD_DIR] [sizes…]
//   (sizes default to 5000 10000)
//
// With --beside, each launch is made with that build's program too, in turn,
// so that a busy moment of the machine falls on both, and the figures stand
// side by side. Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin).
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { buildDir, captureWindow, clickAt, descendants, findWindow, focusWindow, launch, makeHome, pressKeys, stopProgram } from '../tests/e2e/harness.mjs';
import { sizesOr, textOption } from './bench_args.mjs';
import { writeWordDocument } from './word_document.mjs';

const LETTERS = 30;
const RATES = [8, 15];
// The sheets unchanged this long after a change that followed the last key: the typing has shown.
export const QUIET_MS = 1500;
// The sheets unchanged this long after Ctrl+End has moved them: the end shows,
// well before the two seconds without a key after which the rest comes in.
const SHOWN_QUIET_MS = 300;
const TYPING_TIMEOUT_MS = 60000;
// The program and its helpers using at most this much CPU in each of enough
// stretches in a row has settled: 3 s, past the page's fold of its rules
// 2 s after the last placing. A caret that does not blink keeps WebKitGTK's
// screen-refresh clock running, in a bare web view too: 1 to 5 ticks a
// stretch with nothing else happening, where placing pages costs 9 or more.
const SETTLED_TICKS = 4;
const SETTLE_STRETCH_MS = 500;
const SETTLE_STRETCHES = 6;
const SETTLE_TIMEOUT_MS = 180000;
// The top page margin's height is about this, so ink above it is a header.
const MARGIN_PX = 90;
// Lines of one paragraph lie closer than this; paragraphs further apart.
const PARAGRAPH_GAP_PX = 8;

/** Sends keys on a schedule and watches a region of a window's pixels meanwhile. */
export const typingWatch = join(buildDir, 'bin', 'brinmor-typing-watch');
const paintWatch = join(buildDir, 'bin', 'brinmor-paint-watch');

/** A private home whose caret does not blink: a blink would be a change of the sheets. */
export function quietHome() {
  const home = makeHome();
  const gtk = join(/** @type {string} */ (home.env.XDG_CONFIG_HOME), 'gtk-3.0');
  mkdirSync(gtk);
  writeFileSync(join(gtk, 'settings.ini'), '[Settings]\ngtk-cursor-blink=false\n');
  return home;
}

/** Clock ticks of CPU used so far by `pid` and every process below it. @param {number} pid */
function ticks(pid) {
  let used = 0;
  for (const member of [pid, ...descendants(pid)]) {
    try {
      const stat = readFileSync(`/proc/${member}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      used += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Ended meanwhile.
    }
  }
  return used;
}

/** Waits until the program's work is done: quiet stretches in a row. @param {number} pid */
export async function settled(pid) {
  const end = Date.now() + SETTLE_TIMEOUT_MS;
  let quiet = 0;
  let before = ticks(pid);
  while (quiet < SETTLE_STRETCHES) {
    if (Date.now() > end) throw new Error('the program did not settle');
    await sleep(SETTLE_STRETCH_MS);
    const now = ticks(pid);
    quiet = now - before <= SETTLED_TICKS ? quiet + 1 : 0;
    before = now;
  }
}

/**
 * Where the typing goes and what is watched, read from the window's pixels:
 * the first sheet's columns, the rows of the stage between the bars, and a
 * point in the middle of the first line of the third block below the top margin.
 * @param {string} id
 */
function layoutOf(id) {
  const shot = captureWindow(id);
  const white = (/** @type {number} */ x, /** @type {number} */ y) => shot.rgb(x, y).every((c) => c === 255);
  const dark = (/** @type {number} */ x, /** @type {number} */ y) => shot.rgb(x, y).every((c) => c < 60);
  const middle = shot.height >> 1;
  // The sheet's columns: white here and there down the middle of the window, text or not; the stage never.
  const sheetColumn = (/** @type {number} */ x) => {
    let count = 0;
    for (let y = middle - 100; y <= middle + 100; y++) if (white(x, y)) count++;
    return count > 10;
  };
  let left = -1;
  let right = -1;
  for (let x = 0, run = 0; x < shot.width; x++) {
    run = sheetColumn(x) ? run + 1 : 0;
    if (run > right - left) [left, right] = [x - run + 1, x];
  }
  if (right - left < 200) throw new Error('no page sheet in sight');
  const stageX = left - 8;
  let top = middle;
  while (top > 0 && (dark(stageX, top - 1) || white(stageX, top - 1))) top--;
  let bottom = middle;
  while (bottom < shot.height - 1 && (dark(stageX, bottom + 1) || white(stageX, bottom + 1))) bottom++;
  let sheetTop = top;
  while (!white(left + 1, sheetTop) && sheetTop < bottom) sheetTop++;
  /** @type {[first: number, last: number][]} */
  const blocks = [];
  for (let y = sheetTop + MARGIN_PX; y <= bottom; y++) {
    let ink = false;
    for (let x = left; x <= right && !ink; x++) ink = !white(x, y);
    if (!ink) continue;
    const last = blocks.at(-1);
    if (last && y - last[1] <= PARAGRAPH_GAP_PX) last[1] = y;
    else blocks.push([y, y]);
  }
  const third = blocks[2];
  if (!third) throw new Error('fewer than three blocks on the first page');
  // The block's first line: a line is less than 30 px high.
  const lineMiddle = third[0] + Math.min(8, (third[1] - third[0]) >> 1);
  return { region: { x: left, y: top, width: right - left + 1, height: bottom - top + 1 }, click: { x: left + (right - left) * 0.4, y: lineMiddle } };
}

/**
 * Waits until the sheets have changed and then held still, after a key sent
 * before. @param {string} id @param {{ x: number, y: number, width: number, height: number }} region
 */
async function shown(id, region) {
  await promisify(execFile)(typingWatch, [id, region.x, region.y, region.width, region.height, 0, 1, SHOWN_QUIET_MS, TYPING_TIMEOUT_MS].map(String));
}

/**
 * Sends the letters and watches the sheets. @param {string} id
 * @param {{ x: number, y: number, width: number, height: number }} region @param {number} rate
 */
async function typeAndWatch(id, region, rate) {
  const { stdout } = await promisify(execFile)(typingWatch, [
    id, region.x, region.y, region.width, region.height, LETTERS, rate, QUIET_MS, TYPING_TIMEOUT_MS,
  ].map(String));
  const { keys, changes } = /** @type {{ keys: number[], changes: number[] }} */ (JSON.parse(stdout));
  const first = /** @type {number} */ (keys[0]);
  const last = /** @type {number} */ (keys.at(-1));
  const shown = changes.filter((t) => t >= first);
  const end = shown.at(-1);
  // No change after the last key: the window did not show it within the watch's time.
  if (end === undefined || end < last) return { lastLetter: NaN, held: NaN, frames: shown.length };
  let held = 0;
  for (const [i, t] of [first, ...shown].entries()) held = Math.max(held, (shown[i] ?? t) - t);
  return { lastLetter: end - last, held, frames: shown.length };
}

/**
 * Opens `path` in `program`, waits for page 1 with text, then for each case in
 * turn puts the caret in place and types; `settle` waits for the program's work first.
 * @param {string} program @param {string} path @param {boolean} settle
 * @param {{ place: 'page 1' | 'end', rate: number }[]} cases
 */
async function session(program, path, settle, cases) {
  const home = quietHome();
  const app = launch(['--new-window', path], { env: home.env, program });
  try {
    const id = await findWindow(app.child.pid, SETTLE_TIMEOUT_MS);
    await promisify(execFile)(paintWatch, [id, String(SETTLE_TIMEOUT_MS), '--text']);
    const { region, click } = layoutOf(id);
    focusWindow(id);
    /** @type {{ lastLetter: number, held: number, frames: number }[]} */
    const figures = [];
    for (const { place, rate } of cases) {
      if (settle) await settled(app.child.pid ?? 0);
      if (place === 'end') pressKeys('ctrl+End');
      else {
        pressKeys('ctrl+Home');
        clickAt(id, click.x, click.y);
      }
      if (settle) await settled(app.child.pid ?? 0);
      // A person types at the end once the window shows it.
      else if (place === 'end') await shown(id, region);
      figures.push(await typeAndWatch(id, region, rate));
    }
    return figures;
  } finally {
    await stopProgram(app);
    home.remove();
  }
}

/** @typedef {{ lastLetter: number, held: number, frames: number }} PersonFigures */
/**
 * @typedef {object} PersonCase
 * @property {number} size paragraphs
 * @property {'html' | 'docx'} format
 * @property {'settled' | 'opening'} when
 * @property {'page 1' | 'end'} place
 * @property {number} rate keys a second
 * @property {number} program the index in `programs`
 * @property {PersonFigures} figures
 */

/**
 * Every case at each size, for each program in turn: settled, one program
 * for all cases, each after the work of the one before; right after opening,
 * a fresh program for each case. The documents are written into `folder`.
 * @param {{ sizes: number[], programs: string[], folder: string }} options
 * @returns {AsyncGenerator<PersonCase>}
 */
export async function* personTyping({ sizes, programs, folder }) {
  /** @type {{ place: 'page 1' | 'end', rate: number }[]} */
  const cases = [];
  for (const place of /** @type {const} */ (['page 1', 'end'])) for (const rate of RATES) cases.push({ place, rate });
  let turn = 0;
  for (const size of sizes) {
    for (const format of /** @type {const} */ (['html', 'docx'])) {
      const path = writeWordDocument(folder, size, { format, plain: true });
      // Programs take turns at going first, so that neither always meets the machine as it was.
      const order = [...programs.entries()];
      if (turn++ % 2) order.reverse();
      for (const [program, binary] of order) {
        const figures = await session(binary, path, true, cases);
        for (const [i, c] of cases.entries()) {
          yield { size, format, when: 'settled', ...c, program, figures: /** @type {PersonFigures} */ (figures[i]) };
        }
      }
      for (const c of cases) {
        for (const [program, binary] of order) {
          const [figures] = await session(binary, path, false, [c]);
          yield { size, format, when: 'opening', ...c, program, figures: /** @type {PersonFigures} */ (figures) };
        }
      }
    }
  }
}

async function main() {
  const sizes = sizesOr([5000, 10000]);
  const beside = textOption('beside');
  const programs = [join(buildDir, 'bin', 'brinmorwrite'), ...(beside ? [join(resolve(beside), 'bin', 'brinmorwrite')] : [])];
  const ms = (/** @type {number} */ value) => (Number.isNaN(value) ? 'no paint' : `${value.toFixed(0)} ms`).padStart(8);
  const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  const folder = mkdtempSync(join(tmpdir(), 'brinmor-person-typing-'));
  try {
    console.log(`Typing as a person: ${LETTERS} letters, key to screen; last letter after the last key / longest frame held (frames seen)`);
    console.log(`programs: ${programs.join(' | ')}; load average ${load()} at the start`);
    /** @type {Map<string, string[]>} */
    let lines = new Map();
    let heading = '';
    const flush = () => {
      if (heading) console.log(`${heading} (load ${load()})`);
      for (const [name, cells] of lines) console.log(`  ${name.padEnd(22)} ${cells.join('   |   ')}`);
    };
    for await (const c of personTyping({ sizes, programs, folder })) {
      const now = `${c.size.toLocaleString('en-US')} paragraphs, ${c.format === 'docx' ? 'Word' : 'HTML'}`;
      if (now !== heading) {
        flush();
        heading = now;
        lines = new Map();
      }
      const name = `${c.when}, ${c.place}, ${c.rate}/s`;
      const f = c.figures;
      const cells = lines.get(name) ?? [];
      cells[c.program] = `${ms(f.lastLetter)} / ${ms(f.held)} (${String(f.frames).padStart(2)})`;
      lines.set(name, cells);
    }
    flush();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Run alone it prints its own figures; bench/table.mjs imports the measure.
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();
