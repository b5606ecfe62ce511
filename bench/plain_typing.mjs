// Typing as a person in a long plain text, timed from the key to the screen:
// the real program opens a text file of lines of 80 characters from the
// command line under Xvfb and, once it has settled, letters go through the X
// server at 8 a second, at the end of the text (Ctrl+End) and on its third
// line (a click), while brinmor-typing-watch reads the text's pixels. The
// figures: from the first key until the screen first changes, and from the
// last key until the last change, when the last letter shows. On the third
// line the engine lays out the whole text again for each letter, so fewer
// letters go there.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/plain_typing.mjs [--beside=BUILD_DIR] [sizes in MB…]
//   (sizes default to 1 4 8)
//
// With --beside, each launch is made with that build's program too, in turn.
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin).
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { buildDir, captureWindow, clickAt, findWindow, focusWindow, launch, pressKeys, stopProgram, until, windowInfo } from '../tests/e2e/harness.mjs';
import { sizesOr, textOption } from './bench_args.mjs';
import { QUIET_MS, quietHome, settled, typingWatch } from './person_typing.mjs';

const MB = 1024 * 1024;
const LINE = `${'The quick brown fox jumps over the lazy dog while the log keeps growing, 0123456'}\n`;
const PLACES = /** @type {const} */ ([
  { place: 'end', letters: 20 },
  { place: 'line 3', letters: 3 },
]);
const RATE = 8;
const TYPING_TIMEOUT_MS = 120000;
const OPEN_TIMEOUT_MS = 180000;
// The text's first line is this far below the top of the text area: its padding and half a line.
const FIRST_LINE_PX = 31;
const LINE_PX = 22.5;

/** The text area's rows, white at its left padding from the middle of the window up and down. @param {string} id */
function textArea(id) {
  const shot = captureWindow(id);
  const white = (/** @type {number} */ y) => shot.rgb(5, y).every((c) => c >= 250);
  let top = shot.height >> 1;
  while (top > 0 && white(top - 1)) top--;
  let bottom = shot.height >> 1;
  while (bottom < shot.height - 1 && white(bottom + 1)) bottom++;
  if (bottom - top < 200) throw new Error('no text area in sight');
  return { x: 0, y: top, width: shot.width, height: bottom - top + 1 };
}

/**
 * Opens `path` in `program`, and for each place in turn puts the caret there and types.
 * @param {string} program @param {string} path
 */
async function session(program, path) {
  const home = quietHome();
  const app = launch(['--new-window', path], { env: home.env, program });
  try {
    const pid = app.child.pid ?? 0;
    const id = await findWindow(pid, OPEN_TIMEOUT_MS);
    await until(() => String(windowInfo(id).title).includes(basename(path, '.txt')), OPEN_TIMEOUT_MS, 'the text file to open');
    await settled(pid);
    const region = textArea(id);
    focusWindow(id);
    /** @type {{ first: number, last: number, frames: number }[]} */
    const figures = [];
    for (const { place, letters } of PLACES) {
      if (place === 'end') pressKeys('ctrl+End');
      else {
        pressKeys('ctrl+Home');
        clickAt(id, 300, region.y + FIRST_LINE_PX + 2 * LINE_PX);
      }
      await settled(pid);
      const { stdout } = await promisify(execFile)(typingWatch, [
        id, region.x, region.y, region.width, region.height, letters, RATE, QUIET_MS, TYPING_TIMEOUT_MS,
      ].map(String));
      const { keys, changes } = /** @type {{ keys: number[], changes: number[] }} */ (JSON.parse(stdout));
      const shown = changes.filter((t) => t >= /** @type {number} */ (keys[0]));
      const end = shown.at(-1);
      const lastKey = /** @type {number} */ (keys.at(-1));
      figures.push(end === undefined || end < lastKey
        ? { first: NaN, last: NaN, frames: shown.length }
        : { first: /** @type {number} */ (shown[0]) - /** @type {number} */ (keys[0]), last: end - lastKey, frames: shown.length });
      await settled(pid);
    }
    return figures;
  } finally {
    await stopProgram(app);
    home.remove();
  }
}

/**
 * @typedef {object} PlainCase
 * @property {number} size MB
 * @property {'end' | 'line 3'} place
 * @property {number} program the index in `programs`
 * @property {{ first: number, last: number, frames: number }} figures
 */

/**
 * Every place at each size, for each program in turn; the texts are written into `folder`.
 * @param {{ sizes: number[], programs: string[], folder: string }} options
 * @returns {AsyncGenerator<PlainCase>}
 */
export async function* plainTyping({ sizes, programs, folder }) {
  let turn = 0;
  for (const size of sizes) {
    const path = join(folder, `log-${size}.txt`);
    writeFileSync(path, LINE.repeat(Math.floor((size * MB) / LINE.length)));
    const order = [...programs.entries()];
    if (turn++ % 2) order.reverse();
    for (const [program, binary] of order) {
      const figures = await session(binary, path);
      for (const [i, { place }] of PLACES.entries()) {
        yield { size, place, program, figures: /** @type {PlainCase['figures']} */ (figures[i]) };
      }
    }
  }
}

async function main() {
  const sizes = sizesOr([1, 4, 8]);
  const beside = textOption('beside');
  const programs = [join(buildDir, 'bin', 'brinmorwrite'), ...(beside ? [join(resolve(beside), 'bin', 'brinmorwrite')] : [])];
  const ms = (/** @type {number} */ value) => (Number.isNaN(value) ? 'no paint' : `${value.toFixed(0)} ms`).padStart(9);
  const folder = mkdtempSync(join(tmpdir(), 'brinmor-plain-typing-'));
  try {
    console.log(`Typing as a person in a plain text, ${RATE} keys a second: first letter from its key / last letter after the last key (frames seen)`);
    console.log(`programs: ${programs.join(' | ')}`);
    /** @type {Map<string, string[]>} */
    const lines = new Map();
    for await (const c of plainTyping({ sizes, programs, folder })) {
      const name = `${c.size} MB, ${c.place} (${PLACES.find((p) => p.place === c.place)?.letters} letters)`;
      const cells = lines.get(name) ?? [];
      cells[c.program] = `${ms(c.figures.first)} / ${ms(c.figures.last)} (${String(c.figures.frames).padStart(2)})`;
      lines.set(name, cells);
    }
    for (const [name, cells] of lines) console.log(`  ${name.padEnd(26)} ${cells.join('   |   ')}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Run alone it prints its own figures; bench/table.mjs imports the measure.
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();
