// The body editor on the page's own elements, as the application and the
// page tests build it.

import { Editor } from '../editor/editor';
import { installSheetSelection } from '../editor/sheet_selection';
import { byId } from '../page_elements';

export function createBodyEditor(): Editor {
  const editor = new Editor({
    flow: byId('flow'),
    sheets: byId('sheets'),
    stack: byId('page-stack'),
    pageStyle: byId<HTMLStyleElement>('page-rules'),
    viewStyle: byId<HTMLStyleElement>('page-view-rules'),
    overlay: byId('image-frame'),
    plainInput: byId<HTMLTextAreaElement>('plain-text'),
  });
  // Presses on the body's sheets select its text; header and footer editors have no sheets of their own.
  installSheetSelection(editor, editor.paginator);
  return editor;
}
