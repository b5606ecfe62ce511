// Files past their size limit, asked for by the page in the real window (the
// program's shell, page and document commands in `brinmor-webkit-bench`): a
// 200 MB Word file once painted nothing for minutes, took gigabytes and
// ended in an empty document without a word.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, openSync, ftruncateSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, runPageScript, within } from './harness.mjs';

const MB = 1024 * 1024;

/** The most the process has held in memory, in bytes; 0 once it has ended. */
function peakMemory(/** @type {number | undefined} */ pid) {
  try {
    return Number(/^VmHWM:\s*(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}

test('a 200 MB Word file and a 50 MB HTML file are refused with their size before they are read', async () => {
  const home = makeHome();
  try {
    /** @type {Record<string, string>} */
    const files = {};
    for (const [name, size] of /** @type {const} */ ([['picture.docx', 200], ['page.html', 50]])) {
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
      const sampler = setInterval(() => (peak = Math.max(peak, peakMemory(run.child.pid))), 50);
      const status = await within(60000, run.exited, 'the host to report');
      clearInterval(sampler);
      assert.equal(status, 0, run.stderr());
      assert.deepEqual(JSON.parse(run.stdout()), {
        docx: 'The document is too large to open (200 MB; the limit is 32 MB).',
        html: 'The document is too large to open (50 MB; the limit is 8 MB).',
      });
      assert.ok(peak < 200 * MB, `the program held ${Math.round(peak / MB)} MB`);
    } finally {
      await run.stop();
    }
  } finally {
    home.remove();
  }
});
