// A Word document named on the command line of an agent's own window opens in
// the live editor: get_document shows its text and structure, get_state its
// setup and that it was imported.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { StdioClient, findWindow, freePort, launch, makeHome, stopProgram, until, waitForTitle, within } from './harness.mjs';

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

// A Word package around a body of `levels` tables, each in the only cell of the one around it.
const NESTED_TABLES = `
import sys, zipfile
levels = int(sys.argv[2])
w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
body = "<w:tbl><w:tr><w:tc>" * levels + "<w:p><w:r><w:t>inmost</w:t></w:r></w:p>" + "</w:tc></w:tr></w:tbl>" * levels
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as package:
    package.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    package.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    package.writestr("word/document.xml", f'<w:document xmlns:w="{w}"><w:body>{body}</w:body></w:document>')
`;

test('a Word document of 130 nested tables is refused at once, and the window goes on to open the next file', async () => {
  const home = makeHome();
  const deep = join(home.root, 'deep.docx');
  execFileSync('python3', ['-c', NESTED_TABLES, deep, '130']);
  const next = join(home.root, 'next.html');
  writeFileSync(next, '<!doctype html><p>next</p>');
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  const app = launch([deep], { env });
  try {
    const id = await findWindow(app.child.pid);
    // A later launch queues its file behind the deep one; a page stuck on that one never opens it.
    const later = launch([next], { env });
    assert.equal(await within(30000, later.exited, 'the later launch to hand its file over'), 0);
    await waitForTitle(id, 'next — Brinmor Write', 30000);
  } finally {
    await stopProgram(app);
    home.remove();
  }
});
