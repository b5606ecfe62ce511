// CPU that an idle editor costs, next to a bare WebKitGTK web view, from one
// run: the program with an empty document and nothing happening (the window
// without the keyboard focus), then with the caret blinking in the page; the
// bare view empty, then with a blinking caret in an editable sheet. Each figure is the CPU time of the process and
// all its helpers (the web process above all) in percent of one core: the
// median of a few stretches in a row, so that one wake-up (WebKit's memory
// check every 30 s, a late collection) moves it no more than a busy machine
// does. Below it, each stretch, and each process over all of them.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/idle_cpu.mjs [--seconds=N]
//
// N is the length of one stretch (default 10). The screen must leave room
// beside the window (1400 by 900) for the pointer.
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin).
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';
import {
  buildDir, clickAt, descendants, findWindow, focusWindow, freePort, launch, makeHome, stopProgram, until, windowInfo, xdotool,
} from '../tests/e2e/harness.mjs';
import { median } from './median.mjs';

const ticksPerSecond = 100;
const STRETCHES = 3;
// Start-up work settles before measuring: loading, the first layout, WebKit's
// overlay scrollbars, which fade out over the 5 s after they last showed (2 s
// still, then 3 s of frames; the editor's stage shows its scrollbar as the
// page starts), and the script engine's collection of the start-up garbage,
// about 14 s after the page starts. The bare view has little of either.
const STARTUP_SETTLE_MS = 20000;
// After the pointer comes in to place the caret, the stage's scrollbar shows again.
const FADE_SETTLE_MS = 7000;

/**
 * @typedef {object} Measure
 * @property {number} percent the median stretch, all processes together
 * @property {number[]} stretches each stretch, all processes together
 * @property {Map<string, number>} byProcess each process over all the stretches, by its name
 */

/**
 * Clock ticks of user and system time used so far by `pid` and every process below it, by process name.
 * @param {number} pid
 */
