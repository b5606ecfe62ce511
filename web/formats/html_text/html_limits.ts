// How much HTML the editor takes: its blocks and its elements. Markup is
// counted by its start tags, since parsing it to count them could itself take
// long (deep nesting does); a flow already in the page is counted by its
// elements.

import { requireSizeWithin, type DocumentSize } from '../../document/document_limits';
import { BLOCK_TAGS } from './sanitize';

// Pictures and captions take room on a page as blocks do.
const COUNTED_BLOCKS = [...BLOCK_TAGS, 'IMG', 'CAPTION'];
const BLOCK_START_TAG = new RegExp(`<(?:${COUNTED_BLOCKS.join('|')})(?=[\\s/>])`, 'gi');
const BLOCK_SELECTOR = COUNTED_BLOCKS.map((tag) => tag.toLowerCase()).join(',');

/** The blocks and elements of markup. */
export function htmlSize(html: string): DocumentSize {
  return { blocks: html.match(BLOCK_START_TAG)?.length ?? 0, elements: html.match(/<[a-z]/gi)?.length ?? 0 };
}

/** The blocks and elements inside `root`, as its markup would count them. */
export function elementSize(root: Element): DocumentSize {
  return { blocks: root.querySelectorAll(BLOCK_SELECTOR).length, elements: root.getElementsByTagName('*').length };
}

/** Refuses HTML of more blocks, or elements, than the limits. */
export function requireHtmlWithin(html: string, refusal: string): void {
  requireSizeWithin(htmlSize(html), refusal);
}
