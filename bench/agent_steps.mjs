// An agent's editing steps on the live editor in the real program (WebKitGTK
// under Xvfb, MCP on standard input and output), each figure the round trip
// the agent sees, with the memory of the program and its helpers.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/agent_steps.mjs [sizes…]
//   (sizes default to 10 10000)
//
// One program takes every size in turn. At each size: replace_document with
// the benches' paragraphs (bench/paragraphs.mjs), memory once it is placed,
// 20 one-character insert_content at the end of the first paragraph (two of
// them warm-ups), 5 undos of one of them each followed by its redo, and 3
// page-size changes letter ↔ a4, then memory again. Every answer carries the
// page count, so each call includes the placement it needs.
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin).
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';
import { sizesOr } from './bench_args.mjs';
import { paragraphs } from './paragraphs.mjs';
import { familyRss } from './family_memory.mjs';
import { StdioClient, freePort, launch, makeHome, stopProgram } from '../tests/e2e/harness.mjs';
import { median } from './median.mjs';

const EDITS = 20;
const WARM_UP = 2;
const UNDOS = 5;
const PAGE_SIZE_CHANGES = 3;
// Lets the web process hand back what the step just used before memory is read.
const SETTLE_MS = 1000;

/**
 * Milliseconds of one tool call that must succeed, and its answer's text.
 * @param {StdioClient} client
 * @param {string} name
 * @param {Record<string, unknown>} [toolArgs]
 */
async function timed(client, name, toolArgs = {}) {
  const begin = performance.now();
  const { isError, text } = await client.tool(name, toolArgs);
  const ms = performance.now() - begin;
  if (isError) throw new Error(`${name} failed: ${text}`);
  return { ms, answer: text };
}

/**
 * @typedef {{
 *   size: number, pages: number, replaceMs: number, insertMs: number, insertMaxMs: number,
 *   undoMs: number, redoMs: number, pageSizeMs: number, pageSizeMaxMs: number,
 *   loadedBytes: number, afterBytes: number,
 * }} StepFigures
 */

/**
 * @param {StdioClient} client
 * @param {number} pid
 * @param {string} html
 * @param {number} size
 * @returns {Promise<StepFigures>}
 */
async function measureSize(client, pid, html, size) {
  const first = /<p>(.*?)<\/p>/.exec(html)?.[1] ?? '';
  const replaced = await timed(client, 'replace_document', { html });
  await sleep(SETTLE_MS);
  const loadedBytes = familyRss(pid);

  await timed(client, 'select', { start: first.length });
  /** @type {number[]} */
  const inserts = [];
  for (let i = 0; i < EDITS; i += 1) {
    const { ms } = await timed(client, 'insert_content', { text: 'x' });
    if (i >= WARM_UP) inserts.push(ms);
  }
  /** @type {number[]} */
  const undos = [];
  /** @type {number[]} */
  const redos = [];
  const historyIndex = (/** @type {string} */ answer) => Number(JSON.parse(answer).history.index);
  for (let i = 0; i < UNDOS; i += 1) {
    const undo = await timed(client, 'history', { action: 'undo' });
    const redo = await timed(client, 'history', { action: 'redo' });
    if (historyIndex(redo.answer) !== historyIndex(undo.answer) + 1) throw new Error('undo and redo did not step through the history');
    undos.push(undo.ms);
    redos.push(redo.ms);
  }
  const startSize = JSON.parse(replaced.answer).document.setup.size;
  const other = startSize === 'letter' ? 'a4' : 'letter';
  /** @type {number[]} */
  const pageSizes = [];
  for (let i = 0; i < PAGE_SIZE_CHANGES; i += 1) {
    pageSizes.push((await timed(client, 'page_setup', { size: i % 2 ? startSize : other })).ms);
  }
  await sleep(SETTLE_MS);
  const afterBytes = familyRss(pid);
  // Back to the size it had, so the next document starts as this one did.
  await timed(client, 'page_setup', { size: startSize });
  return {
    size,
    pages: JSON.parse(replaced.answer).document.pages,
    replaceMs: replaced.ms,
    insertMs: median(inserts),
    insertMaxMs: Math.max(...inserts),
    undoMs: median(undos),
    redoMs: median(redos),
    pageSizeMs: median(pageSizes),
    pageSizeMaxMs: Math.max(...pageSizes),
    loadedBytes,
    afterBytes,
  };
}

/**
 * Runs the steps at each size in one fresh program, sizes in the given order.
 * @param {number[]} sizes
 * @returns {Promise<StepFigures[]>}
 */
export async function measureAgentSteps(sizes) {
  const home = makeHome();
  const app = launch(['--mcp'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  const client = new StdioClient(app.child);
  try {
    await timed(client, 'get_state');
    /** @type {StepFigures[]} */
    const results = [];
    for (const size of sizes) results.push(await measureSize(client, app.child.pid ?? 0, paragraphs(size), size));
    return results;
  } finally {
    await stopProgram(app);
    home.remove();
  }
}

async function main() {
  const ms = (/** @type {number} */ value) => `${value.toFixed(value < 10 ? 2 : 0)} ms`;
  const mb = (/** @type {number} */ bytes) => `${(bytes / 1048576).toFixed(0)} MB`;
  console.log(
    `Agent steps on the live editor (stdio; medians; ${EDITS - WARM_UP} inserts after ${WARM_UP} warm-ups, ` +
      `${UNDOS} undos and redos, ${PAGE_SIZE_CHANGES} page-size changes; memory of the program and its helpers)`,
  );
  const head = ['paragraphs', 'pages', 'replace', 'insert', 'undo', 'redo', 'page size', 'memory loaded', 'memory after'];
  console.log(head.map((h) => h.padStart(13)).join(' '));
  for (const f of await measureAgentSteps(sizesOr([10, 10000]))) {
    const cells = [String(f.size), String(f.pages), ms(f.replaceMs), ms(f.insertMs), ms(f.undoMs), ms(f.redoMs),
      ms(f.pageSizeMs), mb(f.loadedBytes), mb(f.afterBytes)];
    console.log(cells.map((c) => c.padStart(13)).join(' '));
  }
}

// Run alone it prints its own figures; bench/table.mjs imports the measures.
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();
