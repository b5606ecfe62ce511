// The real program as an MCP server over standard input and output, held to
// what it echoes and to the memory one message may take.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { StdioClient, findWindow, launchInHome, processMemory, until, within } from './harness.mjs';

test('request ids come back exactly as the client wrote them (12345678901234567890123 once came back as 1.2345678901234568e+22)', async () => {
  const { app, stop } = launchInHome(['--mcp']);
  try {
    const client = new StdioClient(app.child);
    const ids = [
      '12345678901234567890123', '18446744073709551616', '-9223372036854775809', '1E2', '1e+2', '-0', '1.0', '1e400',
      '-1e-400', '0.1000', '"s"', '"1E2"', 'null',
    ];
    // [line sent, answer line expected]
    const rows = ids.flatMap((id) => [
      [`{"jsonrpc":"2.0","id":${id},"method":"ping"}`, `{"id":${id},"jsonrpc":"2.0","result":{}}`],
      [`{"id":${id}}`, `{"error":{"code":-32600,"message":"Invalid request"},"id":${id},"jsonrpc":"2.0"}`],
      [`[{"id" : ${id} ,"method":"nope"}]`, `[{"error":{"code":-32601,"message":"Method not found: nope"},"id":${id},"jsonrpc":"2.0"}]`],
    ]);
    app.child.stdin.write(rows.map(([line]) => `${line}\n`).join(''));
    const expected = rows.map(([, answer]) => answer);
    await until(() => client.lines.length >= expected.length, 20000, 'every answer');
    assert.deepEqual([...client.lines].sort(), [...expected].sort());
    client.close();
    assert.equal(await within(15000, app.exited, 'the program to end'), 0);
  } finally {
    await stop();
  }
});

test('a large batch stays within a memory bound and the server goes on (40,000 tools/list once took 2 GB)', async () => {
  const { app, stop } = launchInHome(['--mcp']);
  try {
    const client = new StdioClient(app.child);
    await findWindow(app.child.pid);
    assert.deepEqual(await client.request('ping'), { id: 1, jsonrpc: '2.0', result: {} });
    const tooLarge =
      '{"error":{"code":-32603,"message":"Internal error: answer larger than 64 MiB"},"id":null,"jsonrpc":"2.0"}';
    /** @type {[what: string, line: string, answer: string | null][]} */
    const rows = [
      ['40,000 tools/list', `[${Array(40000).fill('{"jsonrpc":"2.0","id":1,"method":"tools/list"}').join(',')}]`, tooLarge],
      ['3,000,000 ones', `[${Array(3000000).fill('1').join(',')}]`, tooLarge],
      ['4,000 tools/list', `[${Array(4000).fill('{"id":"t","method":"tools/list"}').join(',')}]`, null],
    ];
    for (const [what, line, answer] of rows) {
      const before = processMemory(app.child.pid, 'VmHWM');
      const count = client.lines.length;
      client.sendLine(line);
      await until(() => client.lines.length > count, 120000, `the answer to ${what}`);
      const grown = processMemory(app.child.pid, 'VmHWM') - before;
      assert.ok(grown < 512 * 1024 * 1024, `${what}: the peak grew by ${Math.round(grown / 1048576)} MiB`);
      const got = /** @type {string} */ (client.lines[count]);
      if (answer) {
        assert.equal(got, answer, what);
      } else {
        // Small enough to answer whole: every element the catalogue, in order.
        /** @type {{ id: unknown, result: { tools: unknown[] } }[]} */
        const answers = JSON.parse(got);
        assert.equal(answers.length, 4000, what);
        assert.ok(answers.every((one) => one.id === 't' && one.result.tools.length === 15), what);
      }
      assert.ok(await client.request('ping'), `a ping after ${what}`);
    }
    client.close();
    assert.equal(await within(15000, app.exited, 'the program to end'), 0);
  } finally {
    await stop();
  }
});
