// How much HTML the editor takes: its blocks and its elements, counted by
// their start tags, since parsing it to count them could itself take long
// (deep nesting does).

import { MAX_DOCUMENT_BLOCKS, MAX_DOCUMENT_ELEMENTS, requireCountWithin } from '../../document/document_limits';
import { BLOCK_TAGS } from './sanitize';

// Pictures and captions take room on a page as blocks do.
const COUNTED_BLOCKS = [...BLOCK_TAGS, 'IMG', 'CAPTION'];
const BLOCK_START_TAG = new RegExp(`<(?:${COUNTED_BLOCKS.join('|')})(?=[\\s/>])`, 'gi');

/** Refuses HTML of more blocks, or elements, than the limits. */
export function requireHtmlWithin(html: string, refusal: string): void {
  requireCountWithin(html.match(/<[a-z]/gi)?.length ?? 0, MAX_DOCUMENT_ELEMENTS, 'elements', refusal);
  requireCountWithin(html.match(BLOCK_START_TAG)?.length ?? 0, MAX_DOCUMENT_BLOCKS, 'blocks', refusal);
}
