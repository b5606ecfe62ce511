// An agent's content is refused before the editor sees it when it is larger
// than the editor takes in a few seconds.

import type { ContentLimits } from './host';

const MB = 1024 * 1024;
const START_TAG = /<[a-z]/gi;

/** What is refused, and for what: "The document is too large to open". */
export type Refusal = string;

/** Refuses HTML or text above the byte limit. */
export function requireContentBytes(content: string, limits: ContentLimits, refusal: Refusal): void {
  // Cheap first: a UTF-8 byte is at least a third of a UTF-16 unit.
  if (content.length * 3 <= limits.bytes) return;
  const bytes = new Blob([content]).size;
  if (bytes > limits.bytes) {
    throw new Error(`${refusal} (${Math.ceil(bytes / MB)} MB; the limit is ${Math.round(limits.bytes / MB)} MB)`);
  }
}

/**
 * Refuses HTML with more elements than the limit, counted by their start tags:
 * parsing the HTML to count them could itself take long (deep nesting does).
 */
export function requireElementCount(html: string, limits: ContentLimits, refusal: Refusal): void {
  refuseCount(html.match(START_TAG)?.length ?? 0, limits, refusal);
}

/** Refuses text that becomes more paragraphs than the limit, one per line. */
export function requireLineCount(text: string, limits: ContentLimits, refusal: Refusal): void {
  let lines = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines += 1;
  refuseCount(lines, limits, refusal);
}

function refuseCount(count: number, limits: ContentLimits, refusal: Refusal): void {
  if (count <= limits.elements) return;
  throw new Error(
    `${refusal} (${count.toLocaleString('en')} elements; ` +
      `the limit is ${limits.elements.toLocaleString('en')} elements)`,
  );
}
