// Typing latency in both engines, side by side: bench/typing_page.ts types
// into the page's own editor in WebKitGTK (the real window, under Xvfb) and
// in headless Chromium, one fresh window and page per size, and the medians
// and maxima are printed next to each other with the WebKitGTK/Chromium ratio.
//
//   node bench/typing.mjs [--webkit-only] [--samples=N] [--webkit-timeout=SECONDS] [sizes…]
//   (sizes default to 10 10000, samples per case to 7, the timeout per size to 1800 s)
//
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin).
import { flag, numberOption, sizesOr } from './bench_args.mjs';
import { bundleModule, eachSize, sizeFailed } from './engines.mjs';

const webkitOnly = flag('webkit-only');
const timeoutSeconds = numberOption('webkit-timeout', 1800);
const samples = numberOption('samples', 7);
const sizes = sizesOr([10, 10000]);

const prelude = await bundleModule('bench/typing_page.ts', '__brinmorTypingBench');
const runFor = (/** @type {number} */ size) => `() => globalThis.brinmorTypingBench({ sizes: [${size}], samples: ${samples} })`;

/** @typedef {import('./typing_page').TypingReport} Report */
/** @typedef {import('./typing_page').CaseFigures} CaseFigures */

// The goals a keystroke is held to, at any document size.
/** @type {[key: 'keep' | 'wrap' | 'end', name: string, goal: number][]} */
const CASES = [
  ['keep', "a letter that keeps the paragraph's height", 16],
  ['wrap', 'a letter that adds a line', 50],
  ['end', 'a letter at the end of the document', 16],
];
const ms = (/** @type {number} */ value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;
const times = (/** @type {number} */ value) => (Number.isFinite(value) ? `${value.toFixed(value < 10 ? 2 : 1)}x` : '-');
const cell = (/** @type {CaseFigures | undefined} */ f) => (f ? `${ms(f.median)} / ${ms(f.max)} (${f.calls} calls, ${ms(f.coreMedian)})` : '-');
// What the samples were, so a case that did not do what it says shows.
const check = (/** @type {CaseFigures} */ f, /** @type {'keep' | 'wrap' | 'end'} */ key) => {
  const notes = [];
  const wrong = key === 'wrap' ? f.heightKept : f.heightGrew;
  if (wrong) notes.push(`${wrong} of ${f.samples.length} ${key === 'wrap' ? 'kept the height' : 'added a line'}`);
  if (f.committed < f.samples.length) notes.push(`${f.samples.length - f.committed} not in the history`);
  if (f.pendingAfter) notes.push(`${f.pendingAfter} left pages for idle slices`);
  return notes.join('; ');
};

console.log(
  `Typing: key to committed history step with the pages in sight placed; median / max of ${samples} ` +
    'keystrokes after one warm-up, with the median core calls per keystroke and the time waiting for them',
);
/** @type {string[] | null} */
let inputNote = null;
for await (const run of eachSize(sizes, runFor, { prelude, timeoutSeconds, webkitOnly })) {
  const { size } = run;
  const webkit = /** @type {Report} */ (run.webkit);
  const chrome = /** @type {Report | null} */ (run.chrome);
  inputNote ??= (chrome ? [webkit, chrome] : [webkit]).map((r) => `${r.inputTypes.join(', ')} (${r.beforeInputs} beforeinput)`);
  const w = webkit.results[String(size)];
  const c = chrome?.results[String(size)];
  if (!w) {
    sizeFailed(size, 'the WebKitGTK report lacks its figures');
    continue;
  }
  console.log(
    `${size} paragraphs: ${w.pages} pages in WebKitGTK` + (c ? `, ${c.pages} in Chromium` : '') +
      (w.paragraphInSight && (!c || c.paragraphInSight) ? '' : ' (the typed paragraph was out of sight)'),
  );
  console.log(`  ${''.padEnd(44)} ${'WebKitGTK'.padEnd(44)} ${'Chromium'.padEnd(44)} ${'WebKitGTK/Chromium'.padEnd(19)} goal`);
  for (const [key, name, goal] of CASES) {
    const ratio = c ? times(w[key].median / c[key].median) : '-';
    console.log(
      `  ${name.padEnd(44)} ${cell(w[key]).padEnd(44)} ${cell(c?.[key]).padEnd(44)} ${ratio.padEnd(19)} ${goal} ms`,
    );
  }
  for (const [key, name] of CASES) {
    const layout = `then layout for the frame: WebKitGTK ${ms(w[key].layoutMedian)}` +
      (c ? `, Chromium ${ms(c[key].layoutMedian)}` : '');
    const notes = [['WebKitGTK', check(w[key], key)], ['Chromium', c ? check(c[key], key) : '']]
      .filter(([, note]) => note)
      .map(([engine, note]) => `${engine}: ${note}`);
    console.log(`    ${name}: ${[layout, ...notes].join('; ')}`);
  }
}
if (inputNote) console.log(`Input events seen (WebKitGTK${webkitOnly ? '' : ', Chromium'}): ${inputNote.join(' | ')}`);
