// The real program as the MCP server of the client that launched it with
// --mcp: one JSON-RPC message or batch per input line, one answer per line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { StdioClient, findWindow, freePort, launchInHome, portRefuses, repo, sortedJson, until, within } from './harness.mjs';

const guideText = readFileSync(join(repo, 'resources', 'AGENTS.md'), 'utf8');
const catalogue = JSON.parse(readFileSync(join(repo, 'resources', 'tools.json'), 'utf8'));
const instructions =
  'Brinmor Write tools edit the live word processor. Read guide and get_state first. Preserve unsaved work; ' +
  'inspect get_document after edits and save_document to an absolute HTML path.';

/** @typedef {unknown} Id a JSON-RPC id as the server echoes it */

const ok = (/** @type {Id} */ id, /** @type {unknown} */ result) => `{"id":${JSON.stringify(id)},"jsonrpc":"2.0","result":${sortedJson(result)}}`;
const fault = (/** @type {Id} */ id, /** @type {number} */ code, /** @type {string} */ message) => sortedJson({ error: { code, message }, id, jsonrpc: '2.0' });
const toolText = (/** @type {Id} */ id, /** @type {string} */ text, isError = false) =>
  ok(id, { content: [{ text, type: 'text' }], ...(isError ? { isError: true } : {}) });
const initialized = (/** @type {Id} */ id, /** @type {string} */ protocolVersion) =>
  ok(id, {
    capabilities: { tools: { listChanged: false } },
    instructions,
    protocolVersion,
    serverInfo: { name: 'brinmorwrite', title: 'Brinmor Write', version: '1.1.7' },
  });
const call = (/** @type {Id} */ id, /** @type {string} */ name, /** @type {unknown} */ args) => JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } });
const ping = (/** @type {Id} */ id) => JSON.stringify({ jsonrpc: '2.0', id, method: 'ping' });

/**
 * @param {Record<string, string>} [extraEnv]
 * @param {string[]} [args]
 */
async function start(extraEnv = {}, args = ['--mcp']) {
  const port = await freePort();
  return { ...launchInHome(args, { BRINMORWRITE_MCP_PORT: String(port), ...extraEnv }), port };
}

