// ZIP archives as Word packages use them. Reading trusts nothing: the whole central
// directory is checked before any part is expanded, and each part is expanded only when
// it is read, no further than its declared size. Writing makes plain archives: stored or
// raw-DEFLATE entries, UTF-8 names, no ZIP64.
import { crc32 } from './crc32';

/** Cap on the declared expanded sizes of all entries of an archive together. */
export const MAX_EXPANDED_BYTES = 128 * 1024 * 1024;

const MAX_ENTRIES = 10_000;
const MAX_COMMENT = 0xffff;
const END_SIZE = 22;
const CENTRAL_SIZE = 46;
const LOCAL_SIZE = 30;
const END_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const STORED = 0;
const DEFLATED = 8;
const ENCRYPTED = 0x0001;
const UTF8_NAMES = 0x0800;
const VERSION = 20;
// Input goes to a decompressor in slices: the platform inflates each written chunk
// whole, so a bomb is stopped within one slice's expansion (at most about 16 MiB)
// past its declared size instead of after inflating the whole part.
const FEED_SLICE = 16 * 1024;

const NO_DIRECTORY = 'This is not a Word document (no ZIP directory)';
const ZIP64 = 'ZIP64 and multi-disk Word documents are unsupported';
const DIRECTORY_DAMAGED = 'The Word document directory is damaged';
const DAMAGED = 'The Word document is damaged';
const ENCRYPTED_ENTRY = 'The Word document is password protected';
const TOO_LARGE = 'The Word document is too large to expand safely';
const AMBIGUOUS = 'The Word document contains ambiguous part names';
const UNSUPPORTED = 'The Word document uses unsupported compression';
const EXPANDS = 'The Word document expands beyond its permitted size';
const DAMAGED_DATA = 'The Word document contains damaged part data';
const TOO_LARGE_TO_SAVE = 'The Word document is too large to save';

/**
 * Expands one part, again on every call. `partName` is the entry name exactly as stored;
 * `expandedSize` the size the directory declares, which expanding never exceeds.
 */
export type PartReader = (() => Promise<Uint8Array>) & { readonly partName: string; readonly expandedSize: number };

/** Part key → reader, in central-directory order. */
export type PartDirectory = ReadonlyMap<string, PartReader>;

export interface ZipEntry {
  readonly name: string;
  /** Text is written as UTF-8. */
  readonly data: string | Uint8Array;
  /** Written uncompressed when true. */
  readonly store?: boolean;
}

interface EntryRecord {
  readonly name: string;
  readonly method: number;
  readonly crc: number;
  readonly compressedSize: number;
  readonly expandedSize: number;
  readonly dataStart: number;
}

/** Parts are looked up case-insensitively, with or without a leading "/". */
export function partKey(name: string): string {
  return (name.startsWith('/') ? name.slice(1) : name).toLowerCase();
}

function isAmbiguousKey(key: string, directory: PartDirectory): boolean {
  return key === '' || key.includes('\\') || key.split('/').includes('..') || directory.has(key);
}

function findEndRecord(view: DataView): number {
  const lowest = Math.max(0, view.byteLength - END_SIZE - MAX_COMMENT);
  for (let at = view.byteLength - END_SIZE; at >= lowest; at--) {
    if (view.getUint32(at, true) === END_SIGNATURE && at + END_SIZE + view.getUint16(at + 20, true) === view.byteLength) {
      return at;
    }
  }
  return -1;
}

/** Reads and checks the whole directory of an archive; expands nothing. */
export function readZipDirectory(bytes: Uint8Array): PartDirectory {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndRecord(view);
  if (end < 0) throw new Error(NO_DIRECTORY);
  const total = view.getUint16(end + 10, true);
  const directoryOffset = view.getUint32(end + 16, true);
  if (
    view.getUint16(end + 4, true) !== 0 ||
    view.getUint16(end + 6, true) !== 0 ||
    view.getUint16(end + 8, true) !== total ||
    total === 0xffff ||
    directoryOffset === 0xffffffff
  ) {
    throw new Error(ZIP64);
  }
  if (total > MAX_ENTRIES || directoryOffset + view.getUint32(end + 12, true) > end) throw new Error(DIRECTORY_DAMAGED);

  // Names are UTF-8 whatever the entry's flags say; a byte-order mark is part of the name.
  const names = new TextDecoder('utf-8', { ignoreBOM: true });
  const directory = new Map<string, PartReader>();
  let expandedTotal = 0;
  let at = directoryOffset;
  for (let index = 0; index < total; index++) {
    if (at + CENTRAL_SIZE > end || view.getUint32(at, true) !== CENTRAL_SIGNATURE) throw new Error(DAMAGED);
    const nameLength = view.getUint16(at + 28, true);
    const next = at + CENTRAL_SIZE + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    if (next > end || local + LOCAL_SIZE > directoryOffset || view.getUint32(local, true) !== LOCAL_SIGNATURE) {
      throw new Error(DAMAGED);
    }
    const name = names.decode(bytes.subarray(at + CENTRAL_SIZE, at + CENTRAL_SIZE + nameLength));
    const entry: EntryRecord = {
      name,
      method: view.getUint16(at + 10, true),
      crc: view.getUint32(at + 16, true),
      compressedSize: view.getUint32(at + 20, true),
      expandedSize: view.getUint32(at + 24, true),
      dataStart: local + LOCAL_SIZE + view.getUint16(local + 26, true) + view.getUint16(local + 28, true),
    };
    const flags = view.getUint16(at + 8, true);
    at = next;

    if (flags & ENCRYPTED) throw new Error(ENCRYPTED_ENTRY);
    expandedTotal += entry.expandedSize;
    if (expandedTotal > MAX_EXPANDED_BYTES) throw new Error(TOO_LARGE);
    const key = partKey(name);
    if (isAmbiguousKey(key, directory)) throw new Error(AMBIGUOUS);
    if (entry.dataStart + entry.compressedSize > directoryOffset || view.getUint16(local + 8, true) !== entry.method) {
      throw new Error(DAMAGED);
    }
    directory.set(key, partReader(bytes, entry));
  }
  return directory;
}

