// The pixel size a picture file states in its header, read without decoding
// the picture: what it will cost to decode, and its proportions, are known
// before any of its pixels are.

import { base64Bytes } from './base64';

export interface PixelSize {
  readonly width: number;
  readonly height: number;
}

// A JPEG's frame header can follow tens of kilobytes of metadata.
const HEADER_BYTES = 96 * 1024;
const DATA_PICTURE = /^data:image\/[^;,]*;base64,/i;

function ascii(bytes: Uint8Array, at: number, text: string): boolean {
  for (let i = 0; i < text.length; i++) if (bytes[at + i] !== text.charCodeAt(i)) return false;
  return true;
}

function sized(width: number, height: number): PixelSize | null {
  return width > 0 && height > 0 ? { width, height } : null;
}

// Start-of-frame markers: C0–CF but for DHT (C4), JPG (C8) and DAC (CC).
function isFrameMarker(marker: number): boolean {
  return marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
}

function jpegSize(view: DataView): PixelSize | null {
  let at = 2;
  while (at + 9 <= view.byteLength) {
    if (view.getUint8(at) !== 0xff) return null;
    const marker = view.getUint8(at + 1);
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    if (isFrameMarker(marker)) return sized(view.getUint16(at + 7), view.getUint16(at + 5));
    at += 2 + view.getUint16(at + 2);
  }
  return null;
}

function webpSize(bytes: Uint8Array, view: DataView): PixelSize | null {
  if (bytes.length < 30) return null;
  if (ascii(bytes, 12, 'VP8 ')) return sized(view.getUint16(26, true) & 0x3fff, view.getUint16(28, true) & 0x3fff);
  if (ascii(bytes, 12, 'VP8L')) {
    const bits = view.getUint32(21, true);
    return sized((bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (ascii(bytes, 12, 'VP8X')) {
    const u24 = (at: number) => view.getUint16(at, true) + (view.getUint8(at + 2) << 16);
    return sized(u24(24) + 1, u24(27) + 1);
  }
  return null;
}

/** The factor that brings `shown` within `box` keeping its proportions; 1 when it fits already. */
export function fitScale(shown: PixelSize, box: PixelSize): number {
  return Math.min(1, box.width / shown.width, box.height / shown.height);
}

/**
 * A picture's width or height attribute: whole pixels, but a thread of a
 * picture keeps its fraction of one, since its other side follows from it.
 */
export function pixelAttribute(size: number): string {
  return size >= 1 ? String(Math.floor(size)) : String(Math.max(Number(size.toFixed(6)), 0.000001));
}

/** The size a PNG, JPEG, GIF, BMP or WebP file's header states; null for anything else. */
export function pictureSize(bytes: Uint8Array): PixelSize | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length >= 24 && ascii(bytes, 0, '\x89PNG\r\n\x1a\n') && ascii(bytes, 12, 'IHDR')) {
    return sized(view.getUint32(16), view.getUint32(20));
  }
  if (bytes.length >= 10 && ascii(bytes, 0, 'GIF8')) return sized(view.getUint16(6, true), view.getUint16(8, true));
  if (bytes.length >= 26 && ascii(bytes, 0, 'BM')) {
    // The oldest header holds 16-bit sizes; the others a signed height, negative for top-down rows.
    if (view.getUint32(14, true) === 12) return sized(view.getUint16(18, true), view.getUint16(20, true));
    return sized(Math.abs(view.getInt32(18, true)), Math.abs(view.getInt32(22, true)));
  }
  if (bytes.length >= 12 && ascii(bytes, 0, 'RIFF') && ascii(bytes, 8, 'WEBP')) return webpSize(bytes, view);
  if (bytes.length >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8) return jpegSize(view);
  return null;
}

/** The size the header of a Base64 data address's picture states; null when it is none or unreadable. */
export function dataAddressPictureSize(src: string): PixelSize | null {
  const prefix = DATA_PICTURE.exec(src);
  if (!prefix) return null;
  const start = prefix[0].length;
  // Whole groups of four characters, so the slice decodes as the start of the whole.
  const length = Math.min(src.length - start, (HEADER_BYTES / 3) * 4);
  const bytes = base64Bytes(src.slice(start, start + length - (length % 4)));
  return bytes ? pictureSize(bytes) : null;
}
