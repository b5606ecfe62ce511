// The interface of a plain-text document, and what a change of mode means
// for the document's tie to its file.

import type { Editor } from '../editor/editor';
import { askDialog } from './dialog_answer';
import type { DocumentState } from './document_state';
import type { FlowState } from './flow_state';

/** The mnemonics of the menus that have nothing to offer plain text: Insert, Format, Table, Layout. */
const RICH_MENU_LETTERS = ['i', 'o', 't', 'l'];

export interface TextModeHost {
  editor: Editor;
  doc: DocumentState;
  state: FlowState;
  updatePosition: () => void;
}

export interface TextMode {
  syncTextModeUi: () => void;
  confirmTextConversion: () => Promise<boolean>;
}

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`#${id} is missing from the page`);
  return el as T;
}

export function installTextMode(host: TextModeHost): TextMode {
  const { editor, doc, state } = host;
  const plainInput = byId<HTMLTextAreaElement>('plain-text');
  const hint = byId('text-mode-hint');
  const wordNotice = byId('word-notice');
  const documentType = document.getElementById('document-type') as HTMLSelectElement | null;
  for (const letter of RICH_MENU_LETTERS) {
    document.querySelector(`.menu-btn[data-mnemonic="${letter}"]`)?.closest('.menu')?.setAttribute('data-rich-only', '');
  }

  const syncTextModeUi = (): void => {
    const plain = editor.plainText;
    document.body.classList.toggle('text-mode', plain);
    plainInput.hidden = !plain;
    hint.hidden = !plain;
    if (documentType) documentType.value = plain ? 'text' : 'document';
    if (plain) wordNotice.hidden = true;
    host.updatePosition();
  };

  editor.on('mode', () => {
    // A person's switch (or its undo) unties the document from its file; the flows' own switches do not.
    if (!state.loadingDocument) {
      doc.handle = null;
      if (editor.plainText) doc.format = 'txt';
      else if (doc.format === 'txt') doc.format = 'docx';
      doc.wordImport = false;
    }
    syncTextModeUi();
  });

  return {
    syncTextModeUi,
    confirmTextConversion: async () =>
      (await askDialog(byId<HTMLDialogElement>('text-conversion-dialog'))) === 'convert',
  };
}
