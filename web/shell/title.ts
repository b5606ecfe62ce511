// The document's name and unsaved mark, in the menu bar and the window title.

import { shownName, type DocumentState } from './document_state';

const PRODUCT = 'Brinmor Write';

export function updateTitle(doc: DocumentState, dirty: boolean, target: HTMLElement): void {
  const name = shownName(doc);
  target.replaceChildren(document.createTextNode(name));
  if (dirty) {
    const mark = document.createElement('span');
    mark.className = 'dirty';
    mark.textContent = ' •';
    target.append(mark);
  }
  // The desktop shell mirrors this onto the native window.
  document.title = `${dirty ? '• ' : ''}${name} — ${PRODUCT}`;
}
