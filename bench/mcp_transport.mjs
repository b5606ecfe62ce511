// Benchmark: the cost of the MCP transports of the real program, from one run.
//
//   xvfb-run -a node bench/mcp_transport.mjs [--rounds=N]
//
// One program serves both transports (--mcp --mcp-http=PORT, private home).
// Sequential ping round trips measure the transport and dispatcher alone; a
// call of the native tool `guide` (about 8 KB of answer, no page involved)
// adds the tool's own work. The ping's share of a guide call is the part of
// a native tool call that the transport costs. Binaries come from
// $BRINMOR_BUILD_DIR/bin (default build/bin).
import { performance } from 'node:perf_hooks';
import {
  StdioClient, freePort, launch, makeHome, portRefuses, stopProgram, until,
} from '../tests/e2e/harness.mjs';

const rounds = Number(process.argv.find((arg) => arg.startsWith('--rounds='))?.slice(9) ?? 1000);
const home = makeHome();
const port = await freePort();
const app = launch(['--mcp', `--mcp-http=${port}`], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(port) } });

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

/** Mean microseconds of `count` sequential calls of `once`. */
async function mean(count, once) {
  const start = performance.now();
  for (let i = 0; i < count; i += 1) await once(i);
  return ((performance.now() - start) * 1000) / count;
}

try {
  const client = new StdioClient(app.child);
  await until(async () => !(await portRefuses(port)), 20000, 'HTTP to start');
  const pingLine = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' });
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
  const results = {
    stdio: { ping: await mean(rounds, stdioPing), guide: await mean(rounds, stdioGuide) },
    http: { ping: await mean(httpRounds, httpPing), guide: await mean(httpRounds, httpGuide) },
  };

  const us = (value) => `${value.toFixed(0)} us`;
  const perSecond = (micros) => `${(1e6 / micros).toFixed(0)}/s`;
  const ratio = (value) => `${value.toFixed(2)}x`;
  const share = (value) => `${(value * 100).toFixed(0)}%`;
  const row = (name, a, b, c) => console.log(`  ${name.padEnd(30)} ${a.padStart(12)} ${b.padStart(12)} ${c.padStart(14)}`);

  console.log(`MCP transports of the real program (stdio ${rounds} and HTTP ${httpRounds} sequential calls each; one run)`);
  row('', 'stdio', 'HTTP', 'HTTP/stdio');
  row('ping round trips', perSecond(results.stdio.ping), perSecond(results.http.ping), ratio(results.stdio.ping / results.http.ping));
  row('ping round trip', us(results.stdio.ping), us(results.http.ping), ratio(results.http.ping / results.stdio.ping));
  row('guide call', us(results.stdio.guide), us(results.http.guide), ratio(results.http.guide / results.stdio.guide));
  row('transport share of guide call', share(results.stdio.ping / results.stdio.guide), share(results.http.ping / results.http.guide), '');
  row('guide call / ping', ratio(results.stdio.guide / results.stdio.ping), ratio(results.http.guide / results.http.ping), '');
} finally {
  await stopProgram(app);
  home.remove();
}
