// The ZIP container under Word documents: what opening refuses, what reading checks,
// and archives exchanged with Debian's zip/unzip and python3's zipfile.
import type { JSHandle, Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 as zlibCrc32 } from 'node:zlib';
import { test, expect, pageModule } from './fixtures';
import { craftZip, deflatedEntry, type CraftedEntry } from './zip_bytes';

type ZipModule = typeof import('../../web/formats/package/zip');
type Crc32Module = typeof import('../../web/formats/package/crc32');

async function loadZip(page: Page): Promise<JSHandle<ZipModule>> {
  await page.goto('/');
  return pageModule<ZipModule>(page, 'web/formats/package/zip.ts');
}

const MIB = 1024 * 1024;
const NO_DIRECTORY = 'This is not a Word document (no ZIP directory)';
const ZIP64 = 'ZIP64 and multi-disk Word documents are unsupported';
const DIRECTORY_DAMAGED = 'The Word document directory is damaged';
const DAMAGED = 'The Word document is damaged';
const PROTECTED = 'The Word document is password protected';
const TOO_LARGE = 'The Word document is too large to expand safely';
const AMBIGUOUS = 'The Word document contains ambiguous part names';
const UNSUPPORTED = 'The Word document uses unsupported compression';
const EXPANDS = 'The Word document expands beyond its permitted size';
const DAMAGED_DATA = 'The Word document contains damaged part data';

const stored = (name: string | Uint8Array, text = 'x', fields: Partial<CraftedEntry> = {}): CraftedEntry => ({
  name,
  data: Buffer.from(text),
  ...fields,
});
const numbered = (count: number): CraftedEntry[] => Array.from({ length: count }, (_, i) => stored(`p${i}`, ''));
const fakeEndRecord = Buffer.concat([Buffer.from([0x50, 0x4b, 0x05, 0x06]), Buffer.alloc(18)]);

// [case, archive, the sentence opening fails with, or the [key, partName] pairs it opens with]
const OPENING: [string, Uint8Array, string | [string, string][]][] = [
  ['a 21-byte file', new Uint8Array(21), NO_DIRECTORY],
  [
    'the only end-record signatures sit in a comment that stops short of the end',
    craftZip([stored('a')], { comment: Buffer.concat([fakeEndRecord, Buffer.from('tail')]), commentLength: 22 }),
    NO_DIRECTORY,
  ],
  ['a comment of 65,535 bytes', craftZip([stored('a')], { comment: Buffer.alloc(65_535, 0x50) }), [['a', 'a']]],
  ['an empty archive', craftZip([]), []],
  ['the end record on disk 1', craftZip([stored('a')], { disk: 1 }), ZIP64],
  ['the directory starting on disk 1', craftZip([stored('a')], { startDisk: 1 }), ZIP64],
  ['entries on this disk differing from the total', craftZip([stored('a'), stored('b')], { entriesOnDisk: 1 }), ZIP64],
  ['a ZIP64 entry count', craftZip([stored('a')], { total: 0xffff, entriesOnDisk: 0xffff }), ZIP64],
  ['a ZIP64 directory offset', craftZip([stored('a')], { directoryOffset: 0xffffffff }), ZIP64],
  ['10,000 entries', craftZip(numbered(10_000)), numbered(10_000).map(({ name }) => [name as string, name as string])],
  ['10,001 entries', craftZip(numbered(10_001)), DIRECTORY_DAMAGED],
  ['a directory size reaching into the end record', craftZip([stored('a')], { directorySize: 47 + 22 }), DIRECTORY_DAMAGED],
  ['a directory cut short before its last entry', craftZip([stored('a')], { total: 2, entriesOnDisk: 2 }), DAMAGED],
  ['a wrong central signature', craftZip([stored('a'), stored('b', 'x', { centralSignature: 0x02014b51 })]), DAMAGED],
  ['a local header reaching into the directory', craftZip([stored('a'), stored('b', 'x', { localOffset: 40 })]), DAMAGED],
  ['a wrong local signature', craftZip([stored('a', 'x', { localSignature: 0x04034b51 })]), DAMAGED],
  ['local and central methods that differ', craftZip([stored('a', 'x', { localMethod: 8 })]), DAMAGED],
  ['data running into the directory', craftZip([stored('a', 'x', { compressedSize: 2 })]), DAMAGED],
  ['an encrypted entry nobody reads', craftZip([stored('a'), stored('b', 'x', { flags: 1 })]), PROTECTED],
  [
    'declared sizes of exactly 128 MiB',
    craftZip([stored('a', 'x', { expandedSize: 64 * MIB }), stored('b', 'x', { expandedSize: 64 * MIB })]),
    [['a', 'a'], ['b', 'b']],
  ],
  [
    'declared sizes one byte past 128 MiB',
    craftZip([stored('a', 'x', { expandedSize: 64 * MIB }), stored('b', 'x', { expandedSize: 64 * MIB + 1 })]),
    TOO_LARGE,
  ],
  [
    'overlapping entries that each declare part of a bomb',
    craftZip(['a', 'b', 'c'].map((name) => stored(name, 'x', { expandedSize: 50 * MIB, localOffset: 0 }))),
    TOO_LARGE,
  ],
  ['names differing only in case', craftZip([stored('Word/Document.xml'), stored('word/document.xml')]), AMBIGUOUS],
  ['a name with and without a leading slash', craftZip([stored('/a.xml'), stored('a.xml')]), AMBIGUOUS],
  ['an empty name', craftZip([stored('')]), AMBIGUOUS],
  ['a name that is only a slash', craftZip([stored('/')]), AMBIGUOUS],
  ['a name climbing out with ".."', craftZip([stored('word/../../x.xml')]), AMBIGUOUS],
  ['a backslash in a name', craftZip([stored('word\\document.xml')]), AMBIGUOUS],
  [
    'names kept as stored, looked up in lower case without a leading slash',
    craftZip([
      stored('/Word/Document.xml'),
      stored(new Uint8Array([0x77, 0xff, 0x2e, 0x78])),
      stored('\ufeffbom.xml'),
      stored('a/.../b..'),
    ]),
    [
      ['word/document.xml', '/Word/Document.xml'],
      ['w\ufffd.x', 'w\ufffd.x'],
      ['\ufeffbom.xml', '\ufeffbom.xml'],
      ['a/.../b..', 'a/.../b..'],
    ],
  ],
];

