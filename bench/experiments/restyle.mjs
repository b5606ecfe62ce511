// Restyle experiment in both engines: what one margin write plus one position
// read costs for each way of keeping margins in the rules sheet; with
// --journal, what one journal element costs on flows of several mixes.
//
//   BRINMOR_BUILD_DIR=… node bench/experiments/restyle.mjs [paragraphs] [background rules] [iterations] [name filter…]
//   BRINMOR_BUILD_DIR=… node bench/experiments/restyle.mjs --journal[=MIX,…] [--paragraph-breaks] [blocks] [iterations] [name filter…]
//   (mixes: paragraphs, headings, lists, tables, bold, links, book, book-without-headings|lists|tables|inline)
import { bundleModule, runInChromium, runInWebKit } from '../engines.mjs';

const journalArg = process.argv.find((arg) => arg.startsWith('--journal'));
const paragraphBreaksOnly = process.argv.includes('--paragraph-breaks');
const args = process.argv.slice(2).filter((arg) => arg !== journalArg && arg !== '--paragraph-breaks');

/**
 * What a page half reports for each way it measured.
 * @typedef {{ results: Record<string, { medianMs: number, differing?: number, firstTenthMs?: number, lastTenthMs?: number, restyleMs?: number }> }} Report
 */

/**
 * Runs `run` in both engines and prints one line a way.
 * @param {string} prelude
 * @param {string} run
 * @param {string} title
 */
async function bothEngines(prelude, run, title) {
  const webkit = /** @type {Report} */ (await runInWebKit(run, { prelude, timeoutSeconds: 1200 }));
  const chrome = /** @type {Report} */ (await runInChromium(run, { prelude }));
  console.log(title);
  console.log(`  ${''.padEnd(72)} ${'WebKitGTK'.padStart(10)} ${'Chromium'.padStart(10)}`);
  for (const name of Object.keys(webkit.results)) {
    const w = webkit.results[name];
    const c = chrome.results[name];
    const f = (/** @type {Report['results'][string] | undefined} */ x) => (x ? x.medianMs.toFixed(1).padStart(10) : '-'.padStart(10));
    const extra =
      w?.differing !== undefined
        ? `   moved blocks W/C ${w?.differing}/${c?.differing}   WebKitGTK first/last tenth ${w?.firstTenthMs}/${w?.lastTenthMs}`
        : w?.restyleMs !== undefined
          ? `   whole restyle W/C ${w.restyleMs.toFixed(0)}/${c?.restyleMs?.toFixed(0)} ms`
          : '';
    console.log(`  ${name.padEnd(72)} ${f(w)} ${f(c)}${extra}`);
  }
}

if (journalArg) {
  const mixes = journalArg.includes('=') ? journalArg.slice('--journal='.length).split(',') : ['paragraphs', 'headings', 'lists', 'tables', 'bold', 'links', 'book'];
  const [blocks = 20000, iterations = 15, ...only] = args;
  const prelude = await bundleModule('bench/experiments/journal_page.ts', '__brinmorJournal');
  const options = JSON.stringify({
    blocks: Number(blocks),
    mixes,
    iterations: Number(iterations),
    paragraphBreaksOnly,
    only: only.length ? only : undefined,
  });
  await bothEngines(
    prelude,
    `async () => globalThis.brinmorJournal(${options})`,
    `${blocks} blocks, page-break rules every 15 units, ${iterations} journal elements per way (median ms per element + read)`,
  );
} else {
  const [n = 10000, background = 600, iterations = 12, ...only] = args;
  const prelude = await bundleModule('bench/experiments/restyle_page.ts', '__brinmorRestyle');
  const options = JSON.stringify({
    paragraphs: Number(n),
    background: Number(background),
    iterations: Number(iterations),
    only: only.length ? only : undefined,
  });
  await bothEngines(
    prelude,
    `async () => globalThis.brinmorRestyle(${options})`,
    `${n} paragraphs, ${background} other margin rules, ${iterations} writes per way (median ms per write + read)`,
  );
}
