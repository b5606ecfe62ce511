// How much HTML the editor takes: its blocks, its elements, its pictures and
// its text. Markup is counted by its start tags, since parsing it to count
// them could itself take long (deep nesting does); a flow already in the page
// is counted by its elements. Pictures are counted by the bytes of their data
// addresses, at each place they are shown; text by what is left of markup
// without its tags, its character references read as the characters they are.

import {
  dataAddressBytes,
  MAX_HTML_MARKUP_BYTES,
  MAX_PICTURE_BYTES,
  addSizes,
  requireBytesWithin,
  requireSizeWithin,
  type DocumentSize,
} from '../../document/document_limits';
import type { MarkedHtml } from '../../document/marked_html';
import type { RegionsSnapshot } from '../../document/regions_snapshot';
import { BLOCK_TAGS } from './sanitize';

// Pictures and captions take room on a page as blocks do.
const COUNTED_BLOCKS = [...BLOCK_TAGS, 'IMG', 'CAPTION'];
const BLOCK_START_TAG = new RegExp(`<(?:${COUNTED_BLOCKS.join('|')})(?=[\\s/>])`, 'gi');
const BLOCK_SELECTOR = COUNTED_BLOCKS.map((tag) => tag.toLowerCase()).join(',');
// As the serialiser writes a picture's address.
const PICTURE_ADDRESS = /<img\s[^>]*?\bsrc="(data:[^"]*)"/gi;
// Any data address, in a file however it is written.
const DATA_ADDRESS = /data:[^\s"'<>(),]*,[^\s"'<>()]*/gi;

// A tag, its quoted attribute values free to hold ">"; a comment; a doctype.
const TAG = /<!--[\s\S]*?-->|<[a-z/!?](?:[^>"']|"[^"]*"|'[^']*')*>/gi;
const CHARACTER_REFERENCE = /&(?:#(\d{1,7})|#x([\da-f]{1,6})|([a-z][a-z\d]*));?/gi;
// What the serialiser writes; a name it never writes counts as a character of three bytes, the most one of them takes.
const NAMED: Readonly<Record<string, string>> = { amp: '&', lt: '<', gt: '>', quot: '"', nbsp: '\u00a0', apos: "'" };

function referenced(reference: string, decimal?: string, hex?: string, name?: string): string {
  const code = decimal !== undefined ? Number(decimal) : hex !== undefined ? parseInt(hex, 16) : null;
  if (code !== null) return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
  if (!reference.endsWith(';')) return reference;
  return NAMED[name!.toLowerCase()] ?? '\ufffd';
}

/** The text of markup, as the page shows it. */
export function markupText(html: string): string {
  const text = html.replace(TAG, '');
  return text.includes('&') ? text.replace(CHARACTER_REFERENCE, referenced) : text;
}

function picturesIn(html: string): number {
  let bytes = 0;
  for (const [, address] of html.matchAll(PICTURE_ADDRESS)) bytes += dataAddressBytes(address!);
  return bytes;
}

/** The blocks, elements, pictures and text of markup. */
export function htmlSize(html: string): DocumentSize {
  return {
    blocks: html.match(BLOCK_START_TAG)?.length ?? 0,
    elements: html.match(/<[a-z]/gi)?.length ?? 0,
    pictureBytes: picturesIn(html),
    text: [markupText(html)],
  };
}

/** The same for marked HTML, its set-aside addresses included. */
export function markedSize({ markup, addresses }: MarkedHtml): DocumentSize {
  const size = htmlSize(markup);
  for (const address of addresses) size.pictureBytes += dataAddressBytes(address);
  return size;
}

/**
 * The blocks, elements and pictures inside `root`, a flow or a fragment held
 * out of it, as its markup would count them, and its text when asked for:
 * gathering it costs a pass over the whole.
 */
export function elementSize(root: Element | DocumentFragment, { withText = false } = {}): DocumentSize {
  let pictureBytes = 0;
  // An element's live lists are counted without a copy; a fragment has only the static ones.
  const byName = (name: string) => (root instanceof Element ? root.getElementsByTagName(name) : root.querySelectorAll(name));
  for (const img of Array.from(byName('img'))) {
    const src = img.getAttribute('src');
    if (src?.startsWith('data:')) pictureBytes += dataAddressBytes(src);
  }
  const size: DocumentSize = { blocks: root.querySelectorAll(BLOCK_SELECTOR).length, elements: byName('*').length, pictureBytes };
  if (withText) size.text = [root.textContent ?? ''];
  return size;
}

/** The same for a node with all it holds, itself included: a text node is none of them. */
export function nodeSize(node: Node): DocumentSize {
  if (!(node instanceof Element)) return { blocks: 0, elements: 0, pictureBytes: 0 };
  const { blocks, elements, pictureBytes } = elementSize(node);
  const src = node.localName === 'img' ? node.getAttribute('src') : null;
  return {
    blocks: blocks + (node.matches(BLOCK_SELECTOR) ? 1 : 0),
    elements: elements + 1,
    pictureBytes: pictureBytes + (src?.startsWith('data:') ? dataAddressBytes(src) : 0),
  };
}

/**
 * How many times a saved file holds a header's or footer's story: once, but
 * the first section's default header and footer twice, as an HTML file holds
 * them (in its record and in its views).
 */
export function storyCopies(regions: Pick<RegionsSnapshot, 'sections'>, key: string): number {
  const first = regions.sections[0];
  return 1 + (first ? [first.headers.default, first.footers.default].filter((shown) => shown === key).length : 0);
}

/**
 * What headers and footers add to a document: the pictures and the text of
 * each story, as often as a saved file holds it. Their blocks take no room on
 * the body's pages, so they are not counted. The story `except` is left out:
 * the editor showing it counts it.
 */
export function regionsSize(regions: Pick<RegionsSnapshot, 'stories' | 'sections'> | null | undefined, except: string | null = null): DocumentSize {
  const text: string[] = [];
  let pictureBytes = 0;
  for (const [key, story] of Object.entries(regions?.stories ?? {})) {
    if (story.html === '' || key === except) continue;
    const pictures = picturesIn(story.html);
    const words = markupText(story.html);
    for (let copy = 0; copy < storyCopies(regions!, key); copy++) {
      pictureBytes += pictures;
      text.push(words);
    }
  }
  return { blocks: 0, elements: 0, pictureBytes, text };
}

/** Refuses HTML, plain or marked, with what `beside` it holds, past the limits of blocks, elements, pictures or text. */
export function requireHtmlWithin(html: string | MarkedHtml, refusal: string, beside?: DocumentSize): void {
  const size = typeof html === 'string' ? htmlSize(html) : markedSize(html);
  requireSizeWithin(beside ? addSizes(size, beside) : size, refusal);
}

/**
 * Refuses the text of an HTML file whose markup, its data addresses aside, is
 * past the markup limit, or whose data addresses hold more than the picture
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
  if (text.length * 3 > MAX_HTML_MARKUP_BYTES) {
    requireBytesWithin(new Blob([text]).size - addressChars, MAX_HTML_MARKUP_BYTES, refusal);
  }
  requireBytesWithin(addressBytes, MAX_PICTURE_BYTES, refusal);
}
