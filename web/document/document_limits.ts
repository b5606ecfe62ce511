// How large a document may be. Past these sizes the window stops answering
// for many seconds (bench/run.sh --limits prints the curve), so larger input
// is refused up front, naming its size and the limit. Every road into the
// editor meets the same limits on the document it would leave, so whatever
// the program saves it opens again. The program checks the same byte limits
// before it reads a file.

const MB = 1024 * 1024;

export const TOO_LARGE_TO_OPEN = 'The document is too large to open';
export const TOO_LARGE_TO_INSERT = 'The content is too large to insert';

export const MAX_WORD_DOCUMENT_BYTES = 32 * MB;
/** HTML and text files, a plain-text document, and what one agent call may hand the editor. */
export const MAX_TEXT_DOCUMENT_BYTES = 8 * MB;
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

/** What the block and element limits count. */
export interface DocumentSize {
  blocks: number;
  elements: number;
}

export function addSizes(a: DocumentSize, b: DocumentSize): DocumentSize {
  return { blocks: a.blocks + b.blocks, elements: a.elements + b.elements };
}

/** Throws "`refusal` (N elements; the limit is M elements)." or the like for blocks when `size` is past a limit. */
export function requireSizeWithin(size: DocumentSize, refusal: string): void {
  requireCountWithin(size.elements, MAX_DOCUMENT_ELEMENTS, 'elements', refusal);
  requireCountWithin(size.blocks, MAX_DOCUMENT_BLOCKS, 'blocks', refusal);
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
  // A UTF-16 unit is one to three UTF-8 bytes.
  if (units > limit) requireBytesWithin(units, limit, refusal);
  if (units * 3 > limit) requireBytesWithin(new Blob([...parts]).size, limit, refusal);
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
