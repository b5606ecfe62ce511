// The document's name and unsaved mark, in the menu bar and the window title.

import { shownName, type DocumentState } from './document_state';

const PRODUCT = 'Brinmor Write';
// The menu bar's unsaved mark, after the name.
const DIRTY_MARK = ' •';

export function updateTitle(doc: DocumentState, dirty: boolean, target: HTMLElement): void {
  const name = shownName(doc);
  const title = `${dirty ? '• ' : ''}${name} — ${PRODUCT}`;
  // Every history step redraws the title: the same one again is no write,
  // which would lay out the menu bar at each keystroke.
  if (title === document.title && target.textContent === (dirty ? name + DIRTY_MARK : name)) return;
  target.replaceChildren(document.createTextNode(name));
  if (dirty) {
    const mark = document.createElement('span');
    mark.className = 'dirty';
    mark.textContent = DIRTY_MARK;
    target.append(mark);
  }
  // The desktop shell mirrors this onto the native window.
  document.title = title;
}
