// The action-table entries for formatting, pictures and tables: each runs the
// current editor's own step, so no shortcut falls through to the browser's
// editing commands.

import type { Editor, PageLayout } from '../../editor/editor';
import type { ActionTable } from './actions';

export interface FormatActionWiring {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
  notify: (message: string) => void;
  /** The colour popover would stay open over the Insert table dialog. */
  closePopover: () => void;
  showTableDialog: () => void;
}

const TABLE_ACTIONS = ['row-above', 'row-below', 'col-left', 'col-right', 'row-delete', 'col-delete', 'table-delete'] as const;
const ALIGNMENTS = ['left', 'center', 'right', 'justify'] as const;

function choosePictures(): void {
  document.getElementById('picture-input')?.click();
}

export function formatActions({ currentEditor, notify, closePopover, showTableDialog }: FormatActionWiring): ActionTable {
  const actions: ActionTable = {
    'grow-font': () => currentEditor().formatting.stepFontSize(1),
    'shrink-font': () => currentEditor().formatting.stepFontSize(-1),
    'clear-format': () => currentEditor().formatting.clearFormatting(),
    'insert-picture': choosePictures,
    'insert-table': () => {
      closePopover();
      showTableDialog();
    },
    'picture-reset': () => currentEditor().pictures.resetSize(),
    'columns-equal': () => {
      if (!currentEditor().columns.equalWidths()) notify('Column sizing is available in tables without merged cells');
    },
  };
  for (const alignment of ALIGNMENTS) actions[`align-${alignment}`] = () => currentEditor().formatting.align(alignment);
  for (const name of TABLE_ACTIONS) {
    actions[name] = () => {
      if (!currentEditor().tables.change(name)) notify('Put the caret in a table first');
    };
  }
  return actions;
}
