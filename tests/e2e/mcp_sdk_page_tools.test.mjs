// The official MCP client edits the editor a person has open, over
// Streamable HTTP: the page tools answer from the live window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { freePort, launch, makeHome, portRefuses, stopProgram, until, within } from './harness.mjs';

test('the SDK client edits the running editor over HTTP and reads each change back', async () => {
  const home = makeHome();
  const port = await freePort();
  const app = launch(['--new-window', `--mcp-http=${port}`], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  const client = new Client({ name: 'brinmor-e2e', version: '1.0.0' });
  /** @type {Error[]} */
  const errors = [];
  client.onerror = (error) => errors.push(error);
  /**
   * The tool's JSON answer, or its message when it failed.
   * @param {string} name
   * @param {Record<string, unknown>} [args]
   * @returns {Promise<any>}
   */
  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args });
    const text = /** @type {{ text: string }[]} */ (result.content)[0]?.text ?? '';
    return result.isError ? { error: text } : JSON.parse(text);
  };
  try {
    await until(async () => !(await portRefuses(port)), 20000, 'HTTP to start');
    await within(30000, client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`))), 'the SDK to connect');

    const state = await call('get_state');
    assert.deepEqual([state.document.name, state.history.entries], ['Untitled', ['New document']]);

    const inserted = await call('insert_content', { html: '<p>From <i>the</i> agent<script>x()</script></p>' });
    assert.deepEqual(inserted.state, inserted.document);
    assert.equal(inserted.document.dirty, true);
    const got = await call('get_document');
    assert.match(got.html, /^<p>From <i>the<\/i> agent<\/p>/);
    assert.doesNotMatch(got.html, /script/);
    assert.deepEqual(got.history.entries, ['New document', 'Agent insert']);

    assert.deepEqual((await call('page_setup', { margins: 'custom' })).document.setup, { margins: 'normal', orientation: 'portrait', size: 'a4' });
    assert.deepEqual((await call('page_setup', { orientation: 'landscape' })).document.setup, {
      margins: 'normal', orientation: 'landscape', size: 'a4',
    });
    assert.equal((await call('history', { action: 'undo' })).history.index, 0);
    assert.equal((await call('get_document')).html, '<p><br></p>');
    assert.deepEqual(errors, []);
  } finally {
    await client.close().catch(() => {});
    await stopProgram(app);
    home.remove();
  }
});