test('a whole stdio session answers each line exactly, stays silent where it must and ends with status 0', async () => {
  // GLib's debug logging and WebKit's helper processes must not reach the client's stream.
  const { home, port, app, stop } = await start({ G_MESSAGES_DEBUG: 'all' });
  try {
    const client = new StdioClient(app.child);
    await findWindow(app.child.pid);
    const latin1 = join(home.root, 'latin1.txt');
    writeFileSync(latin1, Buffer.from('caf\xe9\n', 'latin1'));
    const nested = (/** @type {number} */ depth) => '['.repeat(depth) + ']'.repeat(depth);

    /** @type {[sent: string, expected: string | null][]} */
    const rows = [
      [ping(7), ok(7, {})],
      ['{"id":"no-version","method":"ping"}', ok('no-version', {})],
      ['{"jsonrpc":"2.0","id":null,"method":"ping"}', ok(null, {})],
      ['{"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"}', '{"id":18446744073709551615,"jsonrpc":"2.0","result":{}}'],
      ['{"jsonrpc":"2.0","id":{"k":[1]},"method":"ping"}', ok({ k: [1] }, {})],
      ['{"jsonrpc":"2.0","id":"first","id":"last","method":"ping"}', ok('last', {})],
      [`${ping('crlf')}\r`, ok('crlf', {})],
      // Text comes back byte for byte, and an escaped line break never splits an answer.
      [ping('\u00e9\u20ac\u{1F600}'), ok('\u00e9\u20ac\u{1F600}', {})],
      [ping('line\nbreak\u0001\u2028'), ok('line\nbreak\u0001\u2028', {})],
      ['{"id":"i1","method":"initialize","params":{"protocolVersion":"2025-03-26"}}', initialized('i1', '2025-03-26')],
      ['{"id":"i2","method":"initialize","params":{"protocolVersion":"2024-11-05"}}', initialized('i2', '2024-11-05')],
      ['{"id":"i3","method":"initialize","params":{"protocolVersion":"2025-06-18"}}', initialized('i3', '2025-06-18')],
      ['{"id":"i4","method":"initialize","params":{"protocolVersion":"1999-01-01"}}', initialized('i4', '2025-11-25')],
      ['{"id":"i5","method":"initialize","params":{"protocolVersion":5}}', initialized('i5', '2025-11-25')],
      ['{"id":"i6","method":"initialize"}', initialized('i6', '2025-11-25')],
      ['{"id":"list","method":"tools/list"}', ok('list', { tools: catalogue })],
      ['{"id":"p","method":"prompts/list"}', ok('p', { prompts: [] })],
      ['{"id":"r","method":"resources/list"}', ok('r', { resources: [] })],
      ['{"jsonrpc":"2.0","id":11,"method":"nope"}', fault(11, -32601, 'Method not found: nope')],
      ['{"jsonrpc":"2.0","id":2,"method":"Ping"}', fault(2, -32601, 'Method not found: Ping')],
      // Batches keep element order; silence when nothing in them is answered.
      [`[${ping('b1')},{"jsonrpc":"2.0","method":"ping"},${ping('b2')}]`, `[${ok('b1', {})},${ok('b2', {})}]`],
      ['[]', null],
      ['[1]', `[${fault(null, -32600, 'Invalid request')}]`],
      ['[[]]', `[${fault(null, -32600, 'Invalid request')}]`],
      ['[{"method":"ping"},{"id":4,"result":{}}]', null],
      [nested(128), `[${fault(null, -32600, 'Invalid request')}]`],
      // Malformed messages.
      ['{"id":3}', fault(3, -32600, 'Invalid request')],
      ['{"id":5,"method":5}', fault(5, -32600, 'Invalid request')],
      ['42', fault(null, -32600, 'Invalid request')],
      ['{}', fault(null, -32600, 'Invalid request')],
      ['"x"', fault(null, -32600, 'Invalid request')],
      // Responses sent to the server, and notifications, are never answered.
      ['{"id":3,"result":1}', null],
      ['{"error":{}}', null],
      ['{"jsonrpc":"2.0","id":99,"error":{"code":1,"message":"x"}}', null],
      ['{"jsonrpc":"2.0","method":"notifications/initialized"}', null],
      ['{"jsonrpc":"2.0","method":"nope"}', null],
      // A notification is never executed, not even a tool that would start HTTP.
      ['{"jsonrpc":"2.0","method":"tools/call","params":{"name":"agent_control","arguments":{"enabled":true}}}', null],
      // Blank lines, Unicode white space included.
      [' \t', null],
      ['\u00a0\u3000 ', null],
      // Reader faults, with the position of the first one.
      ['{"jsonrpc":"2.0","id":9,"method":', fault(null, -32700, 'Parse error: EOF while parsing a value at line 1 column 34')],
      ['{"a":1} x', fault(null, -32700, 'Parse error: trailing characters at line 1 column 9')],
      [nested(129), fault(null, -32700, 'Parse error: recursion limit exceeded at line 1 column 129')],
      // tools/call faults that are protocol errors; the name is looked up first.
      [JSON.stringify({ id: 't1', method: 'tools/call', params: { name: 'nope', arguments: 5 } }), fault('t1', -32602, 'Unknown tool: nope')],
      [JSON.stringify({ id: 't2', method: 'tools/call', params: { name: 'guide', arguments: 5 } }), fault('t2', -32602, 'arguments must be an object')],
      [JSON.stringify({ id: 't3', method: 'tools/call', params: {} }), fault('t3', -32602, 'tools/call needs a name')],
      [JSON.stringify({ id: 't4', method: 'tools/call', params: [] }), fault('t4', -32602, 'tools/call needs a name')],
      [JSON.stringify({ id: 't5', method: 'tools/call' }), fault('t5', -32602, 'tools/call needs a name')],
      [JSON.stringify({ id: 't6', method: 'tools/call', params: { name: 5 } }), fault('t6', -32602, 'tools/call needs a name')],
      [JSON.stringify({ id: 't7', method: 'tools/call', params: { name: 'export_document' } }), fault('t7', -32602, 'Unknown tool: export_document')],
      // Native tools answer without the page; their failures are tool results.
      [JSON.stringify({ id: 'g', method: 'tools/call', params: { name: 'guide', arguments: null } }), toolText('g', guideText)],
      [call('a1', 'agent_control', { enabled: 'yes' }), toolText('a1', 'enabled must be boolean', true)],
      [call('a2', 'agent_control', {}), toolText('a2', 'enabled must be boolean', true)],
      [call('o1', 'open_document', {}), toolText('o1', 'path is required', true)],
      [call('o2', 'open_document', { path: 5 }), toolText('o2', 'path is required', true)],
      [call('o3', 'open_document', { path: 'x.html' }), toolText('o3', 'path must be an absolute path (got x.html)', true)],
      [call('o4', 'open_document', { path: '' }), toolText('o4', 'path must be an absolute path (got )', true)],
      [call('o5', 'open_document', { path: '/nonexistent/x.html' }),
        toolText('o5', 'Cannot read /nonexistent/x.html: No such file or directory (os error 2)', true)],
      [call('o6', 'open_document', { path: latin1 }), toolText('o6', `Cannot read ${latin1}: stream did not contain valid UTF-8`, true)],
      [call('s1', 'save_document', { path: 'rel.html' }), toolText('s1', 'path must be an absolute path (got rel.html)', true)],
      [call('s2', 'save_document', { path: join(home.root, 'x.md') }), toolText('s2', 'Use an .html or .htm output path', true)],
      [call('s3', 'save_document', { path: join(home.root, '.html') }), toolText('s3', 'Use an .html or .htm output path', true)],
      [call('s4', 'save_document', { path: join(home.root, 'a.') }), toolText('s4', 'Use an .html or .htm output path', true)],
      // Many answers at once never interleave within a line.
      ...Array.from({ length: 200 }, (_, i) => /** @type {[string, string]} */ ([ping(`many-${i}`), ok(`many-${i}`, {})])),
      // No line length limit.
      [JSON.stringify({ jsonrpc: '2.0', id: 'big', method: 'ping', params: { pad: 'x'.repeat(5 * 1024 * 1024) } }), ok('big', {})],
    ];

    app.child.stdin.write(rows.map(([line]) => `${line}\n`).join(''));
    assert.deepEqual(await client.request('ping'), { id: 1, jsonrpc: '2.0', result: {} });
    // Answers may come in any order; give the silent lines time to prove silent.
    const expected = [...rows.map(([, answer]) => answer).filter((answer) => answer !== null), ok(1, {})];
    await until(() => client.lines.length >= expected.length, 20000, 'every answer');
    await sleep(500);
    assert.deepEqual([...client.lines].sort(), expected.sort());

    // The catalogue as tools/list gives it, pinned independently of the resource file.
    const listLine = client.lines.find((line) => line.startsWith('{"id":"list"'));
    assert.ok(listLine, 'tools/list was answered');
    const listResult = listLine.slice('{"id":"list","jsonrpc":"2.0","result":'.length, -1);
    assert.equal(Buffer.byteLength(listResult), 5413);
    assert.equal(createHash('sha256').update(listResult).digest('hex'), '39bdd3c0bcf70e12f286e84a61e02d1f901e41092636e403730b4ae432642cee');

    assert.ok(await portRefuses(port), 'the agent_control notification must not have started HTTP');
    assert.match(app.stderr(), /\S/, 'the debug log goes to standard error');

    client.close();
    assert.equal(await within(15000, app.exited, 'the program to end'), 0);
  } finally {
    await stop();
  }
});

