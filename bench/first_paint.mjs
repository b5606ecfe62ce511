// Launch to first paint, as a person sees it: the window's pixels are read
// from the X server again and again from the moment the process is spawned
// until a white page sheet shows on a dark stage (and, when asked, until that
// sheet carries text). Run under Xvfb. brinmor-paint-watch reads the window
// every few milliseconds, so the figure's resolution is a few milliseconds.
//
// Run alone, `xvfb-run -a node bench/first_paint.mjs [launches]` launches the
// program and the bare web view in turn, `launches` times each (default 9),
// and prints each figure, their medians and the ratio of the medians.
import { execFile, execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { buildDir, launch, makeHome, stopProgram } from '../tests/e2e/harness.mjs';
import { median } from './median.mjs';

const paintWatch = join(buildDir, 'bin', 'brinmor-paint-watch');
const bareWindow = join(buildDir, 'bin', 'brinmor-bare-webview');
// How often the window is looked for: the bare view may paint within a tenth of a second of showing it.
const WINDOW_POLL_MS = 10;

/** The visible window of process `pid`, once it shows. @param {number | undefined} pid @param {number} until */
async function windowOf(pid, until) {
  while (Date.now() < until) {
    try {
      const found = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'],
      });
      const [first] = found.trim().split('\n').filter(Boolean);
      if (first) return first;
    } catch {
      // xdotool exits 1 while nothing matches.
    }
    await sleep(WINDOW_POLL_MS);
  }
  throw new Error(`no window for process ${pid}`);
}

/**
 * Milliseconds from spawning `program` with `args` (a fresh private home) to
 * the first look at its window that shows its page sheet, with text on it
 * when `text` is set. `program` defaults to the build's brinmorwrite.
 * @param {string[]} args
 * @param {{ program?: string, text?: boolean, timeoutMs?: number }} [options]
 */
export async function launchToPaint(args, { program, text = false, timeoutMs = 120000 } = {}) {
  const home = makeHome();
  const began = Date.now();
  const app = launch(args, { env: home.env, ...(program ? { program } : {}) });
  try {
    const id = await windowOf(app.child.pid, began + timeoutMs);
    const left = String(Math.max(0, began + timeoutMs - Date.now()));
    try {
      const { stdout } = await promisify(execFile)(paintWatch, [id, left, ...(text ? ['--text'] : [])]);
      return Number(stdout.trim()) - began;
    } catch {
      throw new Error(`${args.join(' ') || 'the window'}: no painted page after ${timeoutMs} ms`);
    }
  } finally {
    await stopProgram(app);
    home.remove();
  }
}

async function main() {
  const launches = Number(process.argv[2] ?? 9);
  if (!Number.isInteger(launches) || launches < 1) throw new Error('launches must be a whole number from 1');
  /** @type {number[]} */
  const ours = [];
  /** @type {number[]} */
  const bare = [];
  // In turn, so a busy moment of the machine falls on both.
  for (let i = 0; i < launches; i += 1) {
    ours.push(await launchToPaint(['--new-window']));
    bare.push(await launchToPaint(['--caret'], { program: bareWindow }));
  }
  const each = (/** @type {number[]} */ values) => values.map((value) => value.toFixed(0)).join(' ');
  console.log(`launch to first painted page, median of ${launches} launches each`);
  console.log(`Brinmor Write   ${median(ours).toFixed(0).padStart(5)} ms   (${each(ours)})`);
  console.log(`bare web view   ${median(bare).toFixed(0).padStart(5)} ms   (${each(bare)})`);
  console.log(`ratio           ${(median(ours) / median(bare)).toFixed(2)}×`);
}

// Run alone it prints its own figures; bench/table.mjs imports the measure.
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();