test('hostile archives are refused at opening with the sentence for their fault', async ({ page }) => {
  const zip = await loadZip(page);
  const outcomes = await zip.evaluate(
    (m, archives) =>
      archives.map((bytes) => {
        try {
          return [...m.readZipDirectory(bytes)].map(([key, reader]) => [key, reader.partName]);
        } catch (error) {
          return (error as Error).message;
        }
      }),
    OPENING.map(([, bytes]) => bytes),
  );
  OPENING.forEach(([name, , expected], i) => expect.soft(outcomes[i], name).toEqual(expected));
});

// [case, the entry read, what reading gives: its text or the sentence it fails with]
const READING: [string, CraftedEntry, string][] = [
  ['a stored part', stored('part', 'stored text'), 'stored text'],
  ['a deflated part', deflatedEntry('part', 'deflated text'.repeat(100)), 'deflated text'.repeat(100)],
  ['an unsupported method, found only when read', stored('part', 'x', { method: 12, localMethod: 12 }), UNSUPPORTED],
  ['a part expanding one byte past its declared size', deflatedEntry('part', 'hello', { expandedSize: 4 }), EXPANDS],
  ['a part expanding to one byte short of its declared size', deflatedEntry('part', 'hello', { expandedSize: 6 }), DAMAGED_DATA],
  ['a deflated part with a wrong checksum', deflatedEntry('part', 'hello', { crc: zlibCrc32('hellp') }), DAMAGED_DATA],
  ['a stored part with a wrong checksum', stored('part', 'hello', { crc: zlibCrc32('hellp') }), DAMAGED_DATA],
  ['a stored part shorter than declared', stored('part', 'hello', { expandedSize: 6 }), DAMAGED_DATA],
];

