// The side panel's history list and every undo and redo control: the list
// shows each step, the current one marked, and jumps to a step on a click.

import type { UndoHistory } from '../editor/undo_history';

export interface HistoryPanelHost {
  history: UndoHistory;
  /** The title carries the unsaved mark, which follows the history. */
  updateTitle: () => void;
}

export interface HistoryPanel {
  renderHistoryPanel: () => void;
}

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`#${id} is missing from the page`);
  return el as T;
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

  const renderHistoryPanel = (): void => {
    const items = history.states.map((entry, i) => {
      const item = document.createElement('li');
      item.textContent = entry.label;
      if (i === history.index) item.classList.add('current');
      else if (i > history.index) item.classList.add('future');
      item.addEventListener('click', () => history.jumpTo(i));
      return item;
    });
    list.replaceChildren(...items);
    const current = items[history.index];
    if (current) revealInList(list, current);
    const canUndo = history.canUndo();
    const canRedo = history.canRedo();
    for (const control of undoControls) control.disabled = !canUndo;
    for (const control of redoControls) control.disabled = !canRedo;
    updateTitle();
  };

  return { renderHistoryPanel };
}
