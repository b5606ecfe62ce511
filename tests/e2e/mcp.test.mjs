// Agents reach the live editor over MCP: standard streams and loopback HTTP.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { StdioClient, freePort, findWindow, httpPost, launch, makeHome, until, within } from './harness.mjs';

test('stdio MCP answers without waiting for the page and exits 0 at the end of input', async () => {
  const home = makeHome();
  const app = launch(['--mcp'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  try {
    const client = new StdioClient(app.child);
    assert.deepEqual(await client.request('ping'), { id: 1, jsonrpc: '2.0', result: {} });
    const init = await client.request('initialize', { protocolVersion: '2025-03-26' });
    assert.equal(init.result.protocolVersion, '2025-03-26');
    assert.equal(init.result.serverInfo.version, '1.1.7');
    const list = await client.request('tools/list');
    assert.equal(list.result.tools.length, 15);
    assert.deepEqual(Object.keys(list.result.tools[0]), ['annotations', 'description', 'inputSchema', 'name']);
    const guide = await client.tool('guide');
    assert.equal(guide.isError, false);
    assert.match(guide.text, /# Brinmor Write agent help/);
    client.sendLine('{"jsonrpc":"2.0","id":9,"method":');
    await within(10000, /** @type {Promise<void>} */ (new Promise((done) => {
      const check = setInterval(() => {
        if (client.lines.some((line) => line.includes('-32700'))) {
          clearInterval(check);
          done();
        }
      }, 50);
    })), 'the parse error');
    await findWindow(app.child.pid);
    client.close();
    assert.equal(await within(10000, app.exited, 'the program to end'), 0);
    for (const line of client.lines) JSON.parse(line);
  } finally {
    app.child.kill('SIGKILL');
    home.remove();
  }
});

test('--agent serves HTTP MCP on the configured port; a taken port is reported and the window still opens', async () => {
  const home = makeHome();
  const port = await freePort();
  const app = launch(['--new-window', '--agent'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: `+0${port}` } });
  try {
    await findWindow(app.child.pid);
    const answer = await httpPost(port, { jsonrpc: '2.0', id: 'a', method: 'ping' });
    assert.equal(answer.status, 200);
    assert.equal(answer.text, '{"id":"a","jsonrpc":"2.0","result":{}}');
    const foreign = await httpPost(port, { jsonrpc: '2.0', id: 1, method: 'ping' }, { origin: 'http://evil.example' });
    assert.equal(foreign.status, 403);
  } finally {
    app.child.kill('SIGKILL');
    await app.exited;
  }

  const blocker = createServer().listen(port, '127.0.0.1');
  await new Promise((done) => blocker.on('listening', done));
  const second = launch(['--new-window', '--agent'], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(port) } });
  try {
    await findWindow(second.child.pid);
    const line = await until(() => second.stderr().split('\n')[0], 10000, 'the start failure on standard error');
    assert.match(line, new RegExp(`^brinmorwrite: Port ${port} is unavailable: .+`));
  } finally {
    second.child.kill('SIGKILL');
    blocker.close();
    home.remove();
  }
});
