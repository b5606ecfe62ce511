// How large a document may be. Past these sizes the window stops answering
// for many seconds and its processes take gigabytes (bench/limits.mjs), so
// larger input is refused up front, naming its size and the limit. The
// program checks the same byte limits before it reads a file.

const MB = 1024 * 1024;

export const MAX_WORD_DOCUMENT_BYTES = 32 * MB;
/** HTML and text files, and what one agent call may hand the editor. */
export const MAX_TEXT_DOCUMENT_BYTES = 8 * MB;
/**
 * Blocks (paragraphs, list items, table rows and cells, pictures…) of one
 * opened body or one agent's content; a text's lines. The time a document
 * takes grows with its blocks; inline marks inside them cost little.
 */
export const MAX_DOCUMENT_BLOCKS = 10_000;
/** All elements, inline marks included, of the same. */
export const MAX_DOCUMENT_ELEMENTS = 100_000;

/** Throws "`refusal` (N MB; the limit is M MB)." when `bytes` is past `limit`. */
export function requireBytesWithin(bytes: number, limit: number, refusal: string): void {
  // N is rounded up, so that a size just past the limit never reads as the limit.
  if (bytes > limit) throw new Error(`${refusal} (${Math.ceil(bytes / MB)} MB; the limit is ${Math.round(limit / MB)} MB).`);
}

/** The same for the UTF-8 bytes of `content`, counted only when they could be past `limit`. */
export function requireTextBytesWithin(content: string, limit: number, refusal: string): void {
  // A UTF-16 unit is at most three UTF-8 bytes.
  if (content.length * 3 > limit) requireBytesWithin(new Blob([content]).size, limit, refusal);
}

/** Refuses text that becomes more paragraphs than the limit, one per line. */
export function requireLinesWithin(text: string, refusal: string): void {
  let lines = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines += 1;
  requireCountWithin(lines, MAX_DOCUMENT_BLOCKS, 'blocks', refusal);
}

/** Throws "`refusal` (N blocks; the limit is M blocks).", or the like for `what`, when `count` is past `limit`. */
export function requireCountWithin(count: number, limit: number, what: string, refusal: string): void {
  if (count <= limit) return;
  const [given, most] = [count, limit].map((value) => value.toLocaleString('en'));
  throw new Error(`${refusal} (${given} ${what}; the limit is ${most} ${what}).`);
}
