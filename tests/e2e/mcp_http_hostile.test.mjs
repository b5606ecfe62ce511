// The loopback HTTP transport of the real program under load and against
// hostile local clients: many connections at once, header floods, clients
// that half-close, and clients of another account.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { connect } from 'node:net';
import { freePort, httpPost, launchInHome, portRefuses, processMemory, throwawayAccount, until } from './harness.mjs';

const PING = '{"jsonrpc":"2.0","id":1,"method":"ping"}';
const PONG = '{"id":1,"jsonrpc":"2.0","result":{}}';

/** @param {number} port */
async function start(port) {
  const started = launchInHome(['--new-window', `--mcp-http=${port}`], { BRINMORWRITE_MCP_PORT: String(port) });
  await until(async () => (await portRefuses(port)) === false, 20000, `HTTP on port ${port}`);
  return started;
}

/**
 * @param {number} port
 * @param {{ close?: boolean }} [options]
 */
function pingRequest(port, { close = false } = {}) {
  return `POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Length: ${PING.length}\r\n${close ? 'Connection: close\r\n' : ''}\r\n${PING}`;
}

/**
 * One connection sending `count` pings one after another (keep-alive, the
 * last asks to close). Resolves with the answers' bodies; rejects on reset.
 * @param {number} port
 * @param {number} count
 * @returns {Promise<string[]>}
 */
function pingsOnOneConnection(port, count) {
  return new Promise((done, fail) => {
    const socket = connect(port, '127.0.0.1');
    /** @type {string[]} */
    const bodies = [];
    let received = '';
    const sendNext = () => socket.write(pingRequest(port, { close: bodies.length === count - 1 }));
    socket.setEncoding('latin1');
    socket.on('connect', sendNext);
    socket.on('data', (chunk) => {
      received += chunk;
      for (;;) {
        const end = received.indexOf('\r\n\r\n');
        if (end < 0) return;
        const length = Number(/content-length: (\d+)/i.exec(received.slice(0, end))?.[1] ?? NaN);
        if (received.length < end + 4 + length) return;
        bodies.push(received.slice(end + 4, end + 4 + length));
        received = received.slice(end + 4 + length);
        if (bodies.length < count) sendNext();
      }
    });
    socket.on('error', fail);
    socket.on('close', () => (bodies.length === count ? done(bodies) : fail(new Error(`closed after ${bodies.length} answers`))));
  });
}

test('a thousand concurrent connections of pings are all answered, none reset (the backlog was 5)', async () => {
  const port = await freePort();
  const { stop } = await start(port);
  try {
    const connections = 1000;
    const perConnection = 3;
    const results = await Promise.allSettled(Array.from({ length: connections }, () => pingsOnOneConnection(port, perConnection)));
    const failures = results.filter((result) => result.status === 'rejected').map((result) => result.reason.code ?? result.reason.message);
    assert.deepEqual(failures, [], 'every connection kept to its end');
    const answers = results.flatMap((result) => (result.status === 'fulfilled' ? result.value : []));
    assert.equal(answers.length, connections * perConnection);
    assert.ok(answers.every((body) => body === PONG));
  } finally {
    await stop();
  }
});

/**
 * Sends a header without end until the server stops taking it; answers the bytes it took and what came back.
 * @param {number} port
 * @param {number} limit
 * @returns {Promise<{ sent: number, answer: string }>}
 */
function floodHeaders(port, limit) {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1');
    const line = Buffer.from(`X-Flood: ${'a'.repeat(1000)}\r\n`);
    let sent = 0;
    let answer = '';
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      socket.destroy();
      done({ sent, answer });
    };
    const pump = () => {
      while (!finished && sent < limit) {
        sent += line.length;
        if (!socket.write(line)) return;
      }
      if (sent >= limit) finish();
    };
    socket.setEncoding('latin1');
    socket.on('connect', () => {
      socket.write(`POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`);
      pump();
    });
    socket.on('drain', pump);
    socket.on('data', (chunk) => (answer += chunk));
    socket.on('error', finish);
    socket.on('close', finish);
  });
}

