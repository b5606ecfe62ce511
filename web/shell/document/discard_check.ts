// The save-or-discard question asked before unsaved work would be replaced
// or the window closed.

import type { UndoHistory } from '../../editor/undo_history';
import { askDialog } from '../chrome/dialog_answer';
import type { FlowState } from './flow_state';
import type { SaveDocument } from './save_flow';
import type { DocumentMemory } from './document_memory';

export const DISCARD_BEFORE_CONTINUING = 'Save this document before continuing, or discard its changes.';
export const DISCARD_BEFORE_EXITING = 'Save this document before exiting, or discard its changes.';

export interface DiscardHost {
  history: UndoHistory;
  state: FlowState;
  saveDocument: SaveDocument;
  dialog: HTMLDialogElement;
  message: HTMLElement;
  memory: DocumentMemory;
}

export interface DiscardChecks {
  /** True when nothing unsaved stands in the way: it was clean, saved, or discarded. */
  confirmDiscard: (message?: string) => Promise<boolean>;
  /** True when the window may close. */
  confirmExit: () => Promise<boolean>;
}

export function createDiscardChecks(host: DiscardHost): DiscardChecks {
  const { history, state } = host;

  const confirmDiscard = async (message = DISCARD_BEFORE_CONTINUING): Promise<boolean> => {
    if (!history.dirty) return true;
    host.message.textContent = message;
    const answer = await askDialog(host.dialog);
    if (answer === 'save') {
      // A cancelled or failed save leaves the work unsaved, and so answers no.
      await host.saveDocument(false);
      return !history.dirty;
    }
    return answer === 'discard';
  };

  const confirmExit = async (): Promise<boolean> => {
    if (state.openInProgress) return false;
    await state.saveChain;
    if (!(await confirmDiscard(DISCARD_BEFORE_EXITING))) return false;
    // Discarded: a save still waiting in line must not write the dropped work.
    if (history.dirty) {
      state.loadGeneration += 1;
      host.memory.forgetDraft();
    }
    return true;
  };

  return { confirmDiscard, confirmExit };
}
