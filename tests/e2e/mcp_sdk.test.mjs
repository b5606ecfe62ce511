// An outside MCP client, the official TypeScript SDK, drives the real program
// over both transports exactly as an agent's host application would.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { binary, descendants, freePort, launch, makeHome, portRefuses, repo, stopProgram, until, within } from './harness.mjs';

const guideText = readFileSync(join(repo, 'resources', 'AGENTS.md'), 'utf8');
const catalogue = JSON.parse(readFileSync(join(repo, 'resources', 'tools.json'), 'utf8'));
const serverInfo = { name: 'brinmorwrite', title: 'Brinmor Write', version: '1.1.7' };

function newClient() {
  const client = new Client({ name: 'brinmor-e2e', version: '1.0.0' });
  /** @type {Error[]} */
  const errors = [];
  client.onerror = (error) => errors.push(error);
  return { client, errors };
}

/**
 * What every agent does first: learn the server, list the tools, read the guide.
 * @param {Client} client
 */
async function firstSteps(client) {
  assert.deepEqual(client.getServerVersion(), serverInfo);
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  assert.match(client.getInstructions() ?? '', /^Brinmor Write tools edit the live word processor\./);
  assert.deepEqual(await client.ping(), {});

  const { tools } = await client.listTools();
  assert.equal(tools.length, 15);
  assert.deepEqual(tools, catalogue);

  assert.deepEqual(await client.callTool({ name: 'guide', arguments: {} }), { content: [{ type: 'text', text: guideText }] });
  assert.deepEqual(await client.callTool({ name: 'agent_control', arguments: { enabled: 'yes' } }), {
    content: [{ type: 'text', text: 'enabled must be boolean' }],
    isError: true,
  });
  await assert.rejects(client.callTool({ name: 'nope', arguments: {} }), (/** @type {{ code: number, message: string }} */ error) => {
    assert.equal(error.code, -32602);
    assert.match(error.message, /Unknown tool: nope/);
    return true;
  });
}

test('the SDK client launches the program with --mcp, negotiates, lists the tools and reads the guide', async () => {
  const home = makeHome();
  const statusFile = join(home.root, 'status');
  const port = await freePort();
  // The shell records how the program ended: by itself at the end of input, or killed by the client.
  const transport = new StdioClientTransport({
    command: '/bin/sh',
    args: ['-c', '"$0" --mcp; echo "$?" > "$1"', binary, statusFile],
    env: { ...home.env, BRINMORWRITE_MCP_PORT: String(port) },
    stderr: 'pipe',
  });
  // With stderr 'pipe' the transport's stream is a readable pass-through.
  /** @type {import('node:stream').Readable} */ (transport.stderr).resume();
  const { client, errors } = newClient();
  /** @type {number[]} */
  let program = [];
  try {
    await within(30000, client.connect(transport), 'the SDK to connect');
    program = descendants(transport.pid ?? undefined);
    await firstSteps(client);
    assert.deepEqual(await client.callTool({ name: 'agent_control', arguments: { enabled: true } }), {
      content: [{ type: 'text', text: '{"http_enabled":true}' }],
    });
    await client.close();
    assert.equal(readFileSync(statusFile, 'utf8'), '0\n');
    assert.deepEqual(errors, []);
    await until(() => portRefuses(port), 5000, 'HTTP to end with the program');
  } finally {
    await client.close().catch(() => {});
    // Left running only when it failed to end by itself.
    if (!existsSync(statusFile)) {
      for (const pid of program) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // Already gone.
        }
      }
    }
    home.remove();
  }
});

test('the SDK client reaches the running editor over Streamable HTTP', async () => {
  const home = makeHome();
  const port = await freePort();
  const app = launch(['--new-window', `--mcp-http=${port}`], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  const { client, errors } = newClient();
  try {
    await until(async () => !(await portRefuses(port)), 20000, 'HTTP to start');
    const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`));
    await within(30000, client.connect(transport), 'the SDK to connect');
    assert.equal(transport.protocolVersion, '2025-11-25');
    assert.equal(transport.sessionId, undefined);
    await firstSteps(client);

    // The call that switches HTTP off still gets its answer.
    assert.deepEqual(await client.callTool({ name: 'agent_control', arguments: { enabled: false } }), {
      content: [{ type: 'text', text: '{"http_enabled":false}' }],
    });
    // The server offers no event stream; its refusal of the SDK's GET is not an error for the client.
    assert.deepEqual(errors, []);
    await until(() => portRefuses(port), 5000, 'HTTP to stop');
    await assert.rejects(client.ping());
    await client.close();
  } finally {
    await client.close().catch(() => {});
    await stopProgram(app);
    home.remove();
  }
});