function partReader(bytes: Uint8Array, entry: EntryRecord): PartReader {
  const read = async (): Promise<Uint8Array> => {
    const data = bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize);
    let expanded: Uint8Array;
    if (entry.method === STORED) expanded = data.slice();
    else if (entry.method === DEFLATED) expanded = await pipeBytes(data, new DecompressionStream('deflate-raw'), entry.expandedSize);
    else throw new Error(UNSUPPORTED);
    if (expanded.length !== entry.expandedSize || crc32(expanded) !== entry.crc) throw new Error(DAMAGED_DATA);
    return expanded;
  };
  return Object.assign(read, { partName: entry.name, expandedSize: entry.expandedSize });
}

function concat(pieces: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

async function feed(writer: WritableStreamDefaultWriter<BufferSource>, bytes: Uint8Array): Promise<void> {
  for (let at = 0; at < bytes.length; at += FEED_SLICE) await writer.write(bytes.slice(at, at + FEED_SLICE));
  await writer.close();
}

/**
 * Streams `bytes` through a raw-DEFLATE compressor or decompressor and collects the
 * output, failing as soon as it grows past `limit`. A corrupt stream fails with the
 * decompressor's own error.
 */
export async function pipeBytes(
  bytes: Uint8Array,
  transform: CompressionStream | DecompressionStream,
  limit: number = MAX_EXPANDED_BYTES,
): Promise<Uint8Array> {
  // When the output fails or is abandoned, the feeding fails with it; the read reports why.
  feed(transform.writable.getWriter(), bytes).catch(() => undefined);
  const reader = transform.readable.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return concat(chunks);
    total += value.length;
    if (total > limit) {
      await reader.cancel();
      throw new Error(EXPANDS);
    }
    chunks.push(value);
  }
}

/** A little-endian record of `size` bytes; fields not given stay 0. */
function record(size: number, fields: readonly (readonly [offset: number, width: 2 | 4, value: number])[]): Uint8Array {
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  for (const [offset, width, value] of fields) {
    if (width === 2) view.setUint16(offset, value, true);
    else view.setUint32(offset, value, true);
  }
  return bytes;
}

/** MS-DOS time and date of the local clock, the only stamp plain ZIP records carry. */
function dosStamp(now: Date): { time: number; date: number } {
  return {
    time: (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1),
    date: ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate(),
  };
}

/** A new archive holding `entries` in order; every entry carries the same time stamp. */
export async function writeZip(entries: readonly ZipEntry[]): Promise<Uint8Array> {
  const { time, date } = dosStamp(new Date());
  const encoder = new TextEncoder();
  const locals: Uint8Array[] = [];
  const centrals: Uint8Array[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const data = typeof entry.data === 'string' ? encoder.encode(entry.data) : entry.data;
    const method = entry.store ? STORED : DEFLATED;
    const written = method === STORED ? data : await pipeBytes(data, new CompressionStream('deflate-raw'));
    const crc = crc32(data);
    locals.push(
      record(LOCAL_SIZE, [
        [0, 4, LOCAL_SIGNATURE], [4, 2, VERSION], [6, 2, UTF8_NAMES], [8, 2, method], [10, 2, time], [12, 2, date],
        [14, 4, crc], [18, 4, written.length], [22, 4, data.length], [26, 2, name.length],
      ]),
      name,
      written,
    );
    centrals.push(
      record(CENTRAL_SIZE, [
        [0, 4, CENTRAL_SIGNATURE], [4, 2, VERSION], [6, 2, VERSION], [8, 2, UTF8_NAMES], [10, 2, method],
        [12, 2, time], [14, 2, date], [16, 4, crc], [20, 4, written.length], [24, 4, data.length],
        [28, 2, name.length], [42, 4, offset],
      ]),
      name,
    );
    offset += LOCAL_SIZE + name.length + written.length;
  }
  const directorySize = centrals.reduce((sum, piece) => sum + piece.length, 0);
  // Without ZIP64 the counts have 16 bits and the sizes and offsets 32: refuse rather than wrap.
  if (entries.length > 0xffff || offset + directorySize > 0xffffffff) throw new Error(TOO_LARGE_TO_SAVE);
  const end = record(END_SIZE, [
    [0, 4, END_SIGNATURE], [8, 2, entries.length], [10, 2, entries.length], [12, 4, directorySize], [16, 4, offset],
  ]);
  return concat([...locals, ...centrals, end]);
}
