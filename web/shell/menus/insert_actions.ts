// The Insert menu's entries of the action table: pictures, tables, and the
// header and footer boxes.

import type { Editor, PageLayout } from '../../editor/editor';
import type { PageRegions } from '../../editor/page_regions';
import type { ActionTable } from './actions';

export interface InsertActionHost {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
  /** The body editor, whose caret names the page when no box is being edited. */
  bodyEditor: Pick<Editor, 'paginator' | 'caretY'>;
  regions: Pick<PageRegions, 'activePage' | 'edit'>;
  /** The colour popover would stay open over the Insert table dialog. */
  closePopover: () => void;
  showTableDialog: () => void;
}

function choosePictures(): void {
  document.getElementById('picture-input')?.click();
}

export function insertActions(host: InsertActionHost): ActionTable {
  const { currentEditor, bodyEditor: editor, regions: pageRegions, closePopover, showTableDialog } = host;
  // The page of the box being edited, else the page holding the body's caret.
  const regionPage = (): number => pageRegions.activePage ?? editor.paginator.pageAt(editor.caretY());
  return {
    'insert-picture': choosePictures,
    'insert-table': () => {
      closePopover();
      showTableDialog();
    },
    'picture-reset': () => currentEditor().pictures.resetSize(),
    'edit-header': () => void pageRegions.edit('header', regionPage()),
    'edit-footer': () => void pageRegions.edit('footer', regionPage()),
  };
}
