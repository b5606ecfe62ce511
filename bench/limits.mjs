// Benchmark: the largest inputs the real program takes (WebKitGTK under Xvfb,
// MCP on standard input and output), from one run. For each kind of input, at
// sizes up to its limit and one step past it: the time until the program
// answers, and the peak memory of the program with its helper processes.
//
//   xvfb-run -a node bench/limits.mjs [--only=KIND,…] [--wait=SECONDS] [--KIND=SIZE,…]
//   (kinds: curve, long, html, insert, replace, bytes, nested, docx, picture; every
//   kind unless named; a call that has no answer after --wait, default 120,
//   counts as a hang)
//
// curve: what the limits are set from. A document of that many blocks (a
// book's mix of headings, paragraphs, lists and small tables; default 10k,
// 20k, 40k, 80k), of that many MB of text in word-processor paragraphs, and a
// plain text of that many MB (both 1, 2, 4, 8), each put into the editor of a
// fresh window past the limits too (the blocks and paragraphs straight into
// the editor, the plain text through an agent's open_document): the time
// until every page is placed, until the first frame after the load, of a
// keystroke in the middle of it (key to the next frame; for plain text also
// an agent's one-letter insert_content), and the peak memory of the window's
// processes. Then Word documents pandoc writes from that many Markdown blocks
// (--curve-docx, default 10000, 17500, 23300: about 17k, 30k and 40k blocks),
// imported in the page and placed: the time until every page is placed,
// until the first frame, and of the import alone.
//
// long: a book of 20,000 paragraphs of that many bytes of markup each
// (default 600, 1200), put into the editor as the curve's blocks are.
//
// html: open_document of an HTML file of that many short paragraphs. insert:
// insert_content of that many lines of text. replace: replace_document of
// that many paragraphs. bytes: insert_content of one line of that many MB.
// nested: replace_document of divs nested that deep. docx: a .docx of that
// many MB, one stored picture, named on the command line, timed from the
// launch until get_state shows it open (or, refused, until the first answer),
// next to an empty start. picture: one picture of that many MB (default 16)
// on each road a picture takes, with the peak memory each process (native,
// web, network) gained: a Word file holding it opened from the command line
// (against an empty start), saving that document as HTML (save_document), an
// agent's insert_content of an img with a data address (a picture of a
// quarter of the size, for the agent's content limit), and a picture pasted
// into the flow in the page host (the road of Insert Picture and of dropped
// pictures too: each hands the editor a File). Call times include a get_state after the call, which
// waits for the editor to be done. Every size runs in a fresh program with a
// private home; inputs are written to a temporary folder. Binaries come from
// $BRINMOR_BUILD_DIR/bin (default build/bin).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { crc32, deflateSync } from 'node:zlib';
import { numberOption } from './bench_args.mjs';
import { StdioClient, descendants, freePort, launch, makeHome, runPageScript, stopProgram } from '../tests/e2e/harness.mjs';
import { bookHtml } from './book.mjs';
import { bundleModule, runInWebKit } from './engines.mjs';
import { familyRss } from './family_memory.mjs';
import { writeWordDocument } from './word_document.mjs';

const MB = 1024 * 1024;
const waitMs = numberOption('wait', 120) * 1000;
const onlyArg = process.argv.find((arg) => arg.startsWith('--only='));
const only = onlyArg ? onlyArg.slice('--only='.length).split(',') : null;
const folder = mkdtempSync(join(tmpdir(), 'brinmor-limits-bench-'));

const sentence = (/** @type {number} */ i) => `Paragraph ${i} holds a sentence of ordinary words that runs on for one line.`;

/** Paragraphs of about 800 characters, `megabytes` MB of them. */
function longParagraphsHtml(/** @type {number} */ megabytes) {
  const paragraph = `<p>${Array.from({ length: 10 }, (_, i) => sentence(i)).join(' ')}</p>`;
  return paragraph.repeat(Math.ceil((megabytes * MB) / paragraph.length));
}

/** `count` paragraphs of about `bytes` bytes of markup each. */
function paragraphsOfBytes(/** @type {number} */ count, /** @type {number} */ bytes) {
  const words = Array.from({ length: Math.ceil(bytes / 80) + 1 }, (_, i) => sentence(i)).join(' ');
  return Array.from({ length: count }, (_, i) => `<p>${i} ${words.slice(0, bytes - 8 - String(i).length)}</p>`).join('');
}

