// The side panel's history list and every undo and redo control: the list
// shows each step, the current one marked, and jumps to a step on a click.

import type { UndoHistory } from '../../editor/undo_history';
import { byId } from '../../page_elements';

export interface HistoryPanelHost {
  history: UndoHistory;
  /** The title carries the unsaved mark, which follows the history. */
  updateTitle: () => void;
}

export interface HistoryPanel {
  renderHistoryPanel: () => void;
}

/** Scrolls `list` just far enough that `item` shows whole. */
function revealInList(list: HTMLElement, item: HTMLElement): void {
  const box = item.getBoundingClientRect();
  const top = list.getBoundingClientRect().top + list.clientTop;
  const bottom = top + list.clientHeight;
  if (box.top < top) list.scrollTop -= top - box.top;
  else if (box.bottom > bottom) list.scrollTop += box.bottom - bottom;
}

export function createHistoryPanel({ history, updateTitle }: HistoryPanelHost): HistoryPanel {
  const list = byId('history-list');
  const undoControls = [byId<HTMLButtonElement>('menubar-undo'), byId<HTMLButtonElement>('history-undo')];
  const redoControls = [byId<HTMLButtonElement>('menubar-redo'), byId<HTMLButtonElement>('history-redo')];
  undoControls.push(...document.querySelectorAll<HTMLButtonElement>('.dropdown [data-action="undo"]'));
  redoControls.push(...document.querySelectorAll<HTMLButtonElement>('.dropdown [data-action="redo"]'));

  // One listener for the list: items are kept and rewritten in place, so a
  // history change between press and release (a field committing on blur)
  // does not swap the pressed item for a new one and lose the click.
  list.addEventListener('click', (event) => {
    const item = event.target instanceof Element ? event.target.closest('li') : null;
    if (item?.parentElement === list) history.jumpTo(Array.prototype.indexOf.call(list.children, item));
  });

  // The entry last scrolled into the list: a redraw that leaves it current
  // keeps the reader's own scrolling, and forces no layout of the page.
  let revealed: { entry: unknown; count: number } | null = null;

  const renderHistoryPanel = (): void => {
    const { states, index } = history;
    while (list.children.length > states.length) list.lastElementChild?.remove();
    while (list.children.length < states.length) list.append(document.createElement('li'));
    states.forEach((entry, i) => {
      const item = list.children[i] as HTMLElement;
      if (item.textContent !== entry.label) item.textContent = entry.label;
      item.classList.toggle('current', i === index);
      item.classList.toggle('future', i > index);
    });
    const current = list.children[index];
    const entry = states[index];
    if (current instanceof HTMLElement && (!revealed || revealed.entry !== entry || revealed.count !== states.length)) {
      revealInList(list, current);
      revealed = { entry, count: states.length };
    }
    const canUndo = history.canUndo();
    const canRedo = history.canRedo();
    for (const control of undoControls) control.disabled = !canUndo;
    for (const control of redoControls) control.disabled = !canRedo;
    updateTitle();
  };

  return { renderHistoryPanel };
}
