// Tiny builders of ZIP bytes for the archive tests, written from the record layout alone
// (not with the page's writer), so that hostile variants can set any field.
import { crc32, deflateRawSync } from 'node:zlib';

export interface CraftedEntry {
  name: string | Uint8Array;
  /** The bytes as they sit in the archive (already deflated for method 8). */
  data?: Uint8Array;
  method?: number;
  /** Method in the local header when it differs from the central one. */
  localMethod?: number;
  flags?: number;
  crc?: number;
  expandedSize?: number;
  compressedSize?: number;
  /** Where the central record says the local header is, when not where it was written. */
  localOffset?: number;
  centralSignature?: number;
  localSignature?: number;
}

export interface CraftedEnd {
  comment?: Uint8Array;
  commentLength?: number;
  disk?: number;
  startDisk?: number;
  entriesOnDisk?: number;
  total?: number;
  directorySize?: number;
  directoryOffset?: number;
}

/** An entry whose `text` is stored raw-deflated, with true sizes and CRC unless overridden. */
export function deflatedEntry(name: string, text: string, fields: Partial<CraftedEntry> = {}): CraftedEntry {
  const plain = Buffer.from(text);
  return { name, data: deflateRawSync(plain), method: 8, crc: crc32(plain), expandedSize: plain.length, ...fields };
}

function header(size: number, fields: [offset: number, width: 2 | 4, value: number][]): Buffer {
  const bytes = Buffer.alloc(size);
  for (const [offset, width, value] of fields) {
    if (width === 2) bytes.writeUInt16LE(value, offset);
    else bytes.writeUInt32LE(value, offset);
  }
  return bytes;
}

export function craftZip(entries: CraftedEntry[], end: CraftedEnd = {}): Uint8Array {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = typeof entry.name === 'string' ? Buffer.from(entry.name) : Buffer.from(entry.name);
    const data = Buffer.from(entry.data ?? new Uint8Array());
    const method = entry.method ?? 0;
    const crc = entry.crc ?? crc32(data);
    const compressed = entry.compressedSize ?? data.length;
    const expanded = entry.expandedSize ?? data.length;
    const flags = entry.flags ?? 0;
    locals.push(
      header(30, [
        [0, 4, entry.localSignature ?? 0x04034b50], [4, 2, 20], [6, 2, flags], [8, 2, entry.localMethod ?? method],
        [14, 4, crc], [18, 4, compressed], [22, 4, expanded], [26, 2, name.length],
      ]),
      name,
      data,
    );
    centrals.push(
      header(46, [
        [0, 4, entry.centralSignature ?? 0x02014b50], [4, 2, 20], [6, 2, 20], [8, 2, flags], [10, 2, method],
        [16, 4, crc], [20, 4, compressed], [24, 4, expanded], [28, 2, name.length], [42, 4, entry.localOffset ?? offset],
      ]),
      name,
    );
    offset += 30 + name.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const comment = Buffer.from(end.comment ?? new Uint8Array());
  const record = header(22, [
    [0, 4, 0x06054b50], [4, 2, end.disk ?? 0], [6, 2, end.startDisk ?? 0],
    [8, 2, end.entriesOnDisk ?? end.total ?? entries.length], [10, 2, end.total ?? entries.length],
    [12, 4, end.directorySize ?? directory.length], [16, 4, end.directoryOffset ?? offset],
    [20, 2, end.commentLength ?? comment.length],
  ]);
  return new Uint8Array(Buffer.concat([...locals, directory, record, comment]));
}
