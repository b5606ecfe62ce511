// The Edit menu's entries of the action table, on the editor being typed in.

import type { Editor, PageLayout } from '../../editor/editor';
import type { Notify } from '../chrome/notify';
import type { ActionTable } from './actions';
import { createMenuPaste } from './menu_paste';

export interface EditActionHost {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
  notify: Notify;
}

export function editActions({ currentEditor, notify }: EditActionHost): ActionTable {
  const focusAndRun = (command: string) => (): void => {
    currentEditor().focus();
    document.execCommand(command);
  };
  const menuPaste = createMenuPaste(currentEditor, notify);
  return {
    undo: () => currentEditor().history.undo(),
    redo: () => currentEditor().history.redo(),
    cut: focusAndRun('cut'),
    copy: focusAndRun('copy'),
    paste: () => void menuPaste(false),
    'paste-plain': () => void menuPaste(true),
    'select-all': focusAndRun('selectAll'),
  };
}
