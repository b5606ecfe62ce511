// How large a document may be. Past these sizes the window stops answering
// for many seconds and its processes take gigabytes (bench/limits.mjs), so
// larger input is refused up front. The program checks the same byte limits
// before it reads a file.

const MB = 1024 * 1024;

export const MAX_WORD_DOCUMENT_BYTES = 32 * MB;
/** HTML and text files, and what one agent call may hand the editor. */
export const MAX_TEXT_DOCUMENT_BYTES = 8 * MB;
/** Elements of one opened body or one agent's content. */
export const MAX_DOCUMENT_ELEMENTS = 10_000;

/** "(N MB; the limit is M MB)", N rounded up so that a size just past the limit never reads as the limit. */
export function bytesAgainstLimit(bytes: number, limit: number): string {
  return `(${Math.ceil(bytes / MB)} MB; the limit is ${Math.round(limit / MB)} MB)`;
}

export function elementsAgainstLimit(elements: number, limit: number): string {
  return `(${elements.toLocaleString('en')} elements; the limit is ${limit.toLocaleString('en')} elements)`;
}

/**
 * The elements of an HTML body, counted by their start tags: parsing it to
 * count them could itself take long (deep nesting does).
 */
export function countElements(html: string): number {
  return html.match(/<[a-z]/gi)?.length ?? 0;
}