/** A plain text of `megabytes` MB in lines of about 80 characters. */
function plainText(/** @type {number} */ megabytes) {
  const line = `${sentence(0)}\n`;
  return line.repeat(Math.floor((megabytes * MB) / line.length));
}

/** HTML of `count` short paragraphs. */
function paragraphsHtml(/** @type {number} */ count) {
  return Array.from({ length: count }, (_, i) => `<p>${sentence(i)}</p>\n`).join('');
}

/** `count` lines of text. */
function textLines(/** @type {number} */ count) {
  return Array.from({ length: count }, (_, i) => sentence(i)).join('\n');
}

/**
 * A Word package of one paragraph and one picture of `bytes` bytes, every part stored.
 * @param {number} bytes
 * @param {Buffer} [given] the picture's file, else filler behind a PNG signature
 */
function docxWithPicture(bytes, given) {
  const picture = given ?? Buffer.alloc(bytes, 0x55);
  // A PNG signature is all the import looks at: the extension decides the type.
  if (!given) Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(picture);
  const w = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
  const r = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  const entries = [
    ['[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'],
    ['_rels/.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${r}/officeDocument" Target="word/document.xml"/></Relationships>`],
    ['word/_rels/document.xml.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId5" Type="${r}/image" Target="media/picture.png"/></Relationships>`],
    ['word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${w}" xmlns:r="${r}" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><w:body><w:p><w:r><w:t>A picture follows.</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline><wp:extent cx="952500" cy="952500"/><a:graphic><a:graphicData><a:blip r:embed="rId5"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p></w:body></w:document>`],
    ['word/media/picture.png', picture],
  ];
  /** @type {Buffer[]} */
  const locals = [];
  /** @type {Buffer[]} */
  const centrals = [];
  let offset = 0;
  for (const [name, content] of entries) {
    const data = Buffer.isBuffer(content) ? content : Buffer.from(/** @type {string} */ (content));
    const nameBytes = Buffer.from(/** @type {string} */ (name));
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

/** The program's processes by role: itself, and WebKit's web and network processes below it. */
function roles(/** @type {number} */ pid) {
  /** @type {Record<'native' | 'web' | 'network', number[]>} */
  const found = { native: [pid], web: [], network: [] };
  for (const member of descendants(pid)) {
    let name = '';
    try {
      name = readFileSync(`/proc/${member}/comm`, 'utf8');
    } catch {
      continue;
    }
    if (name.startsWith('WebKitWebProc')) found.web.push(member);
    else if (name.startsWith('WebKitNetwork')) found.network.push(member);
  }
  return found;
}

/** One field of /proc/PID/status in bytes, 0 for a process that has ended. */
function statusBytes(/** @type {number} */ pid, /** @type {string} */ field) {
  try {
    const kb = new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1];
    return Number(kb ?? 0) * 1024;
  } catch {
    return 0;
  }
}

/** Each role's memory by one status field (VmRSS now, VmHWM the peak since the last reset). */
function roleBytes(/** @type {number} */ pid, /** @type {string} */ field) {
  const found = roles(pid);
  const sum = (/** @type {number[]} */ pids) => pids.reduce((total, member) => total + statusBytes(member, field), 0);
  return { native: sum(found.native), web: sum(found.web), network: sum(found.network) };
}

/** Starts every process's peak afresh from its present size. */
function resetPeaks(/** @type {number} */ pid) {
  for (const member of [pid, ...descendants(pid)]) {
    try {
      writeFileSync(`/proc/${member}/clear_refs`, '5');
    } catch {
      // Ended meanwhile.
    }
  }
}

/** A PNG of noise (so it barely compresses) whose file is about `bytes` long. */
function noisePng(/** @type {number} */ bytes) {
  const width = 2048;
  const height = Math.max(1, Math.ceil(bytes / (width * 3 + 1)));
  const rows = Buffer.alloc(height * (width * 3 + 1));
  for (let at = 0; at < rows.length; at += 4) rows.writeUInt32LE((Math.random() * 0x100000000) >>> 0, Math.min(at, rows.length - 4));
  for (let row = 0; row < height; row++) rows[row * (width * 3 + 1)] = 0;
  const chunk = (/** @type {string} */ type, /** @type {Buffer} */ data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 0 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Divs nested `depth` deep around one word. */
function nestedDivs(/** @type {number} */ depth) {
  return `${'<div>'.repeat(depth)}deep${'</div>'.repeat(depth)}`;
}

/**
 * A fresh program on a private home; `args` after --mcp.
 * @param {string[]} [args]
 */
async function start(args = []) {
  const home = makeHome();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  const began = performance.now();
  const app = launch(['--mcp', ...args], { env });
  const client = new StdioClient(app.child);
  let peak = 0;
  const pid = /** @type {number} */ (app.child.pid);
  const sampler = setInterval(() => (peak = Math.max(peak, familyRss(pid))), 100);
  return {
    client,
    began,
    peak: () => Math.max(peak, familyRss(pid)),
    /** Each role's peak since the start or the last `resetPeaks`, and its size at that reset. */
    peaks: () => roleBytes(pid, 'VmHWM'),
    resetPeaks: () => {
      resetPeaks(pid);
      return roleBytes(pid, 'VmRSS');
    },
    stop: async () => {
      clearInterval(sampler);
      await stopProgram(app);
      home.remove();
    },
  };
}

/**
 * One tool call: its milliseconds and its answer, or what stopped it.
 * @param {StdioClient} client
 * @param {string} name
 * @param {Record<string, unknown>} args
 */
async function call(client, name, args) {
  const begin = performance.now();
  try {
    const answer = await client.request('tools/call', { name, arguments: args }, waitMs);
    const result = answer.result;
    const text = result ? String(result.content?.[0]?.text ?? '') : String(answer.error?.message);
    return { ms: performance.now() - begin, outcome: result?.isError || !result ? `refused: ${text.slice(0, 90)}` : 'done' };
  } catch (error) {
    return { ms: performance.now() - begin, outcome: `no answer: ${/** @type {Error} */ (error).message.slice(0, 60)}` };
  }
}

/**
 * @param {string} kind
 * @param {string} size
 * @param {{ ms: number, outcome: string }} figures
 * @param {number} peak
 */
function report(kind, size, { ms, outcome }, peak) {
  const time = ms < 10000 ? `${ms.toFixed(0)} ms` : `${(ms / 1000).toFixed(1)} s`;
  console.log(`${kind.padEnd(8)} ${size.padStart(10)}  ${time.padStart(9)}  ${(peak / MB).toFixed(0).padStart(6)} MB peak  ${outcome}`);
}

/**
 * One program per size: `prepare` makes the tool call's arguments.
 * @param {string} kind
 * @param {number[]} sizes
 * @param {(size: number) => string} label
 * @param {string} tool
 * @param {(size: number) => Record<string, unknown>} prepare
 */
async function eachCall(kind, sizes, label, tool, prepare) {
  for (const size of sizes) {
    const args = prepare(size);
    const run = await start();
    try {
      await run.client.request('tools/call', { name: 'get_state', arguments: {} }, 60000);
      const figures = await call(run.client, tool, args);
      // The editor answers the next call only once the last one's work is done.
      const after = figures.outcome === 'done' ? await call(run.client, 'get_state', {}) : null;
      report(kind, label(size), after ? { ms: figures.ms + after.ms, outcome: figures.outcome } : figures, run.peak());
    } finally {
      await run.stop();
    }
  }
}

/**
 * @param {string} road
 * @param {string} outcome
 * @param {{ native: number, web: number, network: number }} peaks
 * @param {{ native: number, web: number, network: number }} base
 */
function reportRoles(road, outcome, peaks, base) {
  const mb = (/** @type {'native' | 'web' | 'network'} */ role) =>
    `${role} ${(peaks[role] / MB).toFixed(0).padStart(5)} MB (+${((peaks[role] - base[role]) / MB).toFixed(0)})`.padEnd(24);
  console.log(`picture  ${road.padEnd(22)} ${mb('native')}${mb('web')}${mb('network')} ${outcome}`);
}

/** Noise drawn on a canvas, encoded by the engine, pasted into the flow as a File. */
const pastePictureScript = (/** @type {number} */ bytes) => `async () => {
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  while (!document.title.startsWith('Untitled')) await sleep(50);
  const width = 2048;
  const height = Math.ceil(${bytes} / (width * 3));
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  const image = context.createImageData(width, height);
  for (let at = 0; at < image.data.length; at += 65536) crypto.getRandomValues(image.data.subarray(at, at + 65536));
  for (let at = 3; at < image.data.length; at += 4) image.data[at] = 255;
  context.putImageData(image, 0, 0);
  const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'));
  canvas.width = canvas.height = 0;
  const file = new File([blob], 'noise.png', { type: 'image/png' });
  await sleep(3000);
  const flow = document.getElementById('flow');
  const clipboardData = new DataTransfer();
  clipboardData.items.add(file);
  const start = Date.now();
  flow.focus();
  flow.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
  while (!flow.querySelector('img')) await sleep(20);
  const inserted = Date.now();
  await sleep(3000);
  return { start, inserted, end: Date.now(), bytes: file.size, src: flow.querySelector('img').getAttribute('src').length };
}`;

/** The picture pasted in the page host, with each role's resident size sampled around it. */
async function pastePicture(/** @type {number} */ bytes) {
  const home = makeHome();
  const script = join(home.root, 'paste.js');
  writeFileSync(script, pastePictureScript(bytes));
  const run = runPageScript(home.env, script);
  const pid = /** @type {number} */ (run.child.pid);
  /** @type {{ at: number, bytes: { native: number, web: number, network: number } }[]} */
  const samples = [];
  const sampler = setInterval(() => samples.push({ at: Date.now(), bytes: roleBytes(pid, 'VmRSS') }), 25);
  try {
    const status = await run.exited;
    if (status !== 0) throw new Error(`the page host ended with status ${status}: ${run.stderr()}`);
    const { start, inserted, end, bytes: fileBytes } = JSON.parse(run.stdout());
    const before = samples.filter((sample) => sample.at < start).at(-1)?.bytes ?? { native: 0, web: 0, network: 0 };
    const during = samples.filter((sample) => sample.at >= start && sample.at <= end);
    const peak = { ...before };
    for (const { bytes: sample } of during) {
      for (const role of /** @type {const} */ (['native', 'web', 'network'])) peak[role] = Math.max(peak[role], sample[role]);
    }
    reportRoles(`paste ${(fileBytes / MB).toFixed(1)} MB`, `inserted in ${inserted - start} ms`, peak, before);
  } finally {
    clearInterval(sampler);
    await run.stop();
    home.remove();
  }
}

/**
 * The page script of one point of the curve: `content` goes into the editor,
 * then a key is typed in its middle.
 * @param {'flow' | 'text'} road
 */
const curveScript = (/** @type {string} */ content, road) => `async () => {
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
  while (!window.__brinmorwrite?.call) await sleep(50);
  const { editor, call } = window.__brinmorwrite;
  const content = ${JSON.stringify(content)};
  await frame();
  const start = performance.now();
  let agentInsert = null;
  if (${JSON.stringify(road)} === 'text') {
    const opened = await call('open_document', { name: 'curve.txt', text: content, discard_changes: true });
    if (!opened.ok) return { refused: opened.error };
  } else {
    editor.load(content, 'Open');
  }
  await frame();
  const painted = performance.now();
  if (!editor.plainText) editor.paginator.flush();
  const placed = performance.now();
  let typedAt;
  if (editor.plainText) {
    const input = editor.plainInput;
    input.focus();
    input.setSelectionRange(input.value.length >> 1, input.value.length >> 1);
    const before = performance.now();
    const inserted = await call('insert_content', { text: 'x' });
    agentInsert = inserted.ok ? performance.now() - before : inserted.error;
    await frame();
    typedAt = performance.now();
    document.execCommand('insertText', false, 'y');
  } else {
    const middle = editor.flow.children[editor.flow.children.length >> 1];
    editor.selection.caretTo(middle, true);
    editor.flow.focus();
    await frame();
    typedAt = performance.now();
    document.execCommand('insertText', false, 'y');
  }
  await frame();
  const typed = performance.now();
  return {
    placed: placed - start,
    firstPaint: painted - start,
    keystroke: typed - typedAt,
    agentInsert,
    pages: editor.plainText ? null : editor.paginator.pages,
  };
}`;

/** One point of the curve in a fresh window, with the peak memory of its processes. */
async function curvePoint(/** @type {string} */ label, /** @type {string} */ content, /** @type {'flow' | 'text'} */ road) {
  const home = makeHome();
  const script = join(home.root, 'curve.js');
  writeFileSync(script, curveScript(content, road));
  const run = runPageScript(home.env, script, Math.ceil(waitMs / 1000));
  const pid = /** @type {number} */ (run.child.pid);
  let peak = 0;
  const sampler = setInterval(() => (peak = Math.max(peak, familyRss(pid))), 100);
  try {
    const status = await run.exited;
    const seconds = (/** @type {number} */ ms) => (ms < 10000 ? `${ms.toFixed(0)} ms` : `${(ms / 1000).toFixed(1)} s`);
    if (status !== 0) {
      console.log(`curve ${label.padStart(14)}  no answer: ${run.stderr().split('\n').find((line) => line.includes('brinmor-webkit-bench')) ?? status}`);
      return;
    }
    const result = JSON.parse(run.stdout());
    if (result.refused) {
      console.log(`curve ${label.padStart(14)}  refused: ${result.refused}`);
      return;
    }
    const agent = result.agentInsert === null ? '' : `  agent insert ${typeof result.agentInsert === 'number' ? seconds(result.agentInsert) : result.agentInsert}`;
    const pages = result.pages === null ? '' : `  ${result.pages} pages`;
    console.log(
      `curve ${label.padStart(14)}  placed ${seconds(result.placed).padStart(8)}  first paint ${seconds(result.firstPaint).padStart(8)}  ` +
        `keystroke ${seconds(result.keystroke).padStart(7)}  ${(peak / MB).toFixed(0).padStart(5)} MB peak${pages}${agent}`,
    );
  } finally {
    clearInterval(sampler);
    await run.stop();
    home.remove();
  }
}

/**
 * A Word document pandoc writes from `size` Markdown blocks (about 1.7 times
 * as many blocks as the limits count them), imported in the page of a fresh
 * window, loaded into the editor and placed in one go.
 * @param {string} prelude
 * @param {number} size
 */
async function docxCurvePoint(prelude, size) {
  const path = writeWordDocument(folder, size);
  const base64 = readFileSync(path).toString('base64');
  const seconds = (/** @type {number} */ ms) => (ms < 10000 ? `${ms.toFixed(0)} ms` : `${(ms / 1000).toFixed(1)} s`);
  try {
    const result = /** @type {Awaited<ReturnType<typeof globalThis.brinmorDocxCurvePoint>>} */ (
      await runInWebKit(`async () => globalThis.brinmorDocxCurvePoint(${JSON.stringify(base64)})`, { prelude, timeoutSeconds: Math.ceil(waitMs / 1000) })
    );
    const label = `${(result.blocks / 1000).toFixed(1)}k docx`;
    console.log(
      `curve ${label.padStart(14)}  placed ${seconds(result.placedMs).padStart(8)}  first paint ${seconds(result.firstPaintMs).padStart(8)}  ` +
        `import ${seconds(result.importMs).padStart(8)}  ${result.pages} pages`,
    );
  } catch (error) {
    console.log(`curve ${`${size} md docx`.padStart(14)}  no answer: ${/** @type {Error} */ (error).message.slice(0, 90)}`);
  }
}

const sizesOf = (/** @type {string} */ kind, /** @type {number[]} */ defaults) => {
  const named = process.argv.find((arg) => arg.startsWith(`--${kind}=`));
  return named ? named.slice(kind.length + 3).split(',').map(Number) : defaults;
};
const paragraphs = (/** @type {number} */ count) => `${count} paras`;
const kinds = {
  curve: async () => {
    for (const blocks of sizesOf('curve', [10000, 20000, 40000, 80000])) {
      await curvePoint(`${blocks / 1000}k blocks`, bookHtml(blocks), 'flow');
    }
    for (const megabytes of sizesOf('curve-text', [1, 2, 4, 8])) {
      await curvePoint(`${megabytes} MB paras`, longParagraphsHtml(megabytes), 'flow');
    }
    for (const megabytes of sizesOf('curve-text', [1, 2, 4, 8])) {
      await curvePoint(`${megabytes} MB text`, plainText(megabytes), 'text');
    }
    const prelude = await bundleModule('bench/docx_curve_page.ts', '__brinmorDocxCurve');
    for (const size of sizesOf('curve-docx', [10000, 17500, 23300])) {
      await docxCurvePoint(prelude, size);
    }
  },
  long: async () => {
    for (const bytes of sizesOf('long', [600, 1200])) {
      const html = paragraphsOfBytes(20000, bytes);
      await curvePoint(`20k × ${bytes} B (${(html.length / MB).toFixed(1)} MB)`, html, 'flow');
    }
  },
  html: () =>
    eachCall('html', sizesOf('html', [2500, 5000, 10000, 20000]), paragraphs, 'open_document', (count) => {
      const path = join(folder, `open${count}.html`);
      writeFileSync(path, paragraphsHtml(count));
      return { path };
    }),
  insert: () =>
    eachCall('insert', sizesOf('insert', [2500, 5000, 10000, 20000]), (count) => `${count} lines`, 'insert_content', (count) => ({
      text: textLines(count),
    })),
  replace: () =>
    eachCall('replace', sizesOf('replace', [2500, 5000, 10000, 20000]), paragraphs, 'replace_document', (count) => ({
      html: paragraphsHtml(count),
    })),
  bytes: () =>
    eachCall('bytes', sizesOf('bytes', [16]), (size) => `${size} MB`, 'insert_content', (size) => ({
      text: 'x'.repeat(size * MB),
    })),
  nested: () =>
    eachCall('nested', sizesOf('nested', [1000, 5000, 10000, 100000]), (depth) => `${depth} deep`, 'replace_document', (depth) => ({
      html: nestedDivs(depth),
    })),
  docx: async () => {
    const empty = await start();
    await empty.client.request('tools/call', { name: 'get_state', arguments: {} }, 60000);
    report('docx', 'empty start', { ms: performance.now() - empty.began, outcome: 'started' }, empty.peak());
    await empty.stop();
    for (const size of sizesOf('docx', [8, 16, 30, 40, 200])) {
      const path = join(folder, `picture${size}.docx`);
      writeFileSync(path, docxWithPicture(size * MB));
      const run = await start([path]);
      try {
        let outcome = 'no answer';
        // A refused file leaves the empty document: it is given a few seconds after the first answer.
        let firstAnswer = Infinity;
        while (performance.now() - run.began < Math.min(waitMs, firstAnswer + 5000)) {
          const answer = await call(run.client, 'get_state', {});
          if (answer.outcome !== 'done') continue;
          firstAnswer = Math.min(firstAnswer, performance.now() - run.began);
          const state = JSON.parse((await run.client.tool('get_state')).text);
          if (state.document.name === `picture${size}`) {
            outcome = 'opened';
            break;
          }
          outcome = 'not opened';
          await new Promise((done) => setTimeout(done, 250));
        }
        const ms = outcome === 'not opened' ? firstAnswer : performance.now() - run.began;
        report('docx', `${size} MB`, { ms, outcome }, run.peak());
      } finally {
        await run.stop();
      }
    }
  },
  picture: async () => {
    for (const size of sizesOf('picture', [16])) {
      const empty = await start();
      await empty.client.request('tools/call', { name: 'get_state', arguments: {} }, 60000);
      const emptyPeaks = empty.peaks();
      await empty.stop();

      const png = noisePng(size * MB);
      const path = join(folder, `picture${size}.docx`);
      writeFileSync(path, docxWithPicture(png.length, png));
      const run = await start([path]);
      try {
        let opened = false;
        while (!opened && performance.now() - run.began < waitMs) {
          const answer = await call(run.client, 'get_state', {});
          if (answer.outcome === 'done') opened = JSON.parse((await run.client.tool('get_state')).text).document.name === `picture${size}`;
          if (!opened) await new Promise((done) => setTimeout(done, 250));
        }
        reportRoles(`open docx ${size} MB`, opened ? 'opened (against an empty start)' : 'not opened', run.peaks(), emptyPeaks);
        const base = run.resetPeaks();
        const saved = await call(run.client, 'save_document', { path: join(folder, `picture${size}.html`) });
        reportRoles('save as HTML', saved.outcome, run.peaks(), base);
      } finally {
        await run.stop();
      }

      const agent = await start();
      try {
        await agent.client.request('tools/call', { name: 'get_state', arguments: {} }, 60000);
        const small = noisePng((size * MB) / 4);
        const html = `<p><img src="data:image/png;base64,${small.toString('base64')}"></p>`;
        const base = agent.resetPeaks();
        const inserted = await call(agent.client, 'insert_content', { html });
        const after = inserted.outcome === 'done' ? await call(agent.client, 'get_state', {}) : null;
        reportRoles(`agent img ${(small.length / MB).toFixed(1)} MB`, after ? after.outcome : inserted.outcome, agent.peaks(), base);
      } finally {
        await agent.stop();
      }

      await pastePicture(size * MB);
    }
  },
};

try {
  console.log('kind           size   answer      memory');
  for (const [kind, measure] of Object.entries(kinds)) if (!only || only.includes(kind)) await measure();
} finally {
  rmSync(folder, { recursive: true, force: true });
}
