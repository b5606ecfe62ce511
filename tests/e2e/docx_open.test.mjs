// A Word document named on the command line of an agent's own window opens in
// the live editor: get_document shows its text and structure, get_state its
// setup and that it was imported.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { StdioClient, findWindow, freePort, launch, makeHome, stopProgram, until } from './harness.mjs';

const FIXTURE = fileURLToPath(new URL('../page/fixtures/docx/pandoc.docx', import.meta.url));

test('a .docx on the command line opens in the live editor with its headings, list, table and picture', async () => {
  const home = makeHome();
  const path = join(home.root, 'report.docx');
  copyFileSync(FIXTURE, path);
  const app = launch(['--mcp', path], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  const client = new StdioClient(app.child);
  try {
    await findWindow(app.child.pid);
    /** @returns {Promise<any>} */
    const documentNow = async () => JSON.parse((await client.tool('get_document')).text);
    const opened = await until(async () => {
      const got = await documentNow();
      return got.document.name === 'report' && got;
    }, 30000, 'the Word document in the editor');
    assert.match(opened.html, /<h1[^>]*>Quarterly Report<\/h1>/);
    assert.match(opened.html, /<b>bold<\/b>|<strong>bold<\/strong>/);
    assert.match(opened.html, /<ol[^>]*>[\s\S]*First step[\s\S]*<ul[^>]*>[\s\S]*nested bullet/);
    assert.match(opened.html, /<table[\s\S]*Apple[\s\S]*Pear[\s\S]*<\/table>/);
    assert.match(opened.html, /<img[^>]+src="data:image\/png;base64,/);
    assert.equal(opened.document.format, 'docx');
    assert.equal(opened.document.dirty, false);
    assert.deepEqual(opened.history.entries, ['Open']);
  } finally {
    await stopProgram(app);
    home.remove();
  }
});
