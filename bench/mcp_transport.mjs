// Benchmark: the cost of the MCP transports of the real program, from one run.
//
//   xvfb-run -a node bench/mcp_transport.mjs [--rounds=N] [--requests=N]
//
// One program serves both transports (--mcp --mcp-http=PORT, private home).
// Sequential ping round trips measure the transport and dispatcher alone; a
// call of the native tool `guide` (about 8 KB of answer, no page involved)
// adds the tool's own work. The ping's share of a guide call is the part of
// a native tool call that the transport costs. Then pings over HTTP from
// 1, 16, 128 and 1,000 keep-alive connections at once: requests per second,
// p50/p99 latency, and requests lost (reset, refused or unanswered in 30 s).
// Binaries come from $BRINMOR_BUILD_DIR/bin (default build/bin).
import { connect } from 'node:net';
import { performance } from 'node:perf_hooks';
import { numberOption } from './bench_args.mjs';
import {
  StdioClient, freePort, launch, makeHome, portRefuses, stopProgram, until,
} from '../tests/e2e/harness.mjs';

const rounds = numberOption('rounds', 1000);
const concurrentRequests = numberOption('requests', 20000);
const home = makeHome();
const port = await freePort();
const app = launch(['--mcp', `--mcp-http=${port}`], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(port) } });

/** @param {string} body */
async function post(body) {
  const response = await fetch(`http://127.0.0.1:${port}/mcp`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body,
  });
  const text = await response.text();
  if (response.status !== 200) throw new Error(`HTTP ${response.status}: ${text}`);
  return JSON.parse(text);
}

/**
 * Microseconds of each of `count` sequential calls of `once`.
 * @param {number} count
 * @param {(i: number) => Promise<unknown>} once
 */
async function timings(count, once) {
  /** @type {number[]} */
  const taken = [];
  for (let i = 0; i < count; i += 1) {
    const start = performance.now();
    await once(i);
    taken.push((performance.now() - start) * 1000);
  }
  return taken;
}

/** @type {(count: number, once: (i: number) => Promise<unknown>) => Promise<number>} */
const mean = async (count, once) => {
  const taken = await timings(count, once);
  return taken.reduce((sum, value) => sum + value, 0) / count;
};

/**
 * @param {number[]} values
 * @param {number} share
 */
function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))] ?? NaN;
}

/**
 * One client connection sending `count` pings one after another with
 * keep-alive; a server that closes is connected to again. Resolves with the
 * microseconds of each answered ping and the number lost.
 * @param {number} count
 * @returns {Promise<{ taken: number[], lost: number }>}
 */
function pingLoop(count) {
  const request = `POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Length: ${pingLine.length}\r\n\r\n${pingLine}`;
  return new Promise((done) => {
    /** @type {number[]} */
    const taken = [];
    let lost = 0;
    /** @type {import('node:net').Socket | undefined} */
    let socket;
    let received = '';
    let sentAt = 0;
    let waiting = false;
    /** @type {NodeJS.Timeout | undefined} */
    let timer;
    const next = () => {
      clearTimeout(timer);
      if (taken.length + lost >= count) {
        socket?.destroy();
        done({ taken, lost });
        return;
      }
      const live = socket && !socket.destroyed ? socket : open();
      sentAt = performance.now();
      waiting = true;
      live.write(request);
      timer = setTimeout(() => fail(), 30000);
    };
    const fail = () => {
      waiting = false;
      lost += 1;
      socket?.destroy();
      socket = undefined;
      received = '';
      next();
    };
    const open = () => {
      const current = connect(port, '127.0.0.1');
      current.setNoDelay(true);
      current.setEncoding('latin1');
      current.on('data', (/** @type {string} */ chunk) => {
        received += chunk;
        const end = received.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = received.slice(0, end);
        const length = Number(/content-length: *(\d+)/i.exec(head)?.[1] ?? 0);
        if (received.length < end + 4 + length) return;
        received = received.slice(end + 4 + length);
        if (!head.startsWith('HTTP/1.1 200 ')) {
          fail();
          return;
        }
        waiting = false;
        taken.push((performance.now() - sentAt) * 1000);
        if (/^connection: *close/im.test(head)) {
          current.destroy();
          socket = undefined;
        }
        next();
      });
      current.on('error', () => socket === current && waiting && fail());
      current.on('close', () => socket === current && waiting && fail());
      socket = current;
      return current;
    };
    next();
  });
}

