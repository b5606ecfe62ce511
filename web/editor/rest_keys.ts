// Which keys take nothing in while a long load's rest is still out of the
// flow: those that act at the caret among the blocks already in, so that a
// person typing or moving about there never waits for the rest.

import { flowChildOf } from './flow_child';
import { endangersGap } from './rest_gap';

const KEYS_IN_PLACE = new Set(['Backspace', 'Enter', 'Shift', 'Control', 'Alt', 'Meta']);
// Moves to either end of the caret's line.
const LINE_MOVES = new Set(['Home', 'End']);
// Moves of the caret, by the way they go through the flow; with Ctrl, only
// the word moves stay near the caret.
const MOVES: Readonly<Record<string, -1 | 1>> = { ArrowLeft: -1, ArrowUp: -1, PageUp: -1, ArrowRight: 1, ArrowDown: 1, PageDown: 1 };
const WORD_MOVES = new Set(['ArrowLeft', 'ArrowRight']);
// A move up or down takes nothing in while the flow holds this many blocks
// that way from the caret: more than a page down reaches at any usual zoom.
const ROOM_TO_MOVE_BLOCKS = 100;

/** What a key needs of the rest: nothing, as it acts among the blocks in; the document's end (Ctrl+End); or all of it. */
export type RestNeed = 'nothing' | 'end' | 'all';

/**
 * What a key needs of a load's rest, the caret read once: `range` is the
 * selection in the flow, `gap` the place of the middle when the end came first.
 */
export function restNeededBy(event: KeyboardEvent, flow: HTMLElement, gap: Element | null, range: Range | null): RestNeed {
  const focus = document.getSelection()?.focusNode;
  const top = focus ? flowChildOf(flow, focus) : null;
  const block = top instanceof Element ? top : null;
  // The middle comes in before a key could delete where it goes.
  if (gap && endangersGap(gap, range, block, event.key === 'Backspace')) return 'all';
  if (actsInPlace(event, block, gap)) return 'nothing';
  return jumpsToEnd(event) ? 'end' : 'all';
}

/** Whether a key acts only among the blocks already in the flow. */
function actsInPlace(event: KeyboardEvent, block: Element | null, gap: Element | null): boolean {
  if (KEYS_IN_PLACE.has(event.key)) return true;
  if (event.altKey || event.metaKey) return false;
  const direction = MOVES[event.key];
  // Ctrl+Home: the flow holds the document from its start.
  if (event.ctrlKey) return event.key === 'Home' || (direction !== undefined && WORD_MOVES.has(event.key) && roomToMove(block, gap, direction));
  if (direction !== undefined) return roomToMove(block, gap, direction);
  if (LINE_MOVES.has(event.key)) return true;
  // A printable character types itself.
  return [...event.key].length === 1;
}

/**
 * Whether the flow holds enough blocks from the caret's that way for a move
 * to stay among them: up to the gap, if the end came first, or, going down
 * without one, to the flow's end, where the rest goes.
 */
function roomToMove(block: Element | null, gap: Element | null, direction: -1 | 1): boolean {
  if (!block) return false;
  let sibling: Element | null = block;
  for (let room = 0; room < ROOM_TO_MOVE_BLOCKS; room++) {
    sibling = direction > 0 ? sibling.nextElementSibling : sibling.previousElementSibling;
    // The document's start; or its end, when the end came first.
    if (sibling === null) return direction < 0 || gap !== null;
    if (sibling === gap) return false;
  }
  return true;
}

/** Ctrl+End: it needs only the end of the document. */
function jumpsToEnd(event: KeyboardEvent): boolean {
  return event.ctrlKey && event.key === 'End' && !event.shiftKey && !event.altKey && !event.metaKey;
}
