// Pagination bench in both engines, side by side: bench/pagination_page.ts
// runs in WebKitGTK (the real window, under Xvfb) and in headless Chromium,
// one run per size in each, and the figures are printed next to each other with the
// WebKitGTK/Chromium ratio.
//
//   node bench/pagination_engines.mjs [--webkit-only] [--webkit-timeout=SECONDS] [sizes…]
//   (sizes default to 1000 10000; the timeout, per size, to 1800 s)
//
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin). The page
// script paginates with the page's own paginator when the page offers one
// through its debug global, else with a page stack of its own; the report says
// which.
import { flag, numberOption, sizesOr } from './bench_args.mjs';
import { bundleModule, eachSize, sizeFailed } from './engines.mjs';

const webkitOnly = flag('webkit-only');
const timeoutSeconds = numberOption('webkit-timeout', 1800);
const sizes = sizesOr([1000, 10000]);

const prelude = await bundleModule('bench/pagination_page.ts', '__brinmorPaginationBench');
// The debug global is set during the page's start-up; give it a moment so the
// page's own paginator is measured whenever the page has one.
const runFor = (/** @type {number} */ size) => `async () => {
  for (let waited = 0; !window.__brinmorwrite?.editor?.paginator && waited < 3000; waited += 50) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const ownPaginator = Boolean(window.__brinmorwrite?.editor?.paginator);
  const report = await globalThis.brinmorPaginationBench({ sizes: [${size}] });
  return { ...report, ownPaginator };
}`;

/** @typedef {import('./pagination_page').BenchReport & { ownPaginator: boolean }} Run */
/** @typedef {Run['results'][string][string]} Figure */

const paginatorNote = (/** @type {Run} */ report) =>
  report.ownPaginator ? "the page's own paginator" : 'a page stack of the bench (the page offers no paginator)';

/** @type {[key: string, name: string][]} */
const CASES = [
  ['full', 'layout and full pagination, cold'],
  ['fullAgain', 'same, remembered answers'],
  ['pageSizeRewrap', 'page size a4 → letter: re-wrap'],
  ['pageSizePlace', 'page size a4 → letter: placing'],
  ['lineAtStart', 'line added near start: pages in sight'],
  ['lineRest', 'line added near start: the rest'],
  ['charAtStart', 'one character near start'],
  ['charInMiddle', 'one character in the middle'],
];
const ms = (/** @type {number} */ value) => `${value.toFixed(value < 10 ? 2 : 0)} ms`;
const times = (/** @type {number} */ value) => (Number.isFinite(value) ? `${value.toFixed(value < 10 ? 2 : 1)}x` : '-');
const cell = (/** @type {Figure | undefined} */ figure) =>
  figure ? `${ms(figure.ms)} (${figure.calls} calls, ${ms(figure.ms - figure.coreMs)} outside)` : '-';

for await (const run of eachSize(sizes, runFor, { prelude, timeoutSeconds, webkitOnly })) {
  const { size } = run;
  const webkit = /** @type {Run} */ (run.webkit);
  const chrome = /** @type {Run | null} */ (run.chrome);
  const w = webkit.results[String(size)];
  const c = chrome?.results[String(size)];
  const full = w?.full;
  if (!w || !full) {
    sizeFailed(size, 'the WebKitGTK report lacks its figures');
    continue;
  }
  console.log(`${size} paragraphs: ${full.pages} pages; WebKitGTK with ${paginatorNote(webkit)}` +
    (chrome ? `, Chromium with ${paginatorNote(chrome)}` : ''));
  console.log(`  ${''.padEnd(38)} ${'WebKitGTK'.padEnd(46)} ${'Chromium'.padEnd(46)} WebKitGTK/Chromium`);
  for (const [key, name] of CASES) {
    const [own, other] = [w[key], c?.[key]];
    const ratio = own && other ? times(own.ms / other.ms) : '-';
    console.log(`  ${name.padEnd(38)} ${cell(own).padEnd(46)} ${cell(other).padEnd(46)} ${ratio}`);
  }
  const perCall = full.calls ? (full.coreMs * 1000) / full.calls : 0;
  console.log(
    `  WebKitGTK full pass: ${perCall.toFixed(0)} us per core call; time outside the core / in it = ` +
      `${times((full.ms - full.coreMs) / Math.max(full.coreMs, 1e-9))}`,
  );
}
