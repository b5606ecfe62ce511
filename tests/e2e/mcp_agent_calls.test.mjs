// Agents pipeline their calls: two calls sent together run in the order sent,
// the second seeing what the first changed, over standard input and output
// (two lines in one write) and over HTTP (two requests in one write on one
// connection) alike. One window serves both transports; the tests run in
// order on it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { StdioClient, findWindow, freePort, httpPipeline, launch, makeHome, stopProgram } from './harness.mjs';

/** @type {ReturnType<typeof makeHome>} */
let home;
/** @type {ReturnType<typeof launch> | undefined} */
let app;
/** @type {StdioClient} */
let stdio;
let httpPort = 0;

/** @typedef {[name: string, args: Record<string, unknown>]} Call */
/** @typedef {{ isError: boolean, text: string }} Answer */

/**
 * Calls sent together over HTTP, answered as {isError, text} each.
 * @param {Call[]} calls
 * @returns {Promise<Answer[]>}
 */
async function togetherOverHttp(calls) {
  const bodies = await httpPipeline(httpPort, calls.map(([name, args], id) => ({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } })));
  return bodies.map((body) => {
    const { result } = JSON.parse(body);
    return { isError: result.isError === true, text: result.content[0].text };
  });
}

/**
 * The two transports, each sending a pair of calls together.
 * @type {[name: string, together: (calls: [Call, Call]) => Promise<Answer[]>][]}
 */
const transports = [
  ['stdio', (calls) => stdio.toolsTogether(calls)],
  ['HTTP', togetherOverHttp],
];

/**
 * The answers to a pair of calls sent together.
 * @param {(calls: [Call, Call]) => Promise<Answer[]>} together
 * @param {[Call, Call]} calls
 * @returns {Promise<[Answer, Answer]>}
 */
async function pair(together, calls) {
  const [first, second] = await together(calls);
  assert.ok(first && second);
  return [first, second];
}

/**
 * A call that must succeed: its answer as JSON.
 * @param {string} name
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<any>}
 */
async function use(name, args = {}) {
  const { isError, text } = await stdio.tool(name, args);
  assert.equal(isError, false, `${name} ${JSON.stringify(args)} failed: ${text}`);
  return JSON.parse(text);
}

before(async () => {
  home = makeHome();
  httpPort = await freePort();
  const started = launch(['--mcp'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(httpPort) } });
  app = started;
  stdio = new StdioClient(started.child);
  await findWindow(started.child.pid).catch((error) => {
    throw new Error(`${error.message}: ${started.stderr()}`);
  });
  await use('agent_control', { enabled: true });
});

after(async () => {
  if (app) await stopProgram(app);
  home.remove();
});

const TWO_PARAGRAPHS = '<p>Hello world</p><p>Second paragraph kept</p>';

// Once the insert often ran before the select, both answering success, and
// replaced the whole document the earlier select had taken in.
test('a select and an insert sent together replace the selected word only', async () => {
  for (const [transport, together] of transports) {
    for (let trial = 0; trial < 8; trial++) {
      await use('replace_document', { html: TWO_PARAGRAPHS });
      await use('select', { all: true });
      const [selected, inserted] = await pair(together, [['select', { start: 0, end: 5 }], ['insert_content', { text: 'Bye' }]]);
      assert.deepEqual([selected.isError, inserted.isError], [false, false], `${transport}: ${selected.text} / ${inserted.text}`);
      assert.equal(JSON.parse(selected.text).selection, 'Hello', transport);
      assert.equal((await use('get_document')).html, '<p>Bye world</p><p>Second paragraph kept</p>', `${transport}, trial ${trial}`);
    }
  }
});

test('a read sent together with a replace sees the new document', async () => {
  for (const [transport, together] of transports) {
    for (let trial = 0; trial < 8; trial++) {
      const html = `<p>${transport} document ${trial}</p>`;
      const [replaced, read] = await pair(together, [['replace_document', { html }], ['get_document', {}]]);
      assert.equal(replaced.isError, false, replaced.text);
      assert.equal(JSON.parse(read.text).html, html, `${transport}, trial ${trial}`);
    }
  }
});
