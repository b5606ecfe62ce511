// CPU that an idle editor costs, next to a bare WebKitGTK web view, from one
// run: the program with an empty document and nothing happening (the window
// without the keyboard focus), then with the caret blinking in the page; the
// bare view empty, then with a blinking caret in an editable sheet. Each figure is the CPU time of the process and
// all its helpers (the web process above all) over the same quiet stretch,
// in percent of one core.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/idle_cpu.mjs [--seconds=N]
//
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin).
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';
import {
  buildDir, clickAt, descendants, findWindow, focusWindow, freePort, launch, makeHome, stopProgram, until, windowInfo, xdotool,
} from '../tests/e2e/harness.mjs';

const ticksPerSecond = 100;
// Start-up work (loading, first layout, caches) settles before measuring,
// and so do WebKit's overlay scrollbars: they fade out over the 5 s after
// they last showed (2 s still, then 3 s of frames), and the editor's stage
// shows its scrollbar as the page starts and when the pointer comes in to
// place the caret. The bare view has nothing to scroll.
const SETTLE_MS = 7000;

/** Clock ticks of user and system time used so far by `pid` and every process below it. */
/** @param {number} pid */
function ticks(pid) {
  let total = 0;
  for (const member of [pid, ...descendants(pid)]) {
    try {
      const stat = readFileSync(`/proc/${member}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Ended meanwhile.
    }
  }
  return total;
}

/**
 * @param {number} pid
 * @param {number} seconds
 */
async function cpuPercent(pid, seconds) {
  await sleep(SETTLE_MS);
  const before = ticks(pid);
  await sleep(seconds * 1000);
  return ((ticks(pid) - before) / ticksPerSecond / seconds) * 100;
}

/**
 * Gives the keyboard focus to the root window. Without a window manager the
 * focus otherwise follows the pointer, and a window under it blinks its caret.
 */
function focusNoWindow() {
  const root = /Window id: (0x[0-9a-f]+)/.exec(execFileSync('xwininfo', ['-root'], { encoding: 'utf8' }))?.[1];
  if (!root) throw new Error('xwininfo named no root window');
  xdotool('windowfocus', root);
}

/**
 * The program with an empty document over `seconds`: with nothing happening,
 * then (unless `caret` is false) with the caret blinking in the page.
 * @param {number} seconds
 * @param {{ caret?: boolean }} [options]
 */
export async function measureProgram(seconds, { caret = true } = {}) {
  const home = makeHome();
  const app = launch(['--new-window'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  try {
    const id = await findWindow(app.child.pid);
    await until(() => windowInfo(id).title === 'Untitled — Brinmor Write', 30000, 'the page to start');
    // Without the keyboard focus no caret blinks: nothing happens at all.
    focusNoWindow();
    const idle = await cpuPercent(app.child.pid ?? 0, seconds);
    if (!caret) return { idle, caret: NaN };
    focusWindow(id);
    // Into the middle of the first page, where the caret then blinks.
    clickAt(id, 600, 300);
    return { idle, caret: await cpuPercent(app.child.pid ?? 0, seconds) };
  } finally {
    await stopProgram(app);
    home.remove();
  }
}

/**
 * The bare web view over `seconds`: empty, or with `--caret` in `args` an editable sheet holding the caret.
 * @param {string[]} args
 * @param {number} seconds
 */
export async function measureBare(args, seconds) {
  const home = makeHome();
  const child = spawn(join(buildDir, 'bin', 'brinmor-bare-webview'), args, { env: home.env, stdio: 'ignore' });
  /** @type {Promise<number>} */
  const exited = new Promise((done) => child.on('exit', (code) => done(code ?? 0)));
  try {
    const id = await findWindow(child.pid);
    if (args.includes('--caret')) focusWindow(id);
    else focusNoWindow();
    return await cpuPercent(child.pid ?? 0, seconds);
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
  const pct = (/** @type {number} */ value) => `${value.toFixed(1).padStart(6)} %`;
  console.log(`idle CPU over ${seconds} s, percent of one core (program and its helper processes)`);
  console.log(`                        Brinmor Write   bare web view`);
  console.log(`nothing happening       ${pct(program.idle)}        ${pct(bareIdle)}`);
  console.log(`caret in the page       ${pct(program.caret)}        ${pct(bareCaret)}`);
}

// Run alone it prints its own figures; bench/table.mjs imports the measures.
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();
