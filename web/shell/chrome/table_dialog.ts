// The Insert table dialog and the picture chooser: what they hand the current
// editor once the person has answered.

import { captureSelection, restoreSelection, type Editor, type PageLayout } from '../../editor/editor';
import type { SelectionPath } from '../../editor/selection_path';
import { byId } from '../../page_elements';

export interface InsertDialogsHost {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
}

const MAX_COLUMNS = 20;
const MAX_ROWS = 200;
// An empty, unreadable or zero count asks for the usual small table.
const FALLBACK_COUNT = 3;

/** The whole number a count field begins with, held to 1..`max`. */
export function tableCount(typed: string, max: number): number {
  const read = parseInt(typed, 10);
  const count = Number.isNaN(read) || read === 0 ? FALLBACK_COUNT : read;
  return Math.min(Math.max(count, 1), max);
}

export interface InsertDialogs {
  /** Opens the Insert table dialog for the current editor, at its caret. */
  showTableDialog(): void;
}

export function installInsertDialogs({ currentEditor }: InsertDialogsHost): InsertDialogs {
  const dialog = byId<HTMLDialogElement>('table-dialog');
  const ok = byId<HTMLButtonElement>('table-ok');
  const columns = byId<HTMLInputElement>('table-cols');
  const rows = byId<HTMLInputElement>('table-rows');

  // The editor and its caret when the dialog opened. A closing dialog gives the
  // focus back to the element that had it, and WebKit then puts the caret at the
  // start of the flow: the table must go where the caret was, not there.
  let opened: { editor: Editor<PageLayout>; selection: SelectionPath | null } | null = null;

  const showTableDialog = (): void => {
    const editor = currentEditor();
    editor.focus();
    opened = { editor, selection: captureSelection(editor.flow) };
    dialog.showModal();
    columns.select();
  };

  const backToCaret = (): Editor<PageLayout> => {
    const editor = currentEditor();
    const from = opened;
    opened = null;
    editor.focus();
    if (from?.editor === editor && from.selection && !editor.plainText) {
      restoreSelection(editor.flow, from.selection);
      editor.selection.remember();
    }
    return editor;
  };

  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    ok.click();
  });
  ok.addEventListener('click', () => {
    const columnCount = tableCount(columns.value, MAX_COLUMNS);
    const rowCount = tableCount(rows.value, MAX_ROWS);
    dialog.close();
    const editor = backToCaret();
    try {
      editor.tables.insert(rowCount, columnCount);
    } catch (error) {
      editor.refuse(error);
    }
  });
  // The close event comes a task after Escape closed the dialog, and a key
  // typed in between would go where the returning focus put the caret.
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    dialog.close();
    backToCaret();
  });
  // Insert, Cancel and Escape alike.
  dialog.addEventListener('close', () => void backToCaret());

  const pictures = byId<HTMLInputElement>('picture-input');
  pictures.addEventListener('change', () => {
    const files = Array.from(pictures.files ?? []);
    // Cleared, so choosing the same file again is a change too.
    pictures.value = '';
    currentEditor().focus();
    if (files.length > 0) void currentEditor().pictures.insert(files);
  });

  return { showTableDialog };
}
