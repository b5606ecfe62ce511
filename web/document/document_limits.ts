// How large a document may be. Past these sizes the window stops answering
// for many seconds (bench/run.sh --limits prints the curve), so larger input
// is refused up front, naming its size and the limit. Every road into the
// editor meets the same limits on the document it would leave, so whatever
// the program saves it opens again. The program checks the same byte limits
// before it reads a file.

import { utf8Bytes } from './text_bytes';

const MB = 1024 * 1024;

export const TOO_LARGE_TO_OPEN = 'The document is too large to open';
export const TOO_LARGE_TO_INSERT = 'The content is too large to insert';
export const TOO_LARGE_FOR_TEXT = 'The document is too large for plain text';

/** Text files, a plain-text document, and what one agent call may hand the editor. */
export const MAX_TEXT_DOCUMENT_BYTES = 8 * MB;
/**
 * The text of a word-processor document, its headers and footers included,
 * as UTF-8. Its pages take time in proportion to it: 20,000 paragraphs of
 * 600 bytes have every page placed about as soon as 20,000 of 400 did.
 */
export const MAX_DOCUMENT_TEXT_BYTES = 12 * MB;
/**
 * The pictures of a word-processor document, counted at each place it shows
 * them: each place is one more copy for the engine to load and decode, and
 * one more data address in a saved HTML file. A header's or footer's
 * picture counts as often as a saved file holds it.
 */
export const MAX_PICTURE_BYTES = 64 * MB;
/**
 * The markup of an HTML file, its data addresses aside, checked before it is
 * parsed: room for the text limit, its few escaped characters, and the tags
 * and attributes of as many elements as a document may hold (200,000 at
 * about 100 bytes each), with the headers' and footers' record.
 */
export const MAX_HTML_MARKUP_BYTES = 40 * MB;
/**
 * Files must have room for the text and the pictures the editor takes, as
 * their format writes them, or the program would save documents it then
 * refuses to open. Word keeps the pictures' bytes beside the deflated text,
 * given twice the text limit.
 */
export const MAX_WORD_DOCUMENT_BYTES = MAX_PICTURE_BYTES + 2 * MAX_DOCUMENT_TEXT_BYTES;
/**
 * HTML carries pictures as Base64 data addresses, four characters for three
 * bytes (85.4 MB for the picture limit); what is left, up to the next whole
 * 8 MB, holds their prefixes and padding beside the markup.
 */
export const MAX_HTML_DOCUMENT_BYTES = 128 * MB;
/**
 * Blocks (paragraphs, list items, table rows and cells, pictures…) of a
 * word-processor document. The time a document takes grows with its blocks;
 * inline marks inside them cost little. A plain-text document has no pages
 * and is counted by its bytes alone. Below 65,536 in any case: WebKitGTK
 * keeps a block's place among its siblings in 16 bits, so the page-break
 * rules of a longer list of siblings would fall on the wrong blocks.
 */
export const MAX_DOCUMENT_BLOCKS = 40_000;
/** All elements, inline marks included, of the same. */
export const MAX_DOCUMENT_ELEMENTS = 200_000;

/** What the block, element, picture and text limits count. */
export interface DocumentSize {
  blocks: number;
  elements: number;
  /** The bytes of the pictures' data addresses, as decoded. */
  pictureBytes: number;
  /** The text, in pieces, counted by its bytes only when it could be past the limit; absent when none is added. */
  text?: readonly string[];
}

/** At least what a part of a document comes to, told without making it. */
export interface SizeBound {
  blocks: number;
  elements: number;
  pictureBytes: number;
  /** Its text by UTF-16 units; absent when not asked for, as a size is without its text. */
  textUnits?: number;
}

/**
 * Whether `size` with a part of at most `bound` beside it is within every
 * limit that `requireSizeWithin` holds `size` to, the text only when `size`
 * has some; false when only the part's own size can tell.
 */
