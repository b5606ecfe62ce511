// Launch to first paint, as a person sees it: the window's pixels are read
// from the X server again and again from the moment the process is spawned
// until a white page sheet shows on a dark stage (and, when asked, until that
// sheet carries text). Run under Xvfb. The figure's resolution is one
// screenshot, about a tenth of a second on a quiet machine.
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { captureWindow, findWindow, launch, makeHome, stopProgram } from '../tests/e2e/harness.mjs';

// Every fourth pixel each way: a sheet and a line of text still show.
const STEP = 4;
// Share of the sampled pixels that must be sheet white, and stage dark.
const SHEET_SHARE = 0.05;
const STAGE_SHARE = 0.05;
// Sampled pixels of ink on the sheet before it counts as text: an empty
// sheet's caret stays far below.
const INK_PIXELS = 60;

/** What one screenshot shows. @param {string} id */
function look(id) {
  const shot = captureWindow(id);
  const white = (/** @type {number} */ x, /** @type {number} */ y) => {
    const [r, g, b] = shot.rgb(x, y);
    return r === 255 && g === 255 && b === 255;
  };
  let sampled = 0;
  let sheet = 0;
  let stage = 0;
  let ink = 0;
  for (let y = 0; y < shot.height; y += STEP) {
    for (let x = 0; x < shot.width; x += STEP) {
      const [r, g, b] = shot.rgb(x, y);
      sampled += 1;
      if (r === 255 && g === 255 && b === 255) sheet += 1;
      else if (Math.max(r, g, b) < 90) {
        // Ink is dark with white close on both sides; the stage beside a sheet's edge is not.
        if (x >= 3 && white(x - 3, y) && white(Math.min(x + 3, shot.width - 1), y)) ink += 1;
        else stage += 1;
      }
    }
  }
  return { painted: sheet >= sampled * SHEET_SHARE && stage >= sampled * STAGE_SHARE, ink: ink >= INK_PIXELS };
}

/**
 * Milliseconds from spawning `program` with `args` (a fresh private home) to
 * the first screenshot that shows its page sheet, with text on it when
 * `text` is set. `program` defaults to the build's brinmorwrite.
 * @param {string[]} args
 * @param {{ program?: string, text?: boolean, timeoutMs?: number }} [options]
 */
export async function launchToPaint(args, { program, text = false, timeoutMs = 120000 } = {}) {
  const home = makeHome();
  const began = performance.now();
  const app = launch(args, { env: home.env, ...(program ? { program } : {}) });
  try {
    const id = await findWindow(app.child.pid, timeoutMs);
    while (performance.now() - began < timeoutMs) {
      /** @type {{ painted: boolean, ink: boolean } | null} */
      let seen = null;
      try {
        seen = look(id);
      } catch {
        // The window may not be mapped for a moment yet.
      }
      if (seen?.painted && (!text || seen.ink)) return performance.now() - began;
      await sleep(10);
    }
    throw new Error(`${args.join(' ') || 'the window'}: no painted page after ${timeoutMs} ms`);
  } finally {
    await stopProgram(app);
    home.remove();
  }
}
