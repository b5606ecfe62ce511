// The loopback HTTP transport of the real program: one JSON-RPC message or
// batch per POST, its refusals, its limits and its switch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { StdioClient, findWindow, freePort, httpPost, launchInHome, portRefuses, rawHttp, stopProgram, until, within } from './harness.mjs';

/** @typedef {import('./harness.mjs').RawRequest} RawRequest */
/** @typedef {[name: string, value: string]} Header */

const PING = '{"jsonrpc":"2.0","id":1,"method":"ping"}';
const PONG = '{"id":1,"jsonrpc":"2.0","result":{}}';
const MiB16 = 16 * 1024 * 1024;
const PLAIN = 'text/plain; charset=UTF-8';
const ENDPOINT = "Brinmor Write's MCP endpoint is /mcp";

/**
 * @param {string[]} args
 * @param {number} port
 */
async function start(args, port) {
  return launchInHome(args, { BRINMORWRITE_MCP_PORT: String(port) });
}

/**
 * Waits until the transport answers a ping.
 * @param {number} port
 */
async function ready(port) {
  await until(async () => (await portRefuses(port)) === false, 20000, `HTTP on port ${port}`);
}

/**
 * Local addresses listening on `port`, from the kernel's socket tables.
 * @param {number} port
 */
function listeners(port) {
  /** @type {string[]} */
  const found = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    for (const line of readFileSync(table, 'utf8').split('\n').slice(1)) {
      const [, local, , state] = line.trim().split(/\s+/);
      if (!local || state !== '0A') continue;
      const [address, hexPort] = local.split(':');
      if (address && hexPort && parseInt(hexPort, 16) === port) found.push(address);
    }
  }
  return found;
}

/**
 * @param {number} port
 * @returns {Promise<string | undefined>} 'connected', or the error's code
 */
function connectIpv6(port) {
  return new Promise((done) => {
    const socket = connect({ port, host: '::1' });
    socket.on('connect', () => {
      socket.destroy();
      done('connected');
    });
    socket.on('error', (/** @type {NodeJS.ErrnoException} */ error) => done(error.code));
  });
}