export function surelyWithin(size: DocumentSize, bound: SizeBound): boolean {
  if (size.blocks + bound.blocks > MAX_DOCUMENT_BLOCKS || size.elements + bound.elements > MAX_DOCUMENT_ELEMENTS) return false;
  if (size.pictureBytes + bound.pictureBytes > MAX_PICTURE_BYTES) return false;
  if (!size.text) return true;
  // A bound without text stands for a part whose text the check leaves out too. A UTF-16 unit is at most three UTF-8 bytes.
  const units = size.text.reduce((sum, piece) => sum + piece.length, bound.textUnits ?? 0);
  return units * 3 <= MAX_DOCUMENT_TEXT_BYTES;
}

export function addSizes(a: DocumentSize, b: DocumentSize): DocumentSize {
  const sum: DocumentSize = { blocks: a.blocks + b.blocks, elements: a.elements + b.elements, pictureBytes: a.pictureBytes + b.pictureBytes };
  if (a.text || b.text) sum.text = [...(a.text ?? []), ...(b.text ?? [])];
  return sum;
}

/** `a` less the blocks, elements and pictures of `b`; a text is never taken off. */
export function subtractSizes(a: DocumentSize, b: DocumentSize): DocumentSize {
  return addSizes(a, { blocks: -b.blocks, elements: -b.elements, pictureBytes: -b.pictureBytes });
}

/**
 * Throws "`refusal` (N elements; the limit is M elements)." or the like for
 * blocks, or pictures and text by their megabytes, when `size` is past a limit.
 */
export function requireSizeWithin(size: DocumentSize, refusal: string): void {
  requireCountWithin(size.elements, MAX_DOCUMENT_ELEMENTS, 'elements', refusal);
  requireCountWithin(size.blocks, MAX_DOCUMENT_BLOCKS, 'blocks', refusal);
  requireBytesWithin(size.pictureBytes, MAX_PICTURE_BYTES, refusal);
  if (size.text) requireTextBytesWithin(size.text, MAX_DOCUMENT_TEXT_BYTES, refusal);
}

const DATA_ADDRESS_BASE64 = /^data:[^,]*;base64,/i;

/** The bytes a data address holds: three for four Base64 characters, else one a character. */
export function dataAddressBytes(address: string): number {
  const prefix = DATA_ADDRESS_BASE64.exec(address);
  if (!prefix) return address.length - address.indexOf(',') - 1;
  const payload = address.length - prefix[0].length;
  let padding = 0;
  while (padding < 2 && address.charCodeAt(address.length - 1 - padding) === 0x3d) padding += 1;
  return Math.floor((payload * 3) / 4) - padding;
}

/** Throws "`refusal` (N MB; the limit is M MB)." when `bytes` is past `limit`. */
export function requireBytesWithin(bytes: number, limit: number, refusal: string): void {
  // N is rounded up, so that a size just past the limit never reads as the limit.
  if (bytes > limit) throw new Error(`${refusal} (${Math.ceil(bytes / MB)} MB; the limit is ${Math.round(limit / MB)} MB).`);
}

/**
 * The same for the UTF-8 bytes of the pieces together, counted only when
 * they could be past `limit`, so that a small change to a long text costs
 * no count of the whole.
 */
export function requireTextBytesWithin(pieces: string | readonly string[], limit: number, refusal: string): void {
  const parts = typeof pieces === 'string' ? [pieces] : pieces;
  const units = parts.reduce((sum, part) => sum + part.length, 0);
  requireCountedTextWithin(units, () => parts.reduce((sum, part) => sum + utf8Bytes(part), 0), limit, refusal);
}

/** The same for a text of `units` UTF-16 units whose UTF-8 bytes `count` answers when asked. */
export function requireCountedTextWithin(units: number, count: () => number, limit: number, refusal: string): void {
  // A UTF-16 unit is one to three UTF-8 bytes.
  if (units > limit) requireBytesWithin(units, limit, refusal);
  if (units * 3 > limit) requireBytesWithin(count(), limit, refusal);
}

/** The paragraphs a text becomes, one per line. */
export function textLines(text: string): number {
  let lines = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines += 1;
  return lines;
}

/** Throws "`refusal` (N blocks; the limit is M blocks).", or the like for `what`, when `count` is past `limit`. */
export function requireCountWithin(count: number, limit: number, what: string, refusal: string): void {
  if (count <= limit) return;
  const [given, most] = [count, limit].map((value) => value.toLocaleString('en'));
  throw new Error(`${refusal} (${given} ${what}; the limit is ${most} ${what}).`);
}
