// The long-document table from one command: every figure of the editor on
// long documents in WebKitGTK, each beside the engine's or a peer's figure
// for the same work with their ratio, and the goal it is held to. Each figure
// is the median of --rounds rounds (default 3); a round runs every
// measurement once, each in a fresh window or program.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/table.mjs [--rounds=N] [--idle-seconds=N]
//
// What each row measures, and the scripts that measure it (each runnable alone):
// - full pagination (pagination_page.ts, the page's own paginator in the real
//   window) beside the bare engine laying out the same flow (bare_layout_page.ts);
// - typing (typing_page.ts) at 10, 1,000 and 10,000 paragraphs, near the top and at
//   the end of the document, beside 10;
// - typing as a person (person_typing.mjs): real keys at 8 and 15 a second into
//   the real program, timed to the screen, in HTML and Word files of 5,000 and
//   10,000 paragraphs, at page 1 and at the end, settled and right after opening;
// - the same in plain texts of 1, 4 and 8 MB (plain_typing.mjs), at the end
//   and on the third line;
// - a Word file from the launch to its first page painted with text
//   (first_paint.mjs) beside the import alone in the page (docx_open_page.ts);
// - an agent's replace_document, one-character insert_content, undo, redo and
//   page-size change over MCP, and the memory after them (agent_steps.mjs);
//   replace_document beside the bare engine parsing and laying out the same HTML;
// - start-up to the first painted page beside a bare WebKitGTK window, and
//   idle CPU beside the bare window (idle_cpu.mjs);
// - core calls per pass and per keystroke, from the pagination and typing runs.
// Progress goes to standard error; the table to standard output.
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin): brinmorwrite,
// brinmor-webkit-bench and brinmor-bare-webview.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { measureAgentSteps } from './agent_steps.mjs';
import { median } from './median.mjs';
import { numberOption } from './bench_args.mjs';
import { buildDir, bundleModule, runInWebKit } from './engines.mjs';
import { launchToPaint } from './first_paint.mjs';
import { personTyping } from './person_typing.mjs';
import { plainTyping } from './plain_typing.mjs';
import { measureBare, measureProgram } from './idle_cpu.mjs';
import { writeWordDocument } from './word_document.mjs';

const rounds = numberOption('rounds', 3);
const idleSeconds = numberOption('idle-seconds', 10);
if (!Number.isInteger(rounds) || rounds < 1 || !(idleSeconds > 0)) {
  console.error('bench/table.mjs: --rounds takes a whole number from 1, --idle-seconds a positive number');
  process.exit(2);
}
const PAGINATION_SIZES = [1000, 10000];
const TYPING_SIZES = [10, 1000, 10000];
const TYPING_SAMPLES = 7;
const DOCX_SIZES = [500, 5000];
const PERSON_SIZES = [5000, 10000];
const PLAIN_MB = [1, 4, 8];
const AGENT_SIZES = [10, 10000];
const TIMEOUT_SECONDS = 1800;
const bareWindow = join(buildDir(), 'bin', 'brinmor-bare-webview');

const preludes = {
  pagination: await bundleModule('bench/pagination_page.ts', '__brinmorPaginationBench'),
  bare: await bundleModule('bench/bare_layout_page.ts', '__brinmorBareLayout'),
  typing: await bundleModule('bench/typing_page.ts', '__brinmorTypingBench'),
  docx: await bundleModule('bench/docx_open_page.ts', '__brinmorDocxOpenBench'),
};

/** Every figure of every round, by name. @type {Map<string, number[]>} */
const figures = new Map();
/** @param {string} name @param {number} value */
const record = (name, value) => figures.set(name, [...(figures.get(name) ?? []), value]);
/** The median over the rounds, NaN when no round gave the figure. @param {string} name */
const figure = (name) => median(figures.get(name) ?? []);
/** Why a measurement gave no figure, by measurement. @type {Map<string, string>} */
const failures = new Map();

/** @param {string} what @param {() => Promise<void>} measure */
async function step(what, measure) {
  const began = Date.now();
  process.stderr.write(`  ${what}…`);
  try {
    await measure();
    process.stderr.write(` ${((Date.now() - began) / 1000).toFixed(0)} s\n`);
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    failures.set(what, message.split('\n')[0] ?? message);
    process.stderr.write(` failed: ${message}\n`);
  }
}

/** @typedef {import('./pagination_page').BenchReport} PaginationReport */
/** @typedef {import('./typing_page').TypingReport} TypingReport */
/** @typedef {import('./bare_layout_page').BareLayout} BareLayout */
/** @typedef {Awaited<ReturnType<typeof globalThis.brinmorDocxOpenBench>>} DocxImport */

