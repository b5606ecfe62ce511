// Benchmark: one core call from the page next to a remembered answer, in
// WebKitGTK (the real window, where a call crosses into the native process)
// and in headless Chromium (through brinmor-page-server), from one run each.
//
//   node bench/core_call_cost.mjs [--chromium-only]
//
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin):
// brinmor-webkit-bench (run under xvfb-run -a) and brinmor-page-server.
// Both engines run core_call_cost.page.js with the page's core module
// (web/core/core.ts, bundled as it is), so the request each call sends is
// the page's own synchronous POST.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { bundleModule, repoRoot, runInChromium, runInWebKit } from './engines.mjs';

const chromiumOnly = process.argv.includes('--chromium-only');
const prelude = await bundleModule('web/core/core.ts', '__brinmorCore');
const measure = readFileSync(join(repoRoot, 'bench/core_call_cost.page.js'), 'utf8').trim();
const run = `() => (${measure})(__brinmorCore)`;

/** @typedef {{ calls: number, callMicros: number, hitMicros: number }} Cost what core_call_cost.page.js answers */
const webkit = chromiumOnly ? null : /** @type {Cost} */ (await runInWebKit(run, { prelude, timeoutSeconds: 300 }));
const chrome = /** @type {Cost} */ (await runInChromium(run, { prelude }));

const us = (/** @type {number} */ value, /** @type {number} */ digits) => `${value.toFixed(digits)} us`;
const times = (/** @type {number} */ value) => `${value.toFixed(value < 10 ? 1 : 0)}x`;
/** @type {(name: string, a: string, b: string, ratio: string) => void} */
const row = (name, a, b, ratio) => console.log(`  ${name.padEnd(24)} ${a.padStart(12)} ${b.padStart(12)} ${ratio.padStart(20)}`);

console.log(`core call from the page (${chrome.calls} calls, ${chrome.calls * 50} memo hits; one run each)`);
row('', 'WebKitGTK', 'Chromium', 'WebKitGTK/Chromium');
if (webkit) {
  row('core call', us(webkit.callMicros, 1), us(chrome.callMicros, 1), times(webkit.callMicros / chrome.callMicros));
  row('memo hit', us(webkit.hitMicros, 3), us(chrome.hitMicros, 3), times(webkit.hitMicros / chrome.hitMicros));
  row('core call / memo hit', times(webkit.callMicros / webkit.hitMicros), times(chrome.callMicros / chrome.hitMicros), '');
} else {
  row('core call', '-', us(chrome.callMicros, 1), '');
  row('memo hit', '-', us(chrome.hitMicros, 3), '');
  row('core call / memo hit', '-', times(chrome.callMicros / chrome.hitMicros), '');
}