function ticksByProcess(pid) {
  /** @type {Map<string, number>} */
  const byName = new Map();
  for (const member of [pid, ...descendants(pid)]) {
    try {
      const stat = readFileSync(`/proc/${member}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      byName.set(name, (byName.get(name) ?? 0) + Number(fields[11]) + Number(fields[12]));
    } catch {
      // Ended meanwhile.
    }
  }
  return byName;
}

/** @param {Map<string, number>} byName */
const sum = (byName) => [...byName.values()].reduce((total, value) => total + value, 0);

/**
 * Each process's CPU between two readings `seconds` apart, in percent of one core.
 * @param {Map<string, number>} earlier
 * @param {Map<string, number>} later
 * @param {number} seconds
 */
function percentBetween(earlier, later, seconds) {
  return new Map([...later].map(([name, used]) => [name, ((used - (earlier.get(name) ?? 0)) / ticksPerSecond / seconds) * 100]));
}

/**
 * @param {number} pid
 * @param {number} seconds the length of one stretch
 * @param {number} settleMs
 * @returns {Promise<Measure>}
 */
async function cpuPercent(pid, seconds, settleMs) {
  await sleep(settleMs);
  const first = ticksByProcess(pid);
  let before = first;
  /** @type {number[]} */
  const stretches = [];
  for (let i = 0; i < STRETCHES; i++) {
    await sleep(seconds * 1000);
    const after = ticksByProcess(pid);
    stretches.push(sum(percentBetween(before, after, seconds)));
    before = after;
  }
  return { percent: median(stretches), stretches, byProcess: percentBetween(first, before, STRETCHES * seconds) };
}

/**
 * Gives the keyboard focus to no window. The root window takes it, and the
 * pointer leaves the window `id`: without a window manager, the window under
 * the pointer gets the keys while the root has the focus, and blinks its caret.
 * The pointer starts over the window, and stays where an earlier run left it.
 * @param {string} id
 */
function focusNoWindow(id) {
  const root = execFileSync('xwininfo', ['-root'], { encoding: 'utf8' });
  const window = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const field = (/** @type {string} */ info, /** @type {string} */ label) =>
    Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  const rootId = /Window id: (0x[0-9a-f]+)/.exec(root)?.[1];
  if (!rootId) throw new Error('xwininfo named no root window');
  // The screen's bottom-right corner, unless the window reaches it.
  const x = field(root, 'Width') - 1;
  const y = field(root, 'Height') - 1;
  const left = field(window, 'Absolute upper-left X');
  const top = field(window, 'Absolute upper-left Y');
  const inside = (/** @type {number} */ at, /** @type {number} */ start, /** @type {number} */ length) => at >= start && at < start + length;
  if (inside(x, left, field(window, 'Width')) && inside(y, top, field(window, 'Height'))) {
    throw new Error('the window covers the corner of the screen: run under a larger screen, e.g. -screen 0 1600x1000x24');
  }
  xdotool('mousemove', x, y);
  xdotool('windowfocus', rootId);
}

/**
 * The program with an empty document, stretches of `seconds`: with nothing
 * happening, then (unless `caret` is false) with the caret blinking in the page.
 * @param {number} seconds
 * @param {{ caret?: boolean }} [options]
 * @returns {Promise<{ idle: Measure, caret: Measure | null }>}
 */
export async function measureProgram(seconds, { caret = true } = {}) {
  const home = makeHome();
  const app = launch(['--new-window'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  try {
    const id = await findWindow(app.child.pid);
    await until(() => windowInfo(id).title === 'Untitled — Brinmor Write', 30000, 'the page to start');
    // Without the keyboard focus no caret blinks: nothing happens at all.
    focusNoWindow(id);
    const idle = await cpuPercent(app.child.pid ?? 0, seconds, STARTUP_SETTLE_MS);
    if (!caret) return { idle, caret: null };
    focusWindow(id);
    // Into the middle of the first page, where the caret then blinks.
    clickAt(id, 600, 300);
    return { idle, caret: await cpuPercent(app.child.pid ?? 0, seconds, FADE_SETTLE_MS) };
  } finally {
    await stopProgram(app);
    home.remove();
  }
}

/**
 * The bare web view, stretches of `seconds`: empty, or with `--caret` in `args` an editable sheet holding the caret.
 * @param {string[]} args
 * @param {number} seconds
 * @returns {Promise<Measure>}
 */
export async function measureBare(args, seconds) {
  const home = makeHome();
  const child = spawn(join(buildDir, 'bin', 'brinmor-bare-webview'), args, { env: home.env, stdio: 'ignore' });
  /** @type {Promise<number>} */
  const exited = new Promise((done) => child.on('exit', (code) => done(code ?? 0)));
  try {
    const id = await findWindow(child.pid);
    if (args.includes('--caret')) focusWindow(id);
    else focusNoWindow(id);
    return await cpuPercent(child.pid ?? 0, seconds, STARTUP_SETTLE_MS);
  } finally {
    // stopProgram only kills the child and its helpers and waits for `exited`.
    await stopProgram(/** @type {ReturnType<typeof launch>} */ (/** @type {unknown} */ ({ child, exited, stderr: () => '' })));
    home.remove();
  }
}

async function main() {
  const secondsArg = process.argv.find((arg) => arg.startsWith('--seconds='));
  const seconds = secondsArg ? Number(secondsArg.slice('--seconds='.length)) : 10;
  const program = await measureProgram(seconds);
  const bareIdle = await measureBare([], seconds);
  const bareCaret = await measureBare(['--caret'], seconds);
  const pct = (/** @type {number | undefined} */ value) => `${(value ?? NaN).toFixed(1).padStart(6)} %`;
  const each = (/** @type {Measure} */ measure) => measure.stretches.map((value) => value.toFixed(1)).join(', ');
  const processes = (/** @type {Measure} */ measure) =>
    [...measure.byProcess].map(([name, value]) => `${name} ${value.toFixed(2)} %`).join(', ');
  console.log(`idle CPU, percent of one core (program and its helper processes), median of ${STRETCHES} stretches of ${seconds} s`);
  console.log(`                        Brinmor Write   bare web view`);
  console.log(`nothing happening       ${pct(program.idle.percent)}        ${pct(bareIdle.percent)}`);
  console.log(`caret in the page       ${pct(program.caret?.percent)}        ${pct(bareCaret.percent)}`);
  console.log(`each stretch, nothing happening: Brinmor Write ${each(program.idle)}; bare web view ${each(bareIdle)}`);
  console.log(`each process over all stretches, nothing happening: ${processes(program.idle)}; bare: ${processes(bareIdle)}`);
}

// Run alone it prints its own figures; bench/table.mjs imports the measures.
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();
