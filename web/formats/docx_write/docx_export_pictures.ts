// The pictures a written Word document carries: every data-URL picture of the
// document, decoded once to learn its size. PNG, JPEG and GIF keep their
// bytes; other kinds are drawn again as PNG.

import { base64Bytes } from '../../document/base64';

export interface Picture {
  width: number;
  height: number;
  ext: 'png' | 'jpeg' | 'gif';
  bytes: Uint8Array;
  /** The relationship id given on the picture's first use. */
  id?: string;
}

const KEPT_TYPES: Readonly<Record<string, Picture['ext']>> = { 'image/png': 'png', 'image/jpeg': 'jpeg', 'image/gif': 'gif' };
const DATA_URL = /^data:([^;,]*)(;base64)?,(.*)$/is;

function percentDecode(text: string): Uint8Array {
  const bytes: number[] = [];
  for (let i = 0; i < text.length; i += 1) {
    const hex = text[i] === '%' ? /^[0-9a-f]{2}$/i.exec(text.slice(i + 1, i + 3)) : null;
    if (hex) {
      bytes.push(parseInt(hex[0], 16));
      i += 2;
    } else {
      bytes.push(text.charCodeAt(i) & 0xff);
    }
  }
  return new Uint8Array(bytes);
}

export function parseDataUrl(text: string): { type: string; bytes: Uint8Array } | undefined {
  const match = DATA_URL.exec(text);
  if (!match) return undefined;
  const type = match[1]!.toLowerCase();
  const data = match[3]!;
  if (!match[2]) return { type, bytes: percentDecode(data) };
  const bytes = base64Bytes(data);
  return bytes && { type, bytes };
}

async function decode(src: string): Promise<HTMLImageElement> {
  const img = new Image();
  img.src = src;
  await img.decode();
  return img;
}

async function redrawAsPng(img: HTMLImageElement): Promise<Uint8Array> {
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  canvas.getContext('2d')?.drawImage(img, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  // A canvas too large to encode gives nothing at all, which is a failure, not an empty picture.
  if (!blob || blob.size === 0) throw new Error('picture could not be drawn');
  return new Uint8Array(await blob.arrayBuffer());
}

async function readPicture(src: string): Promise<Picture | undefined> {
  const parsed = parseDataUrl(src);
  if (!parsed) return undefined;
  try {
    const img = await decode(src);
    if (img.naturalWidth === 0 || img.naturalHeight === 0) return undefined;
    const kept = KEPT_TYPES[parsed.type];
    const bytes = kept ? parsed.bytes : await redrawAsPng(img);
    return { width: img.naturalWidth, height: img.naturalHeight, ext: kept ?? 'png', bytes };
  } catch {
    // A picture that does not decode is left out, without a message.
    return undefined;
  }
}

/** Picture source → picture, in document order, once per distinct data URL. */
export async function collectPictures(root: Element): Promise<Map<string, Picture>> {
  const pictures = new Map<string, Picture>();
  const seen = new Set<string>();
  for (const img of Array.from(root.querySelectorAll('img'))) {
    const src = img.getAttribute('src') ?? '';
    if (!src.startsWith('data:') || seen.has(src)) continue;
    seen.add(src);
    const picture = await readPicture(src);
    if (picture) pictures.set(src, picture);
  }
  return pictures;
}
