// The methods agents call about the document as a whole: its state, its
// content, and a new or opened one in its place.

import { guardUnsaved, requireString, type AutomationMethod } from './args';
import type { AutomationHost } from './host';
import type { AutomationState } from './state';

const TOO_LARGE_TO_OPEN = 'The document is too large to open';

/** The file name without the extension that chose how it was read. */
function documentName(fileName: string): string {
  return fileName.replace(/\.(html?|txt)$/i, '');
}

export type DocumentMethodsHost = Pick<AutomationHost, 'editor' | 'text' | 'limits' | 'loadDocument' | 'readHtml' | 'serialize'>;

export function documentMethods(host: DocumentMethodsHost, state: () => AutomationState): Record<string, AutomationMethod> {
  const { editor, text, limits } = host;
  return {
    get_state: () => state(),

    get_document: () => {
      // The state finishes placement first: the text is the whole flow's, laid out.
      const shown = state();
      return {
        html: editor.html,
        text: editor.plainText && editor.plainInput ? editor.plainInput.value : editor.flow.innerText,
        ...shown,
      };
    },

    new_document: (params) => {
      guardUnsaved(editor.history.dirty, params);
      const name = params.name === undefined ? '' : requireString(params.name, 'name');
      host.loadDocument({ html: '', setup: null, title: '' }, { name, format: 'docx', label: 'New document' });
      return state();
    },

    open_document: (params) => {
      guardUnsaved(editor.history.dirty, params);
      const fileName = requireString(params.name, 'name');
      const fileText = requireString(params.text, 'text');
      const plain = /\.txt$/i.test(fileName);
      if (plain) limits.requireBytes(fileText, TOO_LARGE_TO_OPEN);
      else limits.requireHtmlFile(fileText, TOO_LARGE_TO_OPEN);
      const content = plain
        ? { html: text.textToHtml(fileText), setup: null, title: '' }
        : host.readHtml(fileText);
      // The load refuses a word-processor document past the block limits; a text is held to its bytes.
      host.loadDocument(content, { name: documentName(fileName) || content.title, format: plain ? 'txt' : 'html', label: 'Open' });
      return state();
    },

    export_document: () => ({ html: host.serialize() }),
  };
}
