// The Table menu's entries of the action table, on the table holding the
// caret of the current editor.

import type { Editor, PageLayout } from '../../editor/editor';
import type { Notify } from '../chrome/notify';
import type { ActionTable } from './actions';

export interface TableActionHost {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
  notify: Notify;
}

const TABLE_ACTIONS = ['row-above', 'row-below', 'col-left', 'col-right', 'row-delete', 'col-delete', 'table-delete'] as const;

export function tableActions({ currentEditor, notify }: TableActionHost): ActionTable {
  const actions: ActionTable = {
    'columns-equal': () => {
      if (!currentEditor().columns.equalWidths()) notify('Column sizing is available in tables without merged cells');
    },
  };
  for (const name of TABLE_ACTIONS) {
    actions[name] = () => {
      const editor = currentEditor();
      try {
        if (!editor.tables.change(name)) notify('Put the caret in a table first');
      } catch (error) {
        // New rows and columns past the size limits, refused as a paste is.
        editor.refuse(error);
      }
    };
  }
  return actions;
}
