// How much HTML the editor takes: its blocks, its elements and its pictures.
// Markup is counted by its start tags, since parsing it to count them could
// itself take long (deep nesting does); a flow already in the page is counted
// by its elements. Pictures are counted by the bytes of their data addresses,
// at each place they are shown.

import {
  dataAddressBytes,
  MAX_PICTURE_BYTES,
  MAX_TEXT_DOCUMENT_BYTES,
  requireBytesWithin,
  requireSizeWithin,
  type DocumentSize,
} from '../../document/document_limits';
import type { MarkedHtml } from '../../document/marked_html';
import { BLOCK_TAGS } from './sanitize';

// Pictures and captions take room on a page as blocks do.
const COUNTED_BLOCKS = [...BLOCK_TAGS, 'IMG', 'CAPTION'];
const BLOCK_START_TAG = new RegExp(`<(?:${COUNTED_BLOCKS.join('|')})(?=[\\s/>])`, 'gi');
const BLOCK_SELECTOR = COUNTED_BLOCKS.map((tag) => tag.toLowerCase()).join(',');
// As the serialiser writes a picture's address.
const PICTURE_ADDRESS = /<img\s[^>]*?\bsrc="(data:[^"]*)"/gi;
// Any data address, in a file however it is written.
const DATA_ADDRESS = /data:[^\s"'<>(),]*,[^\s"'<>()]*/gi;

function picturesIn(html: string): number {
  let bytes = 0;
  for (const [, address] of html.matchAll(PICTURE_ADDRESS)) bytes += dataAddressBytes(address!);
  return bytes;
}

/** The blocks, elements and pictures of markup. */
export function htmlSize(html: string): DocumentSize {
  return {
    blocks: html.match(BLOCK_START_TAG)?.length ?? 0,
    elements: html.match(/<[a-z]/gi)?.length ?? 0,
    pictureBytes: picturesIn(html),
  };
}

/** The same for marked HTML, its set-aside addresses included. */
export function markedSize({ markup, addresses }: MarkedHtml): DocumentSize {
  const size = htmlSize(markup);
  for (const address of addresses) size.pictureBytes += dataAddressBytes(address);
  return size;
}

/** The blocks, elements and pictures inside `root`, as its markup would count them. */
export function elementSize(root: Element): DocumentSize {
  let pictureBytes = 0;
  for (const img of Array.from(root.getElementsByTagName('img'))) {
    const src = img.getAttribute('src');
    if (src?.startsWith('data:')) pictureBytes += dataAddressBytes(src);
  }
  return { blocks: root.querySelectorAll(BLOCK_SELECTOR).length, elements: root.getElementsByTagName('*').length, pictureBytes };
}

/** Refuses HTML, plain or marked, of more blocks, elements or pictures than the limits. */
export function requireHtmlWithin(html: string | MarkedHtml, refusal: string): void {
  requireSizeWithin(typeof html === 'string' ? htmlSize(html) : markedSize(html), refusal);
}

/**
 * Refuses the text of an HTML file whose markup, its data addresses aside, is
 * past the text limit, or whose data addresses hold more than the picture
 * limit: checked before the file is parsed.
 */
export function requireHtmlFileWithin(text: string, refusal: string): void {
  let addressChars = 0;
  let addressBytes = 0;
  for (const [address] of text.matchAll(DATA_ADDRESS)) {
    addressChars += address.length;
    addressBytes += dataAddressBytes(address);
  }
  // A UTF-16 unit is one to three UTF-8 bytes, so a short text needs no count;
  // data addresses are ASCII, a character of theirs a byte of the file.
  if (text.length * 3 > MAX_TEXT_DOCUMENT_BYTES) {
    requireBytesWithin(new Blob([text]).size - addressChars, MAX_TEXT_DOCUMENT_BYTES, refusal);
  }
  requireBytesWithin(addressBytes, MAX_PICTURE_BYTES, refusal);
}
