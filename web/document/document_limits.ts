// How large a document may be. Past these sizes the window stops answering
// for many seconds and its processes take gigabytes (bench/limits.mjs), so
// larger input is refused up front, naming its size and the limit. The
// program checks the same byte limits before it reads a file.

const MB = 1024 * 1024;

export const MAX_WORD_DOCUMENT_BYTES = 32 * MB;
/** HTML and text files, and what one agent call may hand the editor. */
export const MAX_TEXT_DOCUMENT_BYTES = 8 * MB;
/** Elements of one opened body or one agent's content; a text's lines. */
export const MAX_DOCUMENT_ELEMENTS = 10_000;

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

/**
 * Refuses HTML of more elements than the limit, counted by their start tags:
 * parsing it to count them could itself take long (deep nesting does).
 */
export function requireElementsWithin(html: string, refusal: string): void {
  requireCountWithin(html.match(/<[a-z]/gi)?.length ?? 0, refusal);
}

/** Refuses text that becomes more paragraphs than the limit, one per line. */
export function requireLinesWithin(text: string, refusal: string): void {
  let lines = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines += 1;
  requireCountWithin(lines, refusal);
}

function requireCountWithin(count: number, refusal: string): void {
  if (count <= MAX_DOCUMENT_ELEMENTS) return;
  const [given, limit] = [count, MAX_DOCUMENT_ELEMENTS].map((value) => value.toLocaleString('en'));
  throw new Error(`${refusal} (${given} elements; the limit is ${limit} elements).`);
}