/** @param {number} size */
async function pagination(size) {
  // The page's own paginator is measured; its debug global is set during start-up.
  const run = `async () => {
    for (let waited = 0; !window.__brinmorwrite?.editor?.paginator && waited < 5000; waited += 50) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (!window.__brinmorwrite?.editor?.paginator) throw new Error('the page offers no paginator');
    return globalThis.brinmorPaginationBench({ sizes: [${size}] });
  }`;
  const report = /** @type {PaginationReport} */ (await runInWebKit(run, { prelude: preludes.pagination, timeoutSeconds: TIMEOUT_SECONDS }));
  const results = report.results[String(size)];
  if (!results?.full || !results.fullAgain) throw new Error('the report lacks its figures');
  record(`pass.${size}.cold`, results.full.ms);
  record(`pass.${size}.cold.calls`, results.full.calls);
  record(`pass.${size}.again`, results.fullAgain.ms);
  record(`pass.${size}.again.calls`, results.fullAgain.calls);
  record(`pass.${size}.pages`, results.full.pages);
  if (results.pageSizeRewrap && results.pageSizePlace) {
    record(`pageSize.${size}.rewrap`, results.pageSizeRewrap.ms);
    record(`pageSize.${size}.place`, results.pageSizePlace.ms);
  }
}

/** @param {number} size */
async function bareLayout(size) {
  const run = `() => globalThis.brinmorBareLayout(${size})`;
  const bare = /** @type {BareLayout} */ (await runInWebKit(run, { prelude: preludes.bare, timeoutSeconds: TIMEOUT_SECONDS }));
  record(`bare.${size}.layout`, bare.layoutMs);
  record(`bare.${size}.load`, bare.parseMs + bare.layoutMs);
  record(`bare.${size}.rewrap`, bare.rewrapMs);
}

/** @param {number} size */
async function typing(size) {
  const run = `() => globalThis.brinmorTypingBench({ sizes: [${size}], samples: ${TYPING_SAMPLES} })`;
  const report = /** @type {TypingReport} */ (await runInWebKit(run, { prelude: preludes.typing, timeoutSeconds: TIMEOUT_SECONDS }));
  const results = report.results[String(size)];
  if (!results) throw new Error('the report lacks its figures');
  record(`keep.${size}`, results.keep.median);
  record(`keep.${size}.calls`, results.keep.calls);
  record(`wrap.${size}`, results.wrap.median);
  record(`wrap.${size}.max`, results.wrap.max);
  record(`wrap.${size}.calls`, results.wrap.calls);
  record(`end.${size}`, results.end.median);
}

/** @param {number} size @param {string} path */
async function docxOpen(size, path) {
  const base64 = readFileSync(path).toString('base64');
  const run = `() => globalThis.brinmorDocxOpenBench(${JSON.stringify(base64)})`;
  const imported = /** @type {DocxImport} */ (await runInWebKit(run, { prelude: preludes.docx, timeoutSeconds: TIMEOUT_SECONDS }));
  record(`docx.${size}.import`, imported.ms);
  record(`docx.${size}.open`, await launchToPaint(['--new-window', path], { text: true }));
}

async function agentSteps() {
  for (const f of await measureAgentSteps(AGENT_SIZES)) {
    record(`replace.${f.size}`, f.replaceMs);
    record(`insert.${f.size}`, f.insertMs);
    record(`undo.${f.size}`, f.undoMs);
    record(`redo.${f.size}`, f.redoMs);
    record(`pageSize.${f.size}`, f.pageSizeMs);
    record(`memory.${f.size}.loaded`, f.loadedBytes);
    record(`memory.${f.size}.after`, f.afterBytes);
  }
}

