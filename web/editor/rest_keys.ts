// Which keys take nothing in while a long load's rest is still out of the
// flow: those that act at the caret among the blocks already in, so that a
// person typing or moving about there never waits for the rest.

const KEYS_IN_PLACE = new Set(['Backspace', 'Enter', 'Shift', 'Control', 'Alt', 'Meta']);
// Moves to either end of the caret's line.
const LINE_MOVES = new Set(['Home', 'End']);
// Moves of the caret, by the way they go through the flow; with Ctrl, only
// the word moves stay near the caret.
const MOVES: Readonly<Record<string, -1 | 1>> = { ArrowLeft: -1, ArrowUp: -1, PageUp: -1, ArrowRight: 1, ArrowDown: 1, PageDown: 1 };
const WORD_MOVES = new Set(['ArrowLeft', 'ArrowRight']);

/** Whether the blocks in the flow reach that way from the caret as far as a move could take it. */
export type RoomToMove = (direction: -1 | 1) => boolean;

/** Whether a key acts only among the blocks already in the flow. */
export function actsInPlace(event: KeyboardEvent, room: RoomToMove): boolean {
  if (KEYS_IN_PLACE.has(event.key)) return true;
  if (event.altKey || event.metaKey) return false;
  const direction = MOVES[event.key];
  // Ctrl+Home: the flow holds the document from its start.
  if (event.ctrlKey) return event.key === 'Home' || (direction !== undefined && WORD_MOVES.has(event.key) && room(direction));
  if (direction !== undefined) return room(direction);
  if (LINE_MOVES.has(event.key)) return true;
  // A printable character types itself.
  return [...event.key].length === 1;
}

/** Ctrl+End: it needs only the end of the document. */
export function jumpsToEnd(event: KeyboardEvent): boolean {
  return event.ctrlKey && event.key === 'End' && !event.shiftKey && !event.altKey && !event.metaKey;
}
