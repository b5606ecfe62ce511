// What one typed letter costs in WebKitGTK, key to the letter laid out: the
// engine's own insertion and a direct change of the text node on the bare
// flow, and the page's own editor, holding the same paragraphs.
//
//   BRINMOR_BUILD_DIR=… node bench/experiments/letter_cost.mjs [paragraphs] [rounds] [top|end]
import { bundleModule, runInWebKit } from '../engines.mjs';

const [n = 10000, rounds = 7, where = 'top'] = process.argv.slice(2);
const prelude = await bundleModule('bench/experiments/letter_cost_page.ts', '__brinmorLetterCost');
console.log(`${n} paragraphs, caret near the ${where}, ${rounds} rounds of 5 keys after a move of the caret (median/max ms per key)`);
for (const way of /** @type {import('./letter_cost_page').LetterWay[]} */ (['engine', 'text node', 'editor'])) {
  const options = JSON.stringify({ paragraphs: Number(n), rounds: Number(rounds), keys: 5, where, way });
  const report = /** @type {import('./letter_cost_page').LetterCostReport} */ (
    await runInWebKit(`async () => globalThis.brinmorLetterCost(${options})`, { prelude, timeoutSeconds: 1200 })
  );
  const cells = report.map((k) => `${k.median.toFixed(0)}/${k.max.toFixed(0)}`.padStart(7)).join(' ');
  console.log(`  ${(way === 'editor' ? "the page's editor" : `bare flow, ${way}`).padEnd(26)} ${cells}`);
}
