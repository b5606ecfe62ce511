// Agents' calls over standard input and output and over HTTP alike: calls
// sent together (two lines in one write; two requests in one write on one
// connection) run in the order sent, each seeing what the one before it
// changed, and offsets that fall inside a character never split it. One
// window serves both transports; the tests run in order on it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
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
 * @type {[name: string, together: (calls: Call[]) => Promise<Answer[]>][]}
 */
const transports = [
  ['stdio', (calls) => stdio.toolsTogether(calls)],
  ['HTTP', togetherOverHttp],
];

/**
 * One call over the transport, answered as {isError, text}.
 * @param {(calls: Call[]) => Promise<Answer[]>} together
 * @param {Call} call
 * @returns {Promise<Answer>}
 */
async function one(together, call) {
  const [answer] = await together([call]);
  assert.ok(answer);
  return answer;
}

/**
 * One call over the transport that must succeed: its answer as JSON.
 * @param {(calls: Call[]) => Promise<Answer[]>} together
 * @param {Call} call
 * @returns {Promise<any>}
 */
async function oneUsed(together, call) {
  const { isError, text } = await one(together, call);
  assert.equal(isError, false, `${call[0]} ${JSON.stringify(call[1])} failed: ${text}`);
  return JSON.parse(text);
}

/**
 * The answers to a pair of calls sent together.
 * @param {(calls: Call[]) => Promise<Answer[]>} together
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
  return JSON.parse(await stdio.toolText(name, args));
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

const SMILE = '\u{1F600}';

// Once a select whose end fell inside the emoji went unanswered for three
// minutes, and every call after it too; in plain text the insert over it
// left half the emoji in the document, which no answer or save could carry.
test('an offset inside a character moves to its edge, and every answer and save after it goes through', async () => {
  const textFile = join(home.root, 'smile.txt');
  writeFileSync(textFile, `a${SMILE}b`);
  const saved = join(home.root, 'smile.html');
  for (const [transport, together] of transports) {
    // [document kind, how it is loaded]
    /** @type {[string, Call][]} */
    const loads = [
      ['rich', ['replace_document', { html: `<p>a${SMILE}b</p>` }]],
      ['plain', ['open_document', { path: textFile, discard_changes: true }]],
    ];
    for (const [kind, load] of loads) {
      const label = `${transport}, ${kind}`;
      await oneUsed(together, load);
      assert.equal((await oneUsed(together, ['select', { start: 0, end: 2 }])).selection, `a${SMILE}`, label);
      assert.equal((await oneUsed(together, ['get_state', {}])).selection, `a${SMILE}`, label);
      await oneUsed(together, ['insert_content', { text: 'X' }]);
      assert.equal((await oneUsed(together, ['get_document', {}])).text.trim(), 'Xb', label);
      await oneUsed(together, ['select', { start: 1 }]);
      await oneUsed(together, ['insert_content', { text: SMILE }]);
      await oneUsed(together, ['select', { start: 2, end: 3 }]);
      await oneUsed(together, ['insert_content', { text: 'Y' }]);
      assert.equal((await oneUsed(together, ['get_document', {}])).text.trim(), 'XYb', label);
      await oneUsed(together, ['save_document', { path: saved, overwrite: true }]);
      assert.match(readFileSync(saved, 'utf8'), /XYb/, label);
    }
    await oneUsed(together, ['new_document', { discard_changes: true }]);
  }
});

/**
 * A repeatable stream of numbers in [0, 1) from `seed` (mulberry32).
 * @param {number} seed
 */
function randomNumbers(seed) {
  let state = seed;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const DOCUMENTS = [TWO_PARAGRAPHS, `<p>a${SMILE}b</p><p>c${SMILE}${SMILE}d</p>`, '<h1>Title</h1><ul><li>one</li><li>two</li></ul>'];
const TEXTS = ['Bye', 'X', SMILE, 'two\nlines'];

/**
 * A random call an agent might make; offsets run past the shorter documents' ends, so some calls fail.
 * @param {() => number} next
 * @returns {Call}
 */
function randomCall(next) {
  /** @type {<T>(list: readonly T[]) => T} */
  const pick = (list) => /** @type {any} */ (list[Math.floor(next() * list.length)]);
  const offset = () => Math.floor(next() * 16);
  switch (pick(['select', 'select', 'insert', 'insert', 'replace', 'format', 'document', 'state', 'history'])) {
    case 'select': {
      if (next() < 0.2) return ['select', { all: true }];
      const [start, end] = [offset(), offset()].sort((a, b) => a - b);
      return ['select', next() < 0.2 ? { start } : { start, end }];
    }
    case 'insert':
      return ['insert_content', next() < 0.3 ? { html: `<b>${pick(TEXTS)}</b>` } : { text: pick(TEXTS) }];
    case 'replace':
      return ['replace_document', { html: pick(DOCUMENTS) }];
    case 'format':
      return ['format', { action: pick(['bold', 'italic', 'underline']) }];
    case 'document':
      return ['get_document', {}];
    case 'state':
      return ['get_state', {}];
    default:
      return ['history', { action: pick(['undo', 'redo', 'list']) }];
  }
}

test('random pairs of calls sent together answer exactly as the same calls sent one by one', async () => {
  for (const seed of [1, 2, 3]) {
    const next = randomNumbers(seed);
    const start = DOCUMENTS[seed % DOCUMENTS.length] ?? TWO_PARAGRAPHS;
    /** @type {[Call, Call][]} */
    const pairs = Array.from({ length: 10 }, () => [randomCall(next), randomCall(next)]);
    for (const [transport, together] of transports) {
      const reset = async () => {
        await oneUsed(together, ['new_document', { discard_changes: true }]);
        await oneUsed(together, ['replace_document', { html: start }]);
      };
      await reset();
      /** @type {Answer[]} */
      const oneByOne = [];
      for (const calls of pairs) for (const call of calls) oneByOne.push(await one(together, call));
      await reset();
      /** @type {Answer[]} */
      const sentTogether = [];
      for (const calls of pairs) sentTogether.push(...(await pair(together, calls)));
      for (const [index, answer] of sentTogether.entries()) {
        const call = pairs[Math.floor(index / 2)]?.[index % 2];
        assert.deepEqual(answer, oneByOne[index], `seed ${seed}, ${transport}, call ${index}: ${JSON.stringify(call)}`);
      }
    }
  }
});
