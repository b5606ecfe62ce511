// The Insert table dialog and the picture chooser: what they hand the current
// editor once the person has answered.

import type { Editor, PageLayout } from '../editor/editor';
import { byId } from '../layout/page_elements';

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

export function installInsertDialogs({ currentEditor }: InsertDialogsHost): void {
  const dialog = byId<HTMLDialogElement>('table-dialog');
  const ok = byId<HTMLButtonElement>('table-ok');
  const columns = byId<HTMLInputElement>('table-cols');
  const rows = byId<HTMLInputElement>('table-rows');

  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    ok.click();
  });
  ok.addEventListener('click', () => {
    const columnCount = tableCount(columns.value, MAX_COLUMNS);
    const rowCount = tableCount(rows.value, MAX_ROWS);
    dialog.close();
    currentEditor().insertTable(rowCount, columnCount);
  });
  // Insert, Cancel and Escape alike.
  dialog.addEventListener('close', () => currentEditor().focus());

  const pictures = byId<HTMLInputElement>('picture-input');
  pictures.addEventListener('change', () => {
    const files = Array.from(pictures.files ?? []);
    // Cleared, so choosing the same file again is a change too.
    pictures.value = '';
    currentEditor().focus();
    if (files.length > 0) void currentEditor().insertImages(files);
  });
}
