// Files past their size limit, asked for by the page in the real window (the
// program's shell, page and document commands in `brinmor-webkit-bench`): a
// 200 MB Word file once painted nothing for minutes, took gigabytes and
// ended in an empty document without a word.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, openSync, ftruncateSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { StdioClient, findWindow, launchInHome, makeHome, processMemory, runPageScript, within } from './harness.mjs';

const MB = 1024 * 1024;

test('a 200 MB Word file and a 200 MB HTML file are refused with their size before they are read', async () => {
  const home = makeHome();
  try {
    /** @type {Record<string, string>} */
    const files = {};
    for (const [name, size] of /** @type {const} */ ([['picture.docx', 200], ['page.html', 200]])) {
      const path = join(home.root, name);
      // Sparse: the size is real, the disk blocks are not.
      const fd = openSync(path, 'w');
      ftruncateSync(fd, size * MB);
      closeSync(fd);
      files[name] = path;
    }
    const script = join(home.root, 'read.js');
    writeFileSync(
      script,
      `async () => {
        const read = (path) => window.__brinmorwriteInvoke(JSON.stringify({ cmd: 'read_document_file', args: { path } }))
          .then((answer) => 'read ' + String(answer).length + ' characters', (error) => String(error?.message ?? error));
        return { docx: await read(${JSON.stringify(files['picture.docx'])}), html: await read(${JSON.stringify(files['page.html'])}) };
      }`,
    );
    const run = runPageScript(home.env, script);
    try {
      let peak = 0;
      const sampler = setInterval(() => {
        try {
          peak = Math.max(peak, processMemory(run.child.pid, 'VmHWM'));
        } catch {
          // The host has ended; its last sample stands.
        }
      }, 50);
      const status = await within(60000, run.exited, 'the host to report');
      clearInterval(sampler);
      assert.equal(status, 0, run.stderr());
      assert.deepEqual(JSON.parse(run.stdout()), {
        docx: 'The document is too large to open (200 MB; the limit is 88 MB).',
        html: 'The document is too large to open (200 MB; the limit is 128 MB).',
      });
      assert.ok(peak < 200 * MB, `the program held ${Math.round(peak / MB)} MB`);
    } finally {
      await run.stop();
    }
  } finally {
    home.remove();
  }
});

/** A PNG chunk: length, type, data and the CRC of type and data. */
function pngChunk(/** @type {string} */ type, /** @type {Buffer} */ data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

/** A PNG of one pixel, `bytes` long: a private chunk the decoder skips makes up the size. */
function paddedPng(/** @type {number} */ bytes) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(1, 0);
  header.writeUInt32BE(1, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const parts = [
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(Buffer.from([0, 200, 40, 40]))),
  ];
  const end = pngChunk('IEND', Buffer.alloc(0));
  const used = parts.reduce((sum, part) => sum + part.length, 0) + end.length + 12;
  return Buffer.concat([...parts, pngChunk('prVt', Buffer.alloc(bytes - used, 7)), end]);
}

/**
 * Runs the program for an agent (`--mcp`), fills its document with `fill`,
 * checks that an insertion of `past` more is refused with `refusal`, saves the
 * document as HTML, opens that file again and saves it once more. Answers the
 * size of the file saved and the body of each of the two files.
 * @param {(use: (name: string, args: Record<string, unknown>) => Promise<string>) => Promise<void>} fill
 * @param {Record<string, unknown>} past
 * @param {string} refusal
 */
async function savedAndReopened(fill, past, refusal) {
  const { home, app, stop } = launchInHome(['--mcp']);
  try {
    const client = new StdioClient(app.child);
    await findWindow(app.child.pid);
    const use = client.toolText.bind(client);
    await fill(use);
    assert.deepEqual(await client.tool('insert_content', past), { isError: true, text: refusal });

    const saved = join(home.root, 'saved.html');
    await use('save_document', { path: saved });
    await use('open_document', { path: saved, discard_changes: true });
    const again = join(home.root, 'again.html');
    await use('save_document', { path: again });
    const body = (/** @type {string} */ path) => /<body>[^]*<\/body>/.exec(readFileSync(path, 'latin1'))?.[0] ?? '';
    return { savedBytes: statSync(saved).size, first: body(saved), again: body(again) };
  } finally {
    await stop();
  }
}

test('a document whose pictures reach their limit is saved as HTML and opens again; a byte more is refused', async () => {
  // 64 MB of pictures, each of its agent calls within the 8 MB an agent may hand over.
  const limit = 64 * MB;
  const sizes = [...Array.from({ length: 11 }, () => 6_000_000)];
  sizes.push(limit - sizes.reduce((sum, size) => sum + size, 0));
  const { savedBytes, first, again } = await savedAndReopened(
    async (use) => {
      for (const size of sizes) {
        await use('insert_content', { html: `<p><img alt="" src="data:image/png;base64,${paddedPng(size).toString('base64')}"></p>` });
      }
    },
    { html: '<p><img alt="" src="data:image/png;base64,AA=="></p>' },
    'The content is too large to insert (65 MB; the limit is 64 MB).',
  );
  assert.ok(savedBytes > 8 * MB, 'the pictures are in the file');
  assert.equal(first.match(/<img /g)?.length, sizes.length);
  assert.ok(again === first, 'the reopened document is the one saved, every picture in it');
});

// A book of 20,000 paragraphs of about 600 bytes came in by agents' inserts
// and was saved as HTML; the program then refused to open that file (12 MB of
// markup, past the 8 MB an HTML file's markup was held to).
test('a book of 20,000 long paragraphs saved as HTML by an agent opens again whole; a paragraph more of text is refused', async () => {
  const filler = 'a paragraph of ordinary words that runs on '.repeat(15).slice(0, 590);
  const paragraphs = (/** @type {number} */ from, /** @type {number} */ count) =>
    Array.from({ length: count }, (_, i) => `<p>${String(from + i).padStart(6, '0')} ${filler}</p>`).join('');
  const { savedBytes, first, again } = await savedAndReopened(
    async (use) => {
      // 12 MB in all, each agent call within the 8 MB one may hand over.
      await use('replace_document', { html: paragraphs(0, 10_000) });
      await use('insert_content', { html: paragraphs(10_000, 10_000) });
    },
    { text: 'x'.repeat(700_000) },
    'The content is too large to insert (13 MB; the limit is 12 MB).',
  );
  assert.ok(savedBytes > 12_000_000, 'the whole book is in the file');
  assert.ok((first.match(/<p>/g)?.length ?? 0) > 20_000 - 2, 'every paragraph was saved');
  assert.ok(again === first, 'the reopened document is the one saved, every paragraph in it');
});
