// What the editor remembers between input events: one record, written by the
// input handlers, the clipboard and the sheet selection, so that none of them
// reaches into the editor for it.

import { TextBytes } from '../document/text_bytes';
import type { CaretPoint } from './typed_text';

export interface InputState {
  /** Ctrl+Shift+V was pressed: the paste it starts takes plain text only. */
  plainPaste: boolean;
  /** A drag began in the flow; its drop is the browser's own move. */
  dragging: boolean;
  /** A press is selecting text; the selection reaches the history when it ends. */
  selectingText: boolean;
  /** Above zero while the editor changes the flow itself: those inputs are not steps of their own. */
  suppress: number;
  /** The plain text's size in bytes, followed from input to input. */
  plainBytes: TextBytes;
  /** The last plain-text input noted in its step the selection it left. */
  plainSelectionInStep: boolean;
  /** Where a format was last applied at a caret: the engine keeps it for the letter typed there. */
  styledCaret: CaretPoint | null;
}

export function createInputState(): InputState {
  return { plainPaste: false, dragging: false, selectingText: false, suppress: 0, plainBytes: new TextBytes(), plainSelectionInStep: false, styledCaret: null };
}
