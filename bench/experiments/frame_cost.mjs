// What one frame costs WebKitGTK after a small change in a long flow, to the
// end of the frame's rendering update in the web process: no change, a
// repaint of one paragraph, a caret moved in the editable flow, in the same
// flow not editable, with only its paragraph editable, and near the flow's end.
//
//   BRINMOR_BUILD_DIR=… node bench/experiments/frame_cost.mjs [frames] [paragraphs…]
import { bundleModule, runInWebKit } from '../engines.mjs';

/** @type {import('./frame_cost_page').FrameChange[]} */
const CHANGES = ['nothing', 'repaint', 'caret', 'caret, not editable', 'caret, one-paragraph host', 'caret at end'];
const [frames = 15, ...sizes] = process.argv.slice(2);
const prelude = await bundleModule('bench/experiments/frame_cost_page.ts', '__brinmorFrameCost');
console.log(`From a change in a frame callback to the end of that frame, ${frames} frames (median/max ms)`);
for (const n of sizes.length ? sizes : [1000, 5000, 10000]) {
  const options = JSON.stringify({ paragraphs: Number(n), frames: Number(frames) });
  const report = /** @type {import('./frame_cost_page').FrameCostReport} */ (
    await runInWebKit(`async () => globalThis.brinmorFrameCost(${options})`, { prelude, timeoutSeconds: 600 })
  );
  const cells = CHANGES.map((name) => `${name} ${report[name].median.toFixed(0)}/${report[name].max.toFixed(0)}`);
  console.log(`  ${String(n).padStart(6)} paragraphs: ${cells.join(', ')}`);
}
