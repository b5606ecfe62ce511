// Files dropped on the page: a document opens (after the save-or-discard
// question), anything else dropped on the text is the editor's to insert.

import { isDocumentName } from './file_kinds';

export interface DropHost {
  /** The body flow: a drop there is the editor's unless it carries a document. */
  flow: HTMLElement;
  /** Opens a dropped document file with no file handle, behind the open guard. */
  openDropped: (file: File) => void;
}

export function firstDocument(data: DataTransfer | null): File | null {
  return Array.from(data?.files ?? []).find((file) => isDocumentName(file.name)) ?? null;
}

export function installDrops({ flow, openDropped }: DropHost): void {
  // Without this the web view would show the dropped file in place of the editor.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    if (event.defaultPrevented) return;
    event.preventDefault();
    const file = firstDocument(event.dataTransfer);
    if (file) openDropped(file);
  });
  flow.addEventListener(
    'drop',
    (event) => {
      const file = firstDocument(event.dataTransfer);
      if (!file) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      openDropped(file);
    },
    { capture: true },
  );
}