test('a header flood is refused early while the program\'s memory stays bounded (1 GB of headers took 2.5 GB)', async () => {
  const port = await freePort();
  const { app, stop } = await start(port);
  try {
    assert.deepEqual(await httpPost(port, PING), { status: 200, text: PONG });
    const before = processMemory(app.child.pid, 'VmRSS');
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, processMemory(app.child.pid, 'VmRSS'))), 20);
    const floods = await Promise.all(Array.from({ length: 8 }, () => floodHeaders(port, 256 * 1024 * 1024)));
    clearInterval(sampler);
    peak = Math.max(peak, processMemory(app.child.pid, 'VmRSS'));
    for (const { sent, answer } of floods) {
      assert.ok(sent < 64 * 1024 * 1024, `the server stopped reading (took ${sent} bytes)`);
      assert.ok(answer === '' || answer.startsWith('HTTP/1.1 431 '), answer.slice(0, 80));
    }
    assert.ok(peak - before < 64 * 1024 * 1024, `memory grew by ${Math.round((peak - before) / 1024)} KiB`);
    assert.deepEqual(await httpPost(port, PING), { status: 200, text: PONG });
  } finally {
    await stop();
  }
});

test('a request whose client half-closes after sending it is answered (it ran but got no answer)', async () => {
  const port = await freePort();
  const { stop } = await start(port);
  try {
    const body = '{"jsonrpc":"2.0","id":"h","method":"tools/call","params":{"name":"agent_control","arguments":{"enabled":true}}}';
    /** @type {string} */
    const answer = await new Promise((done, fail) => {
      const socket = connect(port, '127.0.0.1');
      let received = '';
      socket.setEncoding('latin1');
      socket.on('connect', () => socket.end(`POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Length: ${body.length}\r\n\r\n${body}`));
      socket.on('data', (chunk) => (received += chunk));
      socket.on('error', fail);
      socket.on('close', () => done(received));
    });
    assert.match(answer, /^HTTP\/1\.1 200 /);
    assert.ok(answer.endsWith('{"id":"h","jsonrpc":"2.0","result":{"content":[{"text":"{\\"http_enabled\\":true}","type":"text"}]}}'), answer);
  } finally {
    await stop();
  }
});

// The other account's client: sends one request, then either reads to the
// end (printing what came back as hex) or closes at once without reading.
const OTHER_CLIENT = `
const [port, mode, request] = process.argv.slice(1);
const socket = require('node:net').connect(Number(port), '127.0.0.1');
let received = Buffer.alloc(0);
socket.on('connect', () => {
  socket.write(request);
  if (mode === 'close') socket.destroy();
});
socket.on('data', (chunk) => (received = Buffer.concat([received, chunk])));
socket.on('error', () => {});
socket.on('close', () => process.stdout.write(received.toString('hex')));
`;

test('connections of another account are closed unread, also when the client closes right after sending', async (t) => {
  const account = throwawayAccount();
  if (account.skip !== undefined) {
    t.skip(account.skip);
    return;
  }
  const port = await freePort();
  const { stop } = await start(port);
  try {
    const body = '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"agent_control","arguments":{"enabled":false}}}';
    const request = `POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Length: ${body.length}\r\n\r\n${body}`;
    for (const mode of ['read', 'close']) {
      for (let attempt = 0; attempt < 10; attempt += 1) {
        /** @type {string} */
        const out = execFileSync('runuser', ['-u', account.name, '--', process.execPath, '-e', OTHER_CLIENT, String(port), mode, request], { encoding: 'utf8' });
        assert.equal(out, '', `${mode}: nothing comes back to another account`);
      }
      // The switch-off never ran: the transport still answers its owner.
      assert.deepEqual(await httpPost(port, PING), { status: 200, text: PONG }, mode);
    }
  } finally {
    await stop();
    account.remove();
  }
});