/**
 * Pings from `connections` connections at once, `total` in all.
 * @param {number} connections
 * @param {number} total
 */
async function concurrentPings(connections, total) {
  const each = Math.max(1, Math.ceil(total / connections));
  const start = performance.now();
  const loops = await Promise.all(Array.from({ length: connections }, () => pingLoop(each)));
  const seconds = (performance.now() - start) / 1000;
  const taken = loops.flatMap((loop) => loop.taken);
  const lost = loops.reduce((sum, loop) => sum + loop.lost, 0);
  return { connections, sent: each * connections, perSecond: taken.length / seconds, p50: percentile(taken, 0.5), p99: percentile(taken, 0.99), lost };
}

const pingLine = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' });

try {
  const client = new StdioClient(app.child);
  await until(async () => !(await portRefuses(port)), 20000, 'HTTP to start');
  const guideLine = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'guide', arguments: {} } });
  const stdioPing = () => client.request('ping');
  const stdioGuide = () => client.request('tools/call', { name: 'guide', arguments: {} });
  const httpPing = () => post(pingLine);
  const httpGuide = () => post(guideLine);

  // Warm both paths (threads, page cache, connection set-up in the client).
  await mean(200, stdioPing);
  await mean(200, httpPing);
  await mean(50, stdioGuide);
  await mean(50, httpGuide);

  const httpRounds = Math.max(1, Math.floor(rounds / 2));
  const stdioPings = await timings(rounds, stdioPing);
  const results = {
    stdio: { ping: stdioPings.reduce((sum, value) => sum + value, 0) / rounds, guide: await mean(rounds, stdioGuide) },
    http: { ping: await mean(httpRounds, httpPing), guide: await mean(httpRounds, httpGuide) },
  };
  /** @type {Awaited<ReturnType<typeof concurrentPings>>[]} */
  const concurrent = [];
  for (const connections of [1, 16, 128, 1000]) concurrent.push(await concurrentPings(connections, concurrentRequests));

  const us = (/** @type {number} */ value) => `${value.toFixed(0)} us`;
  const perSecond = (/** @type {number} */ micros) => `${(1e6 / micros).toFixed(0)}/s`;
  const ratio = (/** @type {number} */ value) => `${value.toFixed(2)}x`;
  const share = (/** @type {number} */ value) => `${(value * 100).toFixed(0)}%`;
  /** @type {(name: string, a: string, b: string, c: string) => void} */
  const row = (name, a, b, c) => console.log(`  ${name.padEnd(30)} ${a.padStart(12)} ${b.padStart(12)} ${c.padStart(14)}`);

  console.log(`MCP transports of the real program (stdio ${rounds} and HTTP ${httpRounds} sequential calls each; one run)`);
  row('', 'stdio', 'HTTP', 'HTTP/stdio');
  row('ping round trips', perSecond(results.stdio.ping), perSecond(results.http.ping), ratio(results.stdio.ping / results.http.ping));
  row('ping round trip', us(results.stdio.ping), us(results.http.ping), ratio(results.http.ping / results.stdio.ping));
  row('guide call', us(results.stdio.guide), us(results.http.guide), ratio(results.http.guide / results.stdio.guide));
  row('transport share of guide call', share(results.stdio.ping / results.stdio.guide), share(results.http.ping / results.http.guide), '');
  row('guide call / ping', ratio(results.stdio.guide / results.stdio.ping), ratio(results.http.guide / results.http.ping), '');
  console.log(`  stdio ping p50 ${us(percentile(stdioPings, 0.5))}, p99 ${us(percentile(stdioPings, 0.99))}`);

  const ms = (/** @type {number} */ micros) => `${(micros / 1000).toFixed(2)} ms`;
  console.log(`HTTP pings over keep-alive connections at once (about ${concurrentRequests} requests per row)`);
  /** @type {(...cells: [string, string, string, string, string, string]) => void} */
  const line = (a, b, c, d, e, f) => console.log(`  ${a.padStart(11)} ${b.padStart(9)} ${c.padStart(12)} ${d.padStart(11)} ${e.padStart(11)} ${f.padStart(6)}`);
  line('connections', 'requests', 'requests/s', 'p50', 'p99', 'lost');
  for (const row of concurrent) {
    line(String(row.connections), String(row.sent), row.perSecond.toFixed(0), ms(row.p50), ms(row.p99), String(row.lost));
  }
} finally {
  await stopProgram(app);
  home.remove();
}