test('reading a part checks its method, size and checksum, and a failed read harms no other part', async ({ page }) => {
  const zip = await loadZip(page);
  // Not a deflate stream: its first block claims the reserved block type.
  const garbage = new Uint8Array([0xff, 0xff]);
  const corrupt = craftZip([stored('good', 'fine'), { name: 'bad', data: garbage, method: 8, expandedSize: 5 }]);
  const outcomes = await zip.evaluate(
    async (m, { archives, corrupt, garbage }) => {
      const attempt = async (read: () => Promise<Uint8Array>) => {
        try {
          return new TextDecoder().decode(await read());
        } catch (error) {
          return (error as Error).message;
        }
      };
      const results = [];
      for (const bytes of archives) {
        const directory = m.readZipDirectory(bytes);
        const part = await attempt(directory.get('part')!);
        results.push([part, await attempt(directory.get('part')!), await attempt(directory.get('good')!)]);
      }
      // A corrupt stream fails with the decompressor's own error.
      const own = await attempt(async () => {
        const reader = new Blob([garbage]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
        while (!(await reader.read()).done);
        return new Uint8Array();
      });
      const directory = m.readZipDirectory(corrupt);
      return { results, own, corrupt: await attempt(directory.get('bad')!), good: await attempt(directory.get('good')!) };
    },
    { archives: READING.map(([, entry]) => craftZip([stored('good', 'fine'), entry])), corrupt, garbage },
  );
  READING.forEach(([name, , expected], i) => expect.soft(outcomes.results[i], name).toEqual([expected, expected, 'fine']));
  expect(outcomes.own).not.toBe('');
  expect(outcomes.corrupt).toBe(outcomes.own);
  expect(outcomes.good).toBe('fine');
});

test('pipeBytes round-trips through deflate and stops past its limit', async ({ page }) => {
  const zip = await loadZip(page);
  const random = new Uint8Array(randomBytes(300_000));
  const outcome = await zip.evaluate(async (m, random) => {
    const failure = (promise: Promise<unknown>) => promise.then(() => 'no failure', (error: Error) => error.message);
    const squeezed = await m.pipeBytes(random, new CompressionStream('deflate-raw'));
    const back = await m.pipeBytes(squeezed, new DecompressionStream('deflate-raw'));
    return {
      same: back.length === random.length && back.every((byte, i) => byte === random[i]),
      exact: (await m.pipeBytes(squeezed, new DecompressionStream('deflate-raw'), random.length)).length,
      expanding: await failure(m.pipeBytes(squeezed, new DecompressionStream('deflate-raw'), random.length - 1)),
      compressing: await failure(m.pipeBytes(random, new CompressionStream('deflate-raw'), 1000)),
      cap: m.MAX_EXPANDED_BYTES,
    };
  }, random);
  expect(outcome).toEqual({ same: true, exact: 300_000, expanding: EXPANDS, compressing: EXPANDS, cap: 134_217_728 });
});

test('crc32 is the ZIP checksum', async ({ page }) => {
  await page.goto('/');
  const m = await pageModule<Crc32Module>(page, 'web/formats/package/crc32.ts');
  const inputs = [new Uint8Array(), new Uint8Array(Buffer.from('123456789')), new Uint8Array(256).map((_, i) => i), new Uint8Array(randomBytes(1 << 20))];
  const sums = await m.evaluate((mod, list) => list.map((bytes) => mod.crc32(bytes)), inputs);
  expect(sums[1]).toBe(0xcbf43926);
  expect(sums).toEqual(inputs.map((bytes) => zlibCrc32(bytes)));
});

function python(script: string, ...args: string[]): string {
  return execFileSync('python3', ['-c', script, ...args], { encoding: 'utf8' });
}

const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

test.describe('archives shared with other ZIP tools', () => {
  let folder: string;
  test.beforeEach(() => {
    folder = mkdtempSync(join(tmpdir(), 'brinmor-zip-'));
  });
  test.afterEach(() => rmSync(folder, { recursive: true, force: true }));

  test('archives from zip and python zipfile, with and without data descriptors, read the same here', async ({ page }) => {
    const files: Record<string, Uint8Array> = {
      'a.txt': Buffer.from('plain text\n'.repeat(50)),
      'empty.txt': new Uint8Array(),
      'word/media/noise.bin': new Uint8Array(randomBytes(70_000)),
      'word/Ünïcode €.xml': Buffer.from('<x>ü</x>'),
    };
    const source = join(folder, 'in');
    for (const [name, bytes] of Object.entries(files)) {
      mkdirSync(join(source, name, '..'), { recursive: true });
      writeFileSync(join(source, name), bytes);
    }
    const names = Object.keys(files);
    const made: Record<string, Uint8Array> = {};
    execFileSync('zip', ['-q', '-X', '-D', join(folder, 'zip.zip'), ...names], { cwd: source });
    made['zip'] = new Uint8Array(readFileSync(join(folder, 'zip.zip')));
    // Written to a pipe, zip cannot seek back and writes data descriptors instead.
    made['zip to a pipe'] = new Uint8Array(execFileSync('sh', ['-c', 'zip -q -X -D -fz- - "$@" | cat', 'zip', ...names], { cwd: source }));
    const pythonWrite = `
import os, sys, zipfile
class Pipe:  # not seekable: zipfile then writes data descriptors
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
out = open(sys.argv[1], 'wb')
with zipfile.ZipFile(Pipe(out) if sys.argv[2] == 'pipe' else out, 'w') as z:
    for i, name in enumerate(sys.argv[3:]):
        z.write(name, name, zipfile.ZIP_STORED if i % 2 else zipfile.ZIP_DEFLATED)
`;
    for (const mode of ['file', 'pipe']) {
      const target = join(folder, `python-${mode}.zip`);
      execFileSync('python3', ['-c', pythonWrite, target, mode, ...names], { cwd: source });
      made[`python zipfile to a ${mode}`] = new Uint8Array(readFileSync(target));
    }
    const descriptors = python(
      'import sys, zipfile\nprint(all(i.flag_bits & 8 for i in zipfile.ZipFile(sys.argv[1]).infolist()))',
      join(folder, 'python-pipe.zip'),
    );
    expect(descriptors.trim()).toBe('True');

    const zip = await loadZip(page);
    const read = await zip.evaluate(async (m, archives) => {
      const result: Record<string, [string, Uint8Array][]> = {};
      for (const [maker, bytes] of Object.entries(archives)) {
        const parts: [string, Uint8Array][] = [];
        for (const reader of m.readZipDirectory(bytes).values()) parts.push([reader.partName, await reader()]);
        result[maker] = parts;
      }
      return result;
    }, made);
    for (const maker of Object.keys(made)) {
      expect(read[maker]!.map(([name, bytes]) => [name, sha256(bytes)]), maker).toEqual(names.map((name) => [name, sha256(files[name]!)]));
    }
  });

  test('archives we write read back the same here, pass unzip -t and carry plain records for python zipfile', async ({ page }) => {
    const noise = new Uint8Array(randomBytes(100_000));
    const entries = [
      { name: '[Content_Types].xml', data: '<Types/>' },
      { name: 'word/Ünïcode €.xml', data: 'text ✓ '.repeat(1000) },
      { name: 'word/media/noise.png', data: noise, store: true },
      { name: 'empty', data: '' },
      { name: 'word/media/noise.bin', data: noise },
    ];
    const zip = await loadZip(page);
    const written = await zip.evaluate(async (m, entries) => {
      const bytes = await m.writeZip(entries);
      const parts: [string, Uint8Array][] = [];
      for (const [key, reader] of m.readZipDirectory(bytes)) parts.push([`${key} ${reader.partName}`, await reader()]);
      return { bytes, parts };
    }, entries);
    const expected = entries.map(({ name, data }) => [`${name.toLowerCase()} ${name}`, sha256(typeof data === 'string' ? Buffer.from(data) : data)]);
    expect(written.parts.map(([name, bytes]) => [name, sha256(bytes)])).toEqual(expected);

    const file = join(folder, 'ours.zip');
    writeFileSync(file, written.bytes);
    expect(execFileSync('unzip', ['-t', file], { encoding: 'utf8' })).toContain('No errors detected');
    const report = python(
      `
import hashlib, json, struct, sys, zipfile
data = open(sys.argv[1], 'rb').read()
z = zipfile.ZipFile(sys.argv[1])
entries = []
for i in z.infolist():
    local = struct.unpack('<IHHHHHIIIHH', data[i.header_offset:i.header_offset + 30])
    entries.append(dict(name=i.filename, made=i.create_version, needed=i.extract_version, flags=i.flag_bits,
        method=i.compress_type, stamp=list(i.date_time), extra=len(i.extra), comment=len(i.comment),
        local=[local[0], local[1], local[2], local[3], local[9], local[10]],
        sha=hashlib.sha256(z.read(i)).hexdigest(), span=30 + 46 + 2 * len(i.filename.encode()) + i.compress_size))
print(json.dumps(dict(test=z.testzip(), comment=len(z.comment), size=len(data), entries=entries)))
`,
      file,
    );
    const parsed = JSON.parse(report) as {
      test: string | null;
      comment: number;
      size: number;
      entries: { name: string; made: number; needed: number; flags: number; method: number; stamp: number[]; extra: number; comment: number; local: number[]; sha: string; span: number }[];
    };
    expect(parsed.test).toBeNull();
    expect(parsed.comment).toBe(0);
    // No padding, extra fields, descriptors or ZIP64 records: every byte is a header, a name or data.
    expect(parsed.size).toBe(parsed.entries.reduce((sum, entry) => sum + entry.span, 22));
    const now = new Date();
    const stamp = parsed.entries[0]!.stamp;
    const stampTime = new Date(stamp[0]!, stamp[1]! - 1, stamp[2], stamp[3], stamp[4], stamp[5]);
    expect(Math.abs(now.getTime() - stampTime.getTime())).toBeLessThan(5 * 60_000);
    expect(parsed.entries).toEqual(
      entries.map(({ name, data, store }) => {
        const method = store ? 0 : 8;
        return {
          name, made: 20, needed: 20, flags: 0x0800, method, stamp, extra: 0, comment: 0,
          local: [0x04034b50, 20, 0x0800, method, Buffer.byteLength(name), 0],
          sha: sha256(typeof data === 'string' ? Buffer.from(data) : data),
          span: expect.any(Number),
        };
      }),
    );
  });
});
