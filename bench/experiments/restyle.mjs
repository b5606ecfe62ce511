// Restyle experiment in both engines: what one margin write plus one position
// read costs for each way of keeping margins in the rules sheet.
//
//   BRINMOR_BUILD_DIR=… node bench/experiments/restyle.mjs [paragraphs] [background rules] [iterations] [name filter…]
import { bundleModule, runInChromium, runInWebKit } from '../engines.mjs';

const [n = 10000, background = 600, iterations = 12, ...only] = process.argv.slice(2);
const prelude = await bundleModule('bench/experiments/restyle_page.ts', '__brinmorRestyle');
const options = JSON.stringify({
  paragraphs: Number(n),
  background: Number(background),
  iterations: Number(iterations),
  only: only.length ? only : undefined,
});
const run = `async () => globalThis.brinmorRestyle(${options})`;
/**
 * What restyle_page.ts reports for each way of keeping margins.
 * @typedef {{ results: Record<string, { medianMs: number, differing: number, firstTenthMs: number, lastTenthMs: number }> }} Report
 */
const webkit = /** @type {Report} */ (await runInWebKit(run, { prelude, timeoutSeconds: 1200 }));
const chrome = /** @type {Report} */ (await runInChromium(run, { prelude }));
console.log(`${n} paragraphs, ${background} other margin rules, ${iterations} writes per way (median ms per write + read)`);
console.log(`  ${''.padEnd(64)} ${'WebKitGTK'.padStart(10)} ${'Chromium'.padStart(10)}   moved blocks W/C`);
for (const name of Object.keys(webkit.results)) {
  const w = webkit.results[name];
  const c = chrome.results[name];
  const f = (/** @type {Report['results'][string] | undefined} */ x) => (x ? x.medianMs.toFixed(1).padStart(10) : '-'.padStart(10));
  console.log(`  ${name.padEnd(64)} ${f(w)} ${f(c)}   ${w?.differing}/${c?.differing}   WebKitGTK first/last tenth ${w?.firstTenthMs}/${w?.lastTenthMs}`);
}
