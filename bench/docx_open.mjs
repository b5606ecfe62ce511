// DOCX open bench: Word documents of 500 and 5,000 paragraphs written by pandoc,
// imported by the page in WebKitGTK (the real window, under Xvfb) and in Chromium,
// beside pandoc and LibreOffice converting the same files to HTML. One run each;
// prints times and ratios, and how the import grows with the document.
//
//   node bench/docx_open.mjs [sizes…]      (sizes default to 500 5000)
//
// Needs pandoc and LibreOffice Writer (soffice) on the PATH; binaries come from
// $BRINMOR_BUILD_DIR/bin (default build/bin). The import is measured without
// pagination: the open flow and its first drawn pages are not part of it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sizesOr } from './bench_args.mjs';
import { bundleModule, eachSize } from './engines.mjs';
import { writeWordDocument } from './word_document.mjs';

const sizes = sizesOr([500, 5000]);
const folder = mkdtempSync(join(tmpdir(), 'brinmor-docx-bench-'));

/**
 * @param {string} program
 * @param {string[]} args
 */
function wallMs(program, args) {
  const started = process.hrtime.bigint();
  execFileSync(program, args, { stdio: 'ignore', env: { ...process.env, HOME: folder } });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

/** @type {Map<number, Buffer>} */
const files = new Map();
/** @type {Map<number, { pandoc: number, libreoffice: number }>} */
const peers = new Map();
for (const size of sizes) {
  const docx = writeWordDocument(folder, size);
  files.set(size, readFileSync(docx));
  peers.set(size, {
    pandoc: wallMs('pandoc', ['-f', 'docx', '-t', 'html', '-o', join(folder, `pandoc${size}.html`), docx]),
    libreoffice: wallMs('soffice', ['--headless', '--convert-to', 'html', '--outdir', join(folder, 'lo'), docx]),
  });
}

const prelude = await bundleModule('bench/docx_open_page.ts', '__brinmorDocxOpenBench');
// Every size has its file and its peers' times from the loop above.
const fileOf = (/** @type {number} */ size) => /** @type {Buffer} */ (files.get(size));
const runFor = (/** @type {number} */ size) => `() => globalThis.brinmorDocxOpenBench(${JSON.stringify(fileOf(size).toString('base64'))})`;
const ms = (/** @type {number} */ value) => `${value.toFixed(value < 10 ? 2 : 0)} ms`;
const times = (/** @type {number} */ value) => `${value.toFixed(2)}x`;

/** @typedef {Awaited<ReturnType<typeof globalThis.brinmorDocxOpenBench>>} Import */
/** @type {Map<number, number>} */
const imports = new Map();
try {
  for await (const run of eachSize(sizes, runFor, { prelude, timeoutSeconds: 600 })) {
    const { size } = run;
    const webkit = /** @type {Import} */ (run.webkit);
    const chrome = /** @type {Import} */ (run.chrome);
    const peer = /** @type {{ pandoc: number, libreoffice: number }} */ (peers.get(size));
    imports.set(size, webkit.ms);
    console.log(`${size} paragraphs (${fileOf(size).length} bytes, ${webkit.blocks} blocks, ${webkit.characters} characters):`);
    console.log(`  import in WebKitGTK ${ms(webkit.ms)}, in Chromium ${ms(chrome.ms)} (WebKitGTK/Chromium ${times(webkit.ms / chrome.ms)})`);
    console.log(`  pandoc to HTML ${ms(peer.pandoc)} (WebKitGTK import/pandoc ${times(webkit.ms / peer.pandoc)})`);
    console.log(`  LibreOffice to HTML ${ms(peer.libreoffice)} (WebKitGTK import/LibreOffice ${times(webkit.ms / peer.libreoffice)})`);
  }
  const [small, large] = [sizes[0] ?? 0, sizes.at(-1) ?? 0];
  const [smallMs, largeMs] = [imports.get(small), imports.get(large)];
  if (small !== large && smallMs !== undefined && largeMs !== undefined) {
    console.log(`growth ${small} → ${large} paragraphs: size ${times(large / small)}, WebKitGTK import ${times(largeMs / smallMs)}`);
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