const folder = mkdtempSync(join(tmpdir(), 'brinmor-table-bench-'));
try {
  const docxFiles = DOCX_SIZES.map((size) => /** @type {const} */ ([size, writeWordDocument(folder, size)]));
  for (let round = 1; round <= rounds; round += 1) {
    process.stderr.write(`round ${round} of ${rounds}\n`);
    for (const size of PAGINATION_SIZES) {
      await step(`pagination, ${size} paragraphs`, () => pagination(size));
      await step(`bare layout, ${size} paragraphs`, () => bareLayout(size));
    }
    for (const size of TYPING_SIZES) await step(`typing, ${size} paragraphs`, () => typing(size));
    for (const [size, path] of docxFiles) await step(`Word file, ${size} paragraphs`, () => docxOpen(size, path));
    for (const size of PERSON_SIZES) {
      await step(`typing as a person, ${size} paragraphs`, async () => {
        for await (const c of personTyping({ sizes: [size], programs: [join(buildDir(), 'bin', 'brinmorwrite')], folder })) {
          const key = `person.${c.size}.${c.format}.${c.when}.${c.place}.${c.rate}`;
          record(`${key}.last`, c.figures.lastLetter);
          record(`${key}.held`, c.figures.held);
        }
      });
    }
    await step(`typing as a person in plain texts of ${PLAIN_MB.join(', ')} MB`, async () => {
      for await (const c of plainTyping({ sizes: PLAIN_MB, programs: [join(buildDir(), 'bin', 'brinmorwrite')], folder })) {
        record(`plain.${c.size}.${c.place}.first`, c.figures.first);
        record(`plain.${c.size}.${c.place}.last`, c.figures.last);
      }
    });
    await step('agent steps', agentSteps);
    await step('start-up', async () => {
      record('startup', await launchToPaint(['--new-window']));
      record('startup.bare', await launchToPaint(['--caret'], { program: bareWindow }));
    });
    await step(`idle CPU, ${idleSeconds} s each`, async () => {
      record('idle', (await measureProgram(idleSeconds, { caret: false })).idle.percent);
      record('idle.bare', (await measureBare([], idleSeconds)).percent);
    });
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}

const ms = (/** @type {number} */ value) =>
  Number.isNaN(value) ? '-' : value >= 1000 ? `${(value / 1000).toFixed(2)} s` : `${value.toFixed(value < 10 ? 1 : 0)} ms`;
const mb = (/** @type {number} */ bytes) => (Number.isNaN(bytes) ? '-' : `${(bytes / 1048576).toFixed(0)} MB`);
const pct = (/** @type {number} */ value) => (Number.isNaN(value) ? '-' : `${value.toFixed(2)} %`);
const count = (/** @type {number} */ value) => (Number.isNaN(value) ? '-' : String(Math.round(value)));
const ratio = (/** @type {number} */ ours, /** @type {number} */ theirs) =>
  Number.isFinite(ours / theirs) && theirs > 0 ? `${(ours / theirs).toFixed(ours / theirs < 10 ? 2 : 1)}x` : '-';
const thousands = (/** @type {number} */ n) => n.toLocaleString('en-US');

/** @type {[work: string, ours: string, peer: string, ratio: string, goal: string][]} */
const rows = [];
/** @param {string} work @param {string} ours @param {string} [peer] @param {string} [times] @param {string} [goal] */
const row = (work, ours, peer = '', times = '', goal = '') => rows.push([work, ours, peer, times, goal]);

for (const size of PAGINATION_SIZES) {
  const pages = figure(`pass.${size}.pages`);
  const layout = figure(`bare.${size}.layout`);
  const big = size === 10000;
  // Both sides lay out the same freshly parsed flow; ours places it on pages too.
  row(`layout and full pagination, ${thousands(size)} ¶ (${count(pages)} pages), cold`, ms(figure(`pass.${size}.cold`)),
    `bare layout ${ms(layout)}`, ratio(figure(`pass.${size}.cold`), layout), big ? '≤ 1 s, ≤ 2.5x bare layout' : '');
  row(`  same, remembered core answers`, ms(figure(`pass.${size}.again`)),
    `bare layout ${ms(layout)}`, ratio(figure(`pass.${size}.again`), layout), big ? '≤ 0.8 s' : '');
}
for (const size of PAGINATION_SIZES) {
  const rewrap = figure(`pageSize.${size}.rewrap`);
  const bare = figure(`bare.${size}.rewrap`);
  row(`page size a4 → letter in the page, ${thousands(size)} ¶: old rules dropped, flow re-wrapped`, ms(rewrap),
    `bare re-wrap ${ms(bare)}`, ratio(rewrap, bare));
  row(`  then every unit placed again, its rules written`, ms(figure(`pageSize.${size}.place`)));
}
for (const [key, name, goal] of /** @type {const} */ ([
  ['keep', 'keystroke that keeps the line height', '≤ 16 ms'],
  ['wrap', 'keystroke that adds a line', '≤ 50 ms, max ≤ 100 ms'],
  ['end', 'keystroke at the end of the document', '≤ 16 ms'],
])) {
  for (const size of TYPING_SIZES) {
    const ours = figure(`${key}.${size}`);
    const base = figure(`${key}.10`);
    const max = key === 'wrap' ? ` (max ${ms(figure(`wrap.${size}.max`))})` : '';
    row(`${name}, ${thousands(size)} ¶`, `${ms(ours)}${max}`, size === 10 ? '' : `10 ¶: ${ms(base)}`,
      size === 10 ? '' : ratio(ours, base), size === 10000 ? goal : '');
  }
}
for (const size of PERSON_SIZES) {
  for (const format of ['html', 'docx']) {
    for (const when of ['settled', 'opening']) {
      for (const place of ['page 1', 'end']) {
        const key = `person.${size}.${format}.${when}.${place}`;
        const what = `typing as a person, ${thousands(size)}-¶ ${format === 'docx' ? 'Word' : 'HTML'}, ${place}, ${when}`;
        row(`${what}: 8 keys/s, last letter after the last key`, ms(figure(`${key}.8.last`)), '', '', '≤ 150 ms');
        row(`  same, 15 keys/s, longest frame held`, ms(figure(`${key}.15.held`)), '', '', '≤ 100 ms');
      }
    }
  }
}
for (const size of PLAIN_MB) {
  for (const place of ['end', 'line 3']) {
    const key = `plain.${size}.${place}`;
    row(`typing as a person, ${size}-MB plain text, ${place}: 8 keys/s, first letter from its key`, ms(figure(`${key}.first`)),
      '', '', place === 'end' ? '≤ 150 ms' : '');
    row(`  same, last letter after the last key`, ms(figure(`${key}.last`)), '', '', place === 'end' ? '≤ 150 ms' : '');
  }
}
for (const size of DOCX_SIZES) {
  const open = figure(`docx.${size}.open`);
  const imported = figure(`docx.${size}.import`);
  row(`open a ${thousands(size)}-¶ Word file, launch → first page painted`, ms(open), `import alone ${ms(imported)}`,
    ratio(open, imported), size === 5000 ? '≤ 1.5 s' : '');
}
for (const size of AGENT_SIZES) {
  const ours = figure(`replace.${size}`);
  const load = figure(`bare.${size}.load`);
  const big = size === 10000;
  row(`agent replace_document, ${thousands(size)} ¶`, ms(ours), big ? `bare load of the HTML ${ms(load)}` : '',
    big ? ratio(ours, load) : '', big ? '≤ 2 s' : '');
}
for (const [key, name, goal] of /** @type {const} */ ([
  ['insert', 'agent insert_content of one character', '≤ 1.5x 10 ¶'],
  ['undo', 'undo of a one-character step', '≤ 100 ms'],
  ['redo', 'redo of a one-character step', '≤ 100 ms'],
  ['pageSize', 'page size letter ↔ a4', '≤ 1 s'],
])) {
  for (const size of AGENT_SIZES) {
    const ours = figure(`${key}.${size}`);
    const base = figure(`${key}.10`);
    const big = size === 10000;
    row(`${name}, ${thousands(size)} ¶`, ms(ours), big ? `10 ¶: ${ms(base)}` : '', big ? ratio(ours, base) : '', big ? goal : '');
  }
}
const loaded = figure('memory.10000.loaded');
const after = figure('memory.10000.after');
row('memory at 10,000 ¶ after load', mb(loaded));
row('  after 20 edits, 5 undos (redone) and 3 page-size changes', mb(after), `after load ${mb(loaded)}`,
  ratio(after, loaded), '≤ 1.2x after load');
const startup = figure('startup');
const startupBare = figure('startup.bare');
row('start-up: launch → first painted page', ms(startup), `bare window ${ms(startupBare)}`, ratio(startup, startupBare), '≤ 1.5x bare window');
row(`idle CPU, nothing happening (median of ${idleSeconds} s stretches)`, pct(figure('idle')), `bare window ${pct(figure('idle.bare'))}`, '', '≤ 0.3 %');
for (const size of PAGINATION_SIZES) {
  row(`core calls per full pass, ${thousands(size)} ¶, cold / remembered`,
    `${count(figure(`pass.${size}.cold.calls`))} / ${count(figure(`pass.${size}.again.calls`))}`, '', '', size === 10000 ? '≤ 50 cold' : '');
}
for (const size of TYPING_SIZES) {
  row(`core calls per keystroke, ${thousands(size)} ¶, keeps / adds a line`,
    `${count(figure(`keep.${size}.calls`))} / ${count(figure(`wrap.${size}.calls`))}`);
}

const widths = [0, 1, 2, 3].map((i) => Math.max(...rows.map((r) => r[i]?.length ?? 0), ['work', 'ours', 'engine or peer', 'ratio'][i]?.length ?? 0));
/** @param {string[]} cells */
const line = (cells) => console.log(cells.map((c, i) => (i === 1 || i === 3 ? c.padStart(widths[i] ?? 0) : c.padEnd(widths[i] ?? 0))).join('  ').trimEnd());
console.log(`Long documents in WebKitGTK (${machineNote()}): median of ${rounds} round${rounds === 1 ? '' : 's'}`);
line(['work', 'ours', 'engine or peer', 'ratio', 'goal']);
for (const r of rows) line(r);
for (const [what, why] of failures) console.log(`no figure for ${what}: ${why}`);
if (failures.size) process.exitCode = 1;

/** The machine the figures come from. */
function machineNote() {
  const cores = readFileSync('/proc/cpuinfo', 'utf8').match(/^processor\s*:/gm)?.length ?? 0;
  const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  return `${cores} cores, load average ${load} at the end`;
}
