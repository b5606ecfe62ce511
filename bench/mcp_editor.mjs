// Benchmark: what an agent's calls on the live editor cost in the real
// program (WebKitGTK under Xvfb, MCP over standard input and output), from
// one run.
//
//   xvfb-run -a node bench/mcp_editor.mjs [--samples=N] [--launches=N] [sizes…]
//   (sizes default to 10 1000 10000; samples per case to 9, launches to 3)
//
// Documents are built through the tools themselves: replace_document with
// generated paragraphs of 12 to 61 words (bench/paragraphs.mjs). At each size a
// one-character insert_content is typed at the end of the first paragraph,
// where select put the caret, after two warm-up calls; get_document and
// replace_document of the same document are timed at 1,000 paragraphs and
// above. Start-up runs from spawning the program to the first answered
// get_state, each launch with a fresh private home.
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin).
import { performance } from 'node:perf_hooks';
import { paragraphs } from './paragraphs.mjs';
import { numberOption, sizesOr } from './bench_args.mjs';
import { StdioClient, freePort, launch, makeHome, stopProgram } from '../tests/e2e/harness.mjs';

const samples = numberOption('samples', 9);
const launches = numberOption('launches', 3);
const sizes = sizesOr([10, 1000, 10000]);
// Reading and replacing whole documents is timed from this size on.
const WHOLE_DOCUMENT_FROM = 1000;
const WARM_UP = 2;

/**
 * @param {number[]} values
 */
function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)] ?? NaN, max: sorted[sorted.length - 1] ?? NaN };
}

/**
 * One started program with its stdio client, on a private home.
 */
async function start() {
  const home = makeHome();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  const spawned = performance.now();
  const app = launch(['--mcp'], { env });
  const client = new StdioClient(app.child);
  const stop = async () => {
    await stopProgram(app);
    home.remove();
  };
  return { app, client, spawned, stop };
}

/**
 * Milliseconds of one tool call that must succeed, and the bytes of its answer's text.
 * @param {StdioClient} client
 * @param {string} name
 * @param {Record<string, unknown>} [toolArgs]
 */
async function timed(client, name, toolArgs = {}) {
  const begin = performance.now();
  const { isError, text } = await client.tool(name, toolArgs);
  const ms = performance.now() - begin;
  if (isError) throw new Error(`${name} failed: ${text}`);
  return { ms, bytes: Buffer.byteLength(text), answer: text };
}

/**
 * @param {StdioClient} client
 * @param {string} name
 * @param {Record<string, unknown>} toolArgs
 * @param {number} count
 */
async function repeated(client, name, toolArgs, count) {
  /** @type {number[]} */
  const taken = [];
  let bytes = 0;
  for (let i = 0; i < count; i += 1) {
    const call = await timed(client, name, toolArgs);
    taken.push(call.ms);
    bytes = call.bytes;
  }
  return { ...summary(taken), bytes };
}

/** Milliseconds from spawning the program to the answer of its first get_state. */
async function startUp() {
  const run = await start();
  try {
    await timed(run.client, 'get_state');
    return performance.now() - run.spawned;
  } finally {
    await run.stop();
  }
}

/** @typedef {{ median: number, max: number, bytes: number }} Figures */
/** @typedef {{ size: number, pages: number, insert: Figures, read?: Figures, replace?: Figures }} SizeFigures */

/**
 * @param {StdioClient} client
 * @param {(count: number) => string} paragraphs
 * @param {number} size
 * @returns {Promise<SizeFigures>}
 */
async function measureSize(client, paragraphs, size) {
  const html = paragraphs(size);
  const first = /<p>(.*?)<\/p>/.exec(html)?.[1] ?? '';
  const replaced = await timed(client, 'replace_document', { html });
  /** @type {SizeFigures} */
  const figures = { size, pages: JSON.parse(replaced.answer).document.pages, insert: { median: NaN, max: NaN, bytes: 0 } };
  if (size >= WHOLE_DOCUMENT_FROM) {
    // Replacing with the same text still rebuilds and lays out the whole body.
    figures.replace = await repeated(client, 'replace_document', { html }, Math.max(3, Math.floor(samples / 3)));
    figures.read = await repeated(client, 'get_document', {}, Math.max(3, Math.floor(samples / 3)));
  }
  await timed(client, 'select', { start: first.length });
  await repeated(client, 'insert_content', { text: 'x' }, WARM_UP);
  figures.insert = await repeated(client, 'insert_content', { text: 'x' }, samples);
  // The last answer's page count: the idle slices of the replacement are finished by now.
  figures.pages = JSON.parse((await timed(client, 'get_state')).answer).document.pages;
  return figures;
}

/** @type {SizeFigures[]} */
const results = [];
const run = await start();
try {
  await timed(run.client, 'get_state');
  for (const size of sizes) results.push(await measureSize(run.client, paragraphs, size));
} finally {
  await run.stop();
}
/** @type {number[]} */
const startUps = [];
for (let i = 0; i < launches; i += 1) startUps.push(await startUp());

const ms = (/** @type {number} */ value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;
const kb = (/** @type {number} */ bytes) => `${(bytes / 1024).toFixed(bytes < 10240 ? 1 : 0)} KB`;
const cell = (/** @type {Figures | undefined} */ f) => (f ? `${ms(f.median)} / ${ms(f.max)}` : '-');
/** @type {(...cells: string[]) => void} */
const row = (...cells) => console.log(`  ${cells[0]?.padStart(10)} ${cells[1]?.padStart(6)} ${cells.slice(2).map((c) => c.padStart(22)).join(' ')}`);

console.log(`MCP calls on the live editor (stdio; median / max of ${samples} one-character inserts after ${WARM_UP} warm-ups; one run)`);
row('paragraphs', 'pages', 'insert_content', 'get_document', 'replace_document');
for (const f of results) row(String(f.size), String(f.pages), cell(f.insert), cell(f.read), cell(f.replace));
console.log('  answer sizes');
for (const f of results) {
  const parts = [`insert_content ${kb(f.insert.bytes)}`];
  if (f.read) parts.push(`get_document ${kb(f.read.bytes)}`);
  console.log(`  ${String(f.size).padStart(10)}  ${parts.join(', ')}`);
}
const base = results.find((f) => f.size === 10);
if (base) {
  for (const f of results.filter((r) => r.size !== 10)) {
    console.log(`  insert_content ${f.size} : 10 paragraphs  ${(f.insert.median / base.insert.median).toFixed(2)}x (median), ${(f.insert.max / base.insert.max).toFixed(2)}x (max)`);
  }
}
const starting = summary(startUps);
console.log(`Start-up to the first answered get_state: median ${ms(starting.median)}, max ${ms(starting.max)} of ${launches} launches`);
