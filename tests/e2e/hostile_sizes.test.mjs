// Small files that ask for huge pages, or expand to huge work, opened in the
// real window (the program's shell, page and document commands in
// `brinmor-webkit-bench`, files dropped on it): each once froze WebKit for
// minutes (a 1 KB Word file laid out 58,509 pages) or took gigabytes. Each is
// now opened within what a page can show, or refused with its reason.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, runPageScript, within } from './harness.mjs';

// Word packages: [file name, body XML, pictures placed]. A picture is 120 MiB of zeros.
const WORD_FILES = `
import sys, zipfile
folder = sys.argv[1]
w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
a = "http://schemas.openxmlformats.org/drawingml/2006/main"
picture = '<w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"><wp:extent cx="952500" cy="952500"/><a:graphic xmlns:a="' + a + '"><a:graphicData><a:blip r:embed="rIdPicture"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>'
line = '<w:p><w:pPr><w:spacing w:line="2147483647" w:lineRule="exact"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>'
documents = {
  "line.docx": (line * 50, 0),
  "runs.docx": ("<w:p>" + "<w:r><w:t>x</w:t></w:r>" * 100000 + "</w:p>", 0),
  "picture.docx": ("<w:p>" + picture + "</w:p>", 1),
  "pictures.docx": ("<w:p>" + picture * 50 + "</w:p>", 50),
}
for name, (body, pictures) in documents.items():
    with zipfile.ZipFile(folder + "/" + name, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        package.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + r + '/officeDocument" Target="word/document.xml"/></Relationships>')
        rels = '<Relationship Id="rIdPicture" Type="' + r + '/image" Target="media/image1.png"/>' if pictures else ''
        package.writestr("word/_rels/document.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + rels + '</Relationships>')
        package.writestr("word/document.xml", '<w:document xmlns:w="' + w + '" xmlns:r="' + r + '"><w:body>' + body + '</w:body></w:document>')
        if pictures:
            package.writestr("word/media/image1.png", bytes(120 * 1024 * 1024))
`;

const PIXEL_PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
const TALL_PICTURE = `<p><img width="1" height="100000000" src="${PIXEL_PNG}"></p>`;

/** @type {[name: string, html: string][]} */
const HTML_FILES = [
  ['picture.html', TALL_PICTURE.repeat(50)],
  ['padding.html', '<p style="padding-bottom:1e8px">x</p>'.repeat(50)],
  ['margin.html', '<p style="margin-top:1e8px">x</p>'.repeat(50)],
  ['min-height.html', '<p style="min-height:1e8px">x</p>'.repeat(50)],
  ['line-height.html', '<p style="line-height:1e8px">x</p>'.repeat(50)],
  ['cell.html', '<table><tr><td style="height:1e8px">x</td></tr></table>'.repeat(50)],
  ['font-size.html', '<p style="font-size:1000000px">x</p>'.repeat(50)],
  ['bold.html', `<p>${'<b>x</b>'.repeat(99999)}</p>`],
];

// Drops each file on the window in turn and reports the message it ends with and
// the pages it made; then an agent's insertion and a paste of one tall picture.
const OPEN_EACH = (/** @type {string[]} */ paths) => `async () => {
  const pause = () => new Promise((done) => setTimeout(done, 50));
  while (!window.__brinmorwrite?.call) await pause();
  const app = window.__brinmorwrite;
  const MISSING = 'No such file or directory (os error 2)';
  const messages = [];
  new MutationObserver(() => messages.push(document.getElementById('status-msg').textContent))
    .observe(document.getElementById('status-msg'), { childList: true, characterData: true, subtree: true });
  const drop = (path) => window.__brinmorwriteShell.deliver('brinmorwrite:drag-drop', { kind: 'drop', paths: [path] });
  const ended = (from, name) => messages.slice(from).find((m) => m === 'Opened ' + name || (m.startsWith('Could not open') && !m.endsWith(MISSING)));
  // Drops reach the page once it listens for them: until then, one of nowhere is dropped again and again.
  while (!messages.some((m) => m.includes(MISSING))) {
    drop(${JSON.stringify('/nowhere/nowhere.html')});
    await pause();
  }
  const opened = {};
  for (const path of ${JSON.stringify(paths)}) {
    const name = path.slice(path.lastIndexOf('/') + 1);
    const from = messages.length;
    drop(path);
    while (!ended(from, name)) await pause();
    opened[name] = { message: ended(from, name), pages: app.editor.paginator.flush() };
  }
  await app.call('new_document', { discard_changes: true });
  const inserted = await app.call('insert_content', { html: ${JSON.stringify(TALL_PICTURE)} });
  await app.call('new_document', { discard_changes: true });
  const clipboardData = new DataTransfer();
  clipboardData.setData('text/html', ${JSON.stringify(TALL_PICTURE)});
  app.editor.focus();
  app.editor.flow.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
  while (app.editor.history.states.at(-1)?.label !== 'Paste') await pause();
  return { opened, inserted: inserted.ok ? inserted.summary.pages : inserted.error, pasted: app.editor.paginator.flush() };
}`;

test('small files asking for huge pages open within what a page shows, and expanding ones are refused or open at once', async () => {
  const home = makeHome();
  try {
    execFileSync('python3', ['-c', WORD_FILES, home.root]);
    for (const [name, html] of HTML_FILES) writeFileSync(join(home.root, name), html);
    const names = ['line.docx', 'runs.docx', 'picture.docx', 'pictures.docx', ...HTML_FILES.map(([name]) => name)];
    const script = join(home.root, 'open.js');
    writeFileSync(script, OPEN_EACH(names.map((name) => join(home.root, name))));
    const run = runPageScript(home.env, script);
    try {
      assert.equal(await within(120000, run.exited, 'the page to open every file'), 0, run.stderr());
      const { opened, inserted, pasted } = JSON.parse(run.stdout());
      // Fifty blocks, none taller than a page of the largest size Word allows: two of these pages each, or three with a line of its largest font.
      for (const name of ['line.docx', 'picture.html', 'padding.html', 'margin.html', 'min-height.html', 'line-height.html', 'cell.html', 'font-size.html']) {
        assert.equal(opened[name].message, `Opened ${name}`, name);
        assert.ok(opened[name].pages <= 150, `${name}: ${opened[name].pages} pages`);
      }
      for (const name of ['runs.docx', 'bold.html']) assert.equal(opened[name].message, `Opened ${name}`);
      assert.equal(
        opened['picture.docx'].message,
        "Could not open the file: The Word document's pictures are too large to open (120 MB; the limit is 64 MB).",
      );
      assert.equal(
        opened['pictures.docx'].message,
        "Could not open the file: The Word document's pictures are too large to open (6000 MB; the limit is 64 MB).",
      );
      // One picture no taller than the page's text area.
      assert.deepEqual({ inserted, pasted }, { inserted: 1, pasted: 1 });
    } finally {
      await run.stop();
    }
  } finally {
    home.remove();
  }
});
