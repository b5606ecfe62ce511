// A picture's data address can run to tens of megabytes. HTML that carries
// such addresses travels here as markup with a mark in each one's place: the
// markup is serialised, counted and parsed, and each img takes back the very
// string its address was, so the address is never copied into HTML nor
// parsed again.

/** Markup whose large data addresses stand as marks in their imgs' src, and the addresses in mark order. */
export interface MarkedHtml {
  readonly markup: string;
  readonly addresses: readonly string[];
}

// Smaller addresses are not worth setting aside.
export const ASIDE_MIN = 1024;
// Attribute values the serialiser does not write as they are.
const ESCAPED_IN_ATTRIBUTES = /[&"<>\u00a0]/;
// A mark is this character and the address's index. Latin-1, so that markup
// stays one byte a character.
const MARK = '\u0001';
const MARKS = /\u0001(\d+)/g;

/** Whether a src is an address set aside: large, a data address, written as it is. */
export function isAsideAddress(src: string | null): src is string {
  return src !== null && src.length >= ASIDE_MIN && src.startsWith('data:') && !ESCAPED_IN_ATTRIBUTES.test(src);
}

/** The imgs of the element (itself included) whose address is set aside, in document order. */
export function asideImages(element: Element): HTMLImageElement[] {
  const images = element instanceof HTMLImageElement ? [element] : Array.from(element.getElementsByTagName('img'));
  return images.filter((img) => isAsideAddress(img.getAttribute('src')));
}

function markOf(index: number): string {
  return `${MARK}${index}`;
}

function countMarks(markup: string): number {
  let count = 0;
  for (let at = markup.indexOf(MARK); at !== -1; at = markup.indexOf(MARK, at + 1)) count += 1;
  return count;
}

/**
 * The root's innerHTML with its large addresses set aside; all of it as
 * markup when it holds the mark character already. The root lives in an
 * inert document: its imgs' src are changed while it is serialised.
 */
export function markedInnerHtml(root: Element): MarkedHtml {
  const images = asideImages(root);
  if (images.length === 0) return { markup: root.innerHTML, addresses: [] };
  const addresses = images.map((img) => img.getAttribute('src')!);
  for (const [i, img] of images.entries()) img.setAttribute('src', markOf(i));
  const markup = root.innerHTML;
  for (const [i, img] of images.entries()) img.setAttribute('src', addresses[i]!);
  return countMarks(markup) === addresses.length ? { markup, addresses } : { markup: root.innerHTML, addresses: [] };
}

/**
 * Marked HTML of parts that are strings or lists of pieces whose odd pieces
 * are addresses, written as they are; all of it as markup when it holds the
 * mark character already.
 */
export function markedFromPieces(parts: readonly (string | readonly string[])[]): MarkedHtml {
  const markup: string[] = [];
  const addresses: string[] = [];
  for (const part of parts) {
    if (typeof part === 'string') {
      markup.push(part);
      continue;
    }
    for (const [i, piece] of part.entries()) {
      if (i % 2 === 0) markup.push(piece);
      else markup.push(markOf(addresses.push(piece) - 1));
    }
  }
  const joined = markup.join('');
  if (countMarks(joined) === addresses.length) return { markup: joined, addresses };
  return { markup: parts.flat().join(''), addresses: [] };
}

/** The HTML the marked markup stands for. */
export function joinMarked({ markup, addresses }: MarkedHtml): string {
  if (addresses.length === 0) return markup;
  return markup.replace(MARKS, (_, index: string) => addresses[Number(index)]!);
}

/** The address a src that is a mark stands for; null for any other src. */
export function addressOfMark(marked: MarkedHtml, src: string | null): string | null {
  if (src === null || !src.startsWith(MARK)) return null;
  return marked.addresses[Number(src.slice(MARK.length))] ?? null;
}

/**
 * Gives each img of the root whose src is a mark its address back. False when
 * a mark did not come back once, as parsing may drop or repeat an element.
 */
export function restoreAddresses(root: ParentNode, marked: MarkedHtml): boolean {
  const restored = new Set<number>();
  for (const img of Array.from(root.querySelectorAll('img'))) {
    const src = img.getAttribute('src');
    const address = addressOfMark(marked, src);
    if (address === null) continue;
    const index = Number(src!.slice(MARK.length));
    if (restored.has(index)) return false;
    restored.add(index);
    img.setAttribute('src', address);
  }
  return restored.size === marked.addresses.length;
}

let inert: Document | null = null;

/**
 * The markup parsed as the content of an element of that name, in a document
 * without a window, so that no mark is ever fetched as an address; null when
 * a mark did not come back.
 */
export function parseMarked(marked: MarkedHtml, context: string): DocumentFragment | null {
  inert ??= document.implementation.createHTMLDocument('');
  const holder = inert.createElement(context);
  holder.innerHTML = marked.markup;
  if (!restoreAddresses(holder, marked)) return null;
  const fragment = inert.createDocumentFragment();
  fragment.append(...holder.childNodes);
  return fragment;
}

/** The same, always nodes: a mark that did not come back is put back by its address, as the flow takes it. */
export function markedNodes(marked: MarkedHtml, context: string): DocumentFragment {
  return parseMarked(marked, context) ?? parseMarked({ markup: joinMarked(marked), addresses: [] }, context)!;
}