test('a ping is answered while a page tool waits for the page, and the tool then answers from the loaded page', async () => {
  const { app, stop } = await start();
  try {
    const client = new StdioClient(app.child);
    const waiting = client.request('tools/call', { name: 'get_state', arguments: {} }, 120000);
    const pong = await within(10000, client.request('ping'), 'the ping');
    assert.deepEqual(pong, { id: 2, jsonrpc: '2.0', result: {} });
    assert.equal(client.lines.length, 1, 'the page tool is still waiting');
    const answer = await waiting;
    assert.equal(answer.result.isError, undefined, answer.result.content[0].text);
    const state = JSON.parse(answer.result.content[0].text);
    assert.deepEqual(Object.keys(state), ['document', 'formatting', 'history', 'selection', 'state', 'zoom']);
    assert.deepEqual(state.history, { entries: ['New document'], index: 0 });
    assert.deepEqual(state.state, state.document);
    client.close();
    assert.equal(await within(15000, app.exited, 'the program to end'), 0);
  } finally {
    await stop();
  }
});

test('the end of input ends the program with status 0 without waiting for a tool in flight', async () => {
  const { app, stop } = await start();
  try {
    const client = new StdioClient(app.child);
    await findWindow(app.child.pid);
    client.sendLine(call('state', 'get_state', {}));
    assert.deepEqual(await client.request('ping'), { id: 1, jsonrpc: '2.0', result: {} });
    client.close();
    assert.equal(await within(15000, app.exited, 'the program to end'), 0);
    // The live page may answer the tool before the input ends; nothing else is written.
    assert.deepEqual(client.lines.filter((line) => !line.startsWith('{"id":"state",')), [ok(1, {})]);
  } finally {
    await stop();
  }
});

test('a line that is not UTF-8 ends the input: no answer, status 0, later lines unread', async () => {
  /** @type {[label: string, bad: Buffer][]} */
  const rows = [
    ['a lone byte 0xFF', Buffer.from([0xff])],
    ['a broken sequence inside a string', Buffer.concat([Buffer.from('{"id":2,"method":"ping","p":"'), Buffer.from([0xc3, 0x28]), Buffer.from('"}')])],
    ['an encoded surrogate', Buffer.concat([Buffer.from('"'), Buffer.from([0xed, 0xa0, 0x80]), Buffer.from('"')])],
    ['an overlong slash', Buffer.concat([Buffer.from('"'), Buffer.from([0xc0, 0xaf]), Buffer.from('"')])],
  ];
  for (const [label, bad] of rows) {
    const { app, stop } = await start();
    try {
      const client = new StdioClient(app.child);
      assert.deepEqual(await client.request('ping'), { id: 1, jsonrpc: '2.0', result: {} }, label);
      // Standard input stays open: only the bad line may end the program.
      app.child.stdin.write(Buffer.concat([bad, Buffer.from(`\n${ping(3)}\n`)]));
      assert.equal(await within(15000, app.exited, `the program to end after ${label}`), 0, label);
      assert.deepEqual(client.lines, [ok(1, {})], label);
    } finally {
      await stop();
    }
  }
});