test('requests are refused by Host, Origin, path and method in that order, with exact statuses and texts', async () => {
  const port = await freePort();
  const { stop } = await start(['--new-window', `--mcp-http=${port}`], await freePort());
  try {
    await ready(port);
    /** @type {Header} */
    const host = ['Host', `127.0.0.1:${port}`];
    /** @type {(body: string) => Header} */
    const length = (body) => ['Content-Length', String(Buffer.byteLength(body))];
    /** @type {(headers: Header[], body?: string, target?: string) => RawRequest} */
    const post = (headers, body = PING, target = '/mcp') => ({ method: 'POST', target, headers: [...headers, length(body)], body });
    /** @type {(method: string, target: string, headers?: Header[]) => RawRequest} */
    const bare = (method, target, headers = [host]) => ({ method, target, headers });
    const parseError = (/** @type {string} */ message) => `{"error":{"code":-32700,"message":"Parse error: ${message}"},"id":null,"jsonrpc":"2.0"}`;

    /** @type {[label: string, request: RawRequest, status: number, body: string | RegExp, type: string | null][]} */
    const rows = [
      ['ping', post([host]), 200, PONG, 'application/json'],
      ['Host by name', post([['Host', `localhost:${port}`]]), 200, PONG, 'application/json'],
      ['Host header name in any case', post([['hOST', `127.0.0.1:${port}`]]), 200, PONG, 'application/json'],
      ['Host in capitals', post([['Host', `LOCALHOST:${port}`]]), 403, 'Forbidden host', PLAIN],
      ['Host without port', post([['Host', '127.0.0.1']]), 403, 'Forbidden host', PLAIN],
      ['Host of the IPv6 loopback', post([['Host', `[::1]:${port}`]]), 403, 'Forbidden host', PLAIN],
      ['Host with another port', post([['Host', `localhost:${port + 1}`]]), 403, 'Forbidden host', PLAIN],
      ['Host empty', post([['Host', '']]), 403, 'Forbidden host', PLAIN],
      ['no Host', post([]), 403, 'Forbidden host', PLAIN],
      ['first Host counts (good first)', post([host, ['Host', 'evil.example']]), 200, PONG, 'application/json'],
      ['first Host counts (bad first)', post([['Host', 'evil.example'], host]), 403, 'Forbidden host', PLAIN],
      ['Origin by name', post([host, ['Origin', `http://localhost:${port}`]]), 200, PONG, 'application/json'],
      ['Origin by address', post([host, ['Origin', `http://127.0.0.1:${port}`]]), 200, PONG, 'application/json'],
      ['Origin null', post([host, ['Origin', 'null']]), 403, 'Forbidden origin', PLAIN],
      ['Origin over https', post([host, ['Origin', `https://127.0.0.1:${port}`]]), 403, 'Forbidden origin', PLAIN],
      ['Origin with another port', post([host, ['Origin', `http://127.0.0.1:${port + 1}`]]), 403, 'Forbidden origin', PLAIN],
      ['Origin elsewhere', post([host, ['Origin', 'http://evil.example']]), 403, 'Forbidden origin', PLAIN],
      ['Origin header name in any case', post([host, ['oRiGiN', 'null']]), 403, 'Forbidden origin', PLAIN],
      ['first Origin counts (good first)', post([host, ['Origin', `http://127.0.0.1:${port}`], ['Origin', 'http://evil.example']]), 200, PONG, 'application/json'],
      ['first Origin counts (bad first)', post([host, ['Origin', 'http://evil.example'], ['Origin', `http://127.0.0.1:${port}`]]), 403, 'Forbidden origin', PLAIN],
      ['Host before Origin', post([['Host', 'evil.example'], ['Origin', 'null']]), 403, 'Forbidden host', PLAIN],
      ['query string', post([host], PING, '/mcp?session=x'), 200, PONG, 'application/json'],
      ['root path', post([host], PING, '/'), 200, PONG, 'application/json'],
      ['root path with query', post([host], PING, '/?a=b'), 200, PONG, 'application/json'],
      ['trailing slash', post([host], PING, '/mcp/'), 404, ENDPOINT, PLAIN],
      ['path in capitals', post([host], PING, '/MCP'), 404, ENDPOINT, PLAIN],
      ['escaped path', post([host], PING, '/%6Dcp'), 404, ENDPOINT, PLAIN],
      ['other path', post([host], PING, '/other'), 404, ENDPOINT, PLAIN],
      ['GET', bare('GET', '/mcp'), 405, 'POST JSON-RPC messages to /mcp', PLAIN],
      ['OPTIONS', bare('OPTIONS', '/mcp'), 405, 'POST JSON-RPC messages to /mcp', PLAIN],
      ['DELETE', bare('DELETE', '/mcp'), 405, 'POST JSON-RPC messages to /mcp', PLAIN],
      ['PUT', { ...post([host]), method: 'PUT' }, 405, 'POST JSON-RPC messages to /mcp', PLAIN],
      ['HEAD (no body)', bare('HEAD', '/mcp'), 405, '', PLAIN],
      ['GET on another path: path before method', bare('GET', '/other'), 404, ENDPOINT, PLAIN],
      ['GET on another path with a bad Host', bare('GET', '/other', [['Host', 'evil.example']]), 403, 'Forbidden host', PLAIN],
      ['a notification alone', post([host], '{"jsonrpc":"2.0","method":"notifications/initialized"}'), 202, '', null],
      ['an empty batch', post([host], '[]'), 202, '', null],
      ['a response sent to the server', post([host], '{"jsonrpc":"2.0","id":5,"result":{}}'), 202, '', null],
      ['a request and a notification', post([host], `[${PING},{"jsonrpc":"2.0","method":"x"}]`), 200, `[${PONG}]`, 'application/json'],
      ['[1]', post([host], '[1]'), 200, '[{"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"}]', 'application/json'],
      ['an empty body', post([host], ''), 200, parseError('EOF while parsing a value at line 1 column 1'), 'application/json'],
      ['a fault on the second line', post([host], '{\n  "a": }'), 200, /^\{"error":\{"code":-32700,"message":"Parse error: [^"]+ at line 2 column 8"\},"id":null,"jsonrpc":"2.0"\}$/, 'application/json'],
      ['text that is not JSON', post([host], 'not json'), 200, /^\{"error":\{"code":-32700,"message":"Parse error: [^"]+ at line 1 column \d+"\},"id":null,"jsonrpc":"2.0"\}$/, 'application/json'],
      ['unknown method', post([host], '{"id":2,"method":"nope"}'), 200, '{"error":{"code":-32601,"message":"Method not found: nope"},"id":2,"jsonrpc":"2.0"}', 'application/json'],
    ];
    for (const [label, request, status, body, type] of rows) {
      const answer = await rawHttp(port, request);
      assert.equal(answer.status, status, label);
      const text = answer.body.toString('utf8');
      if (body instanceof RegExp) assert.match(text, body, label);
      else assert.equal(text, body, label);
      assert.equal(answer.header('content-type'), type ?? undefined, label);
      assert.equal(answer.header('allow'), status === 405 ? 'POST' : undefined, label);
      const extra = answer.headers.map(([name]) => name).filter((name) => name.startsWith('access-control-') || name === 'mcp-session-id');
      assert.deepEqual(extra, [], `${label}: no CORS or session headers`);
    }
    // What an ordinary client sends, over fetch.
    assert.deepEqual(await httpPost(port, PING), { status: 200, text: PONG });
  } finally {
    await stop();
  }
});

test('bodies up to 16 MiB are read, one byte more is refused after the header checks, and 100-continue is honoured', async () => {
  const port = await freePort();
  const { stop } = await start(['--new-window', '--agent'], port);
  try {
    await ready(port);
    /** @type {Header} */
    const host = ['Host', `127.0.0.1:${port}`];
    const padded = (/** @type {number} */ size) => {
      const bytes = Buffer.alloc(size, ' ');
      Buffer.from(PING).copy(bytes);
      return bytes;
    };
    const chunked = (/** @type {Buffer} */ bytes) => Buffer.concat([Buffer.from(`${bytes.length.toString(16)}\r\n`), bytes, Buffer.from('\r\n0\r\n\r\n')]);
    const largest = padded(MiB16);
    const over = padded(MiB16 + 1);
    /** @type {(bytes: Buffer) => Header} */
    const length = (bytes) => ['Content-Length', String(bytes.length)];
    const twoMiB = padded(2 * 1024 * 1024);

    /** @type {[label: string, request: RawRequest, status: number, body: string, interim: number[]][]} */
    const rows = [
      ['exactly 16 MiB', { headers: [host, length(largest)], body: largest }, 200, PONG, []],
      ['exactly 16 MiB, chunked', { headers: [host, ['Transfer-Encoding', 'chunked']], body: chunked(largest) }, 200, PONG, []],
      ['16 MiB and one byte', { headers: [host, length(over)], body: over }, 413, 'Request too large', []],
      ['16 MiB and one byte, chunked', { headers: [host, ['Transfer-Encoding', 'chunked']], body: chunked(over) }, 413, 'Request too large', []],
      ['16 MiB and one byte to a bad Host', { headers: [['Host', 'evil.example'], length(over)], body: over }, 403, 'Forbidden host', []],
      ['100-continue', { headers: [host, length(twoMiB), ['Expect', '100-continue']], body: twoMiB, waitForContinue: true }, 200, PONG, [100]],
      ['100-continue with a bad Origin', { headers: [host, ['Origin', 'null'], length(twoMiB), ['Expect', '100-continue']], body: twoMiB, waitForContinue: true }, 403, 'Forbidden origin', []],
    ];
    for (const [label, request, status, body, interim] of rows) {
      let answer;
      try {
        answer = await rawHttp(port, request);
      } catch (error) {
        // A request refused before its body is read is closed with the body
        // unread, so the kernel may reset the connection under the client.
        const { code } = /** @type {NodeJS.ErrnoException} */ (error);
        if (status === 403 && !request.waitForContinue && ['EPIPE', 'ECONNRESET'].includes(code ?? '')) continue;
        throw error;
      }
      assert.equal(answer.status, status, label);
      assert.equal(answer.body.toString(), body, label);
      assert.deepEqual(answer.interim, interim, label);
      if (status === 413) assert.equal(answer.header('content-type'), PLAIN, label);
    }
    // Large answers are framed by the server too.
    const guide = await httpPost(port, { jsonrpc: '2.0', id: 'g', method: 'tools/call', params: { name: 'guide' } });
    assert.equal(guide.status, 200);
    assert.match(JSON.parse(guide.text).result.content[0].text, /^<!--.*-->\n# Brinmor Write agent help\n/);
  } finally {
    await stop();
  }
});

test('a POST without any body framing has an empty body, not a too-large one', async () => {
  const port = await freePort();
  const { stop } = await start(['--new-window', '--agent'], port);
  try {
    await ready(port);
    const answer = await rawHttp(port, { headers: [['Host', `127.0.0.1:${port}`]] });
    assert.equal(answer.status, 200);
    assert.equal(answer.body.toString(), '{"error":{"code":-32700,"message":"Parse error: EOF while parsing a value at line 1 column 1"},"id":null,"jsonrpc":"2.0"}');
  } finally {
    await stop();
  }
});

test('the port belongs to one copy: a second copy reports it unavailable and the first keeps every request', async () => {
  const port = await freePort();
  const first = await start(['--new-window', '--agent'], port);
  /** @type {typeof first | undefined} */
  let second;
  try {
    await ready(port);
    assert.deepEqual(listeners(port), ['0100007F'], 'one listener, on 127.0.0.1 only');
    assert.equal(await connectIpv6(port), 'ECONNREFUSED');

    second = await start(['--new-window', '--agent'], port);
    const secondApp = second.app;
    await findWindow(secondApp.child.pid);
    const line = await until(() => secondApp.stderr().split('\n').find((l) => l.includes('unavailable')), 10000, 'the start failure');
    assert.equal(line, `brinmorwrite: Port ${port} is unavailable: Address already in use (os error 98)`);
    assert.deepEqual(listeners(port), ['0100007F']);
    for (let i = 0; i < 20; i += 1) assert.deepEqual(await httpPost(port, PING), { status: 200, text: PONG });

    // Nothing of the second copy took the port behind the first one's back.
    await stopProgram(first.app);
    await until(() => portRefuses(port), 10000, 'the port to close with the first copy');
  } finally {
    await first.stop();
    if (second) await second.stop();
  }
});

test('idle connections and waiting page tools do not starve a ping', async () => {
  const port = await freePort();
  const { stop } = await start(['--new-window', '--agent'], port);
  const idle = [];
  try {
    await ready(port);
    for (let i = 0; i < 16; i += 1) {
      const socket = connect(port, '127.0.0.1');
      socket.on('error', () => {});
      idle.push(socket);
    }
    // The page runs tools one at a time, so most of these wait in line while the ping is asked.
    const tools = Array.from({ length: 12 }, (_, i) =>
      httpPost(port, { jsonrpc: '2.0', id: i, method: 'tools/call', params: { name: 'get_state', arguments: {} } }));
    assert.deepEqual(await within(10000, httpPost(port, PING), 'the ping'), { status: 200, text: PONG });
    const answered = await within(60000, Promise.all(tools), 'the page tools');
    assert.deepEqual(answered.map((answer) => answer.status), Array(12).fill(200), 'every waiting tool is answered');
  } finally {
    for (const socket of idle) socket.destroy();
    await stop();
  }
});

test('agent_control switches HTTP on and off while standard input and output keep answering', async () => {
  const port = await freePort();
  const { app, stop } = await start(['--mcp'], port);
  try {
    const client = new StdioClient(app.child);
    const control = async (/** @type {boolean} */ enabled) => client.tool('agent_control', { enabled });
    const on = { isError: false, text: '{"http_enabled":true}' };
    const off = { isError: false, text: '{"http_enabled":false}' };

    assert.ok(await portRefuses(port), 'HTTP is off unless asked for');
    assert.deepEqual(await control(true), on);
    assert.deepEqual(await control(true), on);
    assert.deepEqual(listeners(port), ['0100007F'], 'enabling twice starts one server');
    assert.deepEqual(await httpPost(port, PING), { status: 200, text: PONG });

    assert.deepEqual(await control(false), off);
    await until(() => portRefuses(port), 5000, 'HTTP to stop');
    assert.deepEqual(await client.request('ping'), { id: 4, jsonrpc: '2.0', result: {} });
    assert.deepEqual(await control(false), off, 'disabling while off is harmless');

    // Switched off from its own HTTP session: the answer still arrives.
    assert.deepEqual(await control(true), on);
    const viaHttp = await httpPost(port, { jsonrpc: '2.0', id: 'h', method: 'tools/call', params: { name: 'agent_control', arguments: { enabled: false } } });
    assert.deepEqual(viaHttp, { status: 200, text: '{"id":"h","jsonrpc":"2.0","result":{"content":[{"text":"{\\"http_enabled\\":false}","type":"text"}]}}' });
    await until(() => portRefuses(port), 5000, 'HTTP to stop');

    // Back and forth without pause ends where the last call left it.
    for (let i = 0; i < 25; i += 1) {
      assert.deepEqual(await control(true), on);
      assert.deepEqual(await control(false), off);
    }
    await until(() => listeners(port).length === 0, 5000, 'no listener after the last disable');
    assert.deepEqual(await control(true), on);
    assert.deepEqual(await httpPost(port, PING), { status: 200, text: PONG });
    assert.deepEqual(await control(false), off);
    await until(() => portRefuses(port), 5000, 'HTTP to stop');

    // A port taken by another program.
    const blocker = createServer().listen(port, '127.0.0.1');
    await new Promise((done) => blocker.on('listening', done));
    try {
      assert.deepEqual(await control(true), {
        isError: true,
        text: `Port ${port} is unavailable: Address already in use (os error 98)`,
      });
    } finally {
      await new Promise((done) => blocker.close(done));
    }
    assert.deepEqual(await control(true), on);
    assert.deepEqual(await httpPost(port, PING), { status: 200, text: PONG });

    client.close();
    assert.equal(await within(15000, app.exited, 'the program to end'), 0);
    await until(() => portRefuses(port), 5000, 'HTTP to end with the program');
  } finally {
    await stop();
  }
});
