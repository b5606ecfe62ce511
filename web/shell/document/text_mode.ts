// The interface of a plain-text document, and what a change of mode means
// for the document's tie to its file.

import { MAX_TEXT_DOCUMENT_BYTES, requireTextBytesWithin, TOO_LARGE_FOR_TEXT, TOO_LARGE_TO_OPEN } from '../../document/document_limits';
import type { Editor } from '../../editor/editor';
import { requireHtmlWithin } from '../../formats/html_text/html_limits';
import { askDialog } from '../chrome/dialog_answer';
import { messageOf } from '../chrome/error_text';
import type { DocumentState } from './document_state';
import type { FlowState } from './flow_state';
import type { Notify } from '../chrome/notify';
import { byId } from '../../page_elements';

/** The mnemonics of the menus that have nothing to offer plain text: Insert, Format, Table, Layout. */
const RICH_MENU_LETTERS = ['i', 'o', 't', 'l'];

export interface TextModeHost {
  editor: Editor;
  doc: DocumentState;
  state: FlowState;
  updatePosition: () => void;
  closeMenus: () => void;
  closePopover: () => void;
  notify: Notify;
  /** The headers and footers: plain text holds none. */
  regions: { readonly hasVisibleContent: boolean; leave(returnFocus: boolean): void; load(snapshot: null): void };
  /** Closes the page spacing guides when they are open: plain text has no pages. */
  closeSpacingGuides?: () => void;
}

export interface TextMode {
  syncTextModeUi: () => void;
  confirmTextConversion: () => Promise<boolean>;
  /** The document-type select's change: to plain text, or back to a word-processor document. */
  switchDocumentType: (toPlainText: boolean) => Promise<void>;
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

  const confirmTextConversion = async (): Promise<boolean> =>
    (await askDialog(byId<HTMLDialogElement>('text-conversion-dialog'))) === 'convert';

  // Only what plain text cannot hold is worth a question.
  const wouldLoseContent = (): boolean =>
    editor.text.trim() !== '' ||
    editor.flow.querySelector('img, table') !== null ||
    host.regions.hasVisibleContent;

  const switchDocumentType = async (toPlainText: boolean): Promise<void> => {
    if (editor.plainText === toPlainText) return;
    host.closeMenus();
    host.closePopover();
    const generation = state.loadGeneration;
    if (toPlainText) {
      // A plain-text document holds no more than a text file may, so that its save opens again.
      try {
        requireTextBytesWithin(editor.text, MAX_TEXT_DOCUMENT_BYTES, TOO_LARGE_FOR_TEXT);
      } catch (error) {
        host.notify(messageOf(error));
        syncTextModeUi();
        return;
      }
    }
    if (toPlainText && wouldLoseContent() && !(await confirmTextConversion())) {
      syncTextModeUi();
      return;
    }
    // Another document arrived while the question was open; it decides the type now.
    if (state.loadGeneration !== generation) {
      syncTextModeUi();
      return;
    }
    const html = editor.html;
    if (!toPlainText) {
      // A text has no pages; as a word-processor document its lines meet the limits of any other.
      try {
        requireHtmlWithin(html, TOO_LARGE_TO_OPEN);
      } catch (error) {
        host.notify(messageOf(error));
        syncTextModeUi();
        return;
      }
    }
    editor.history.seal();
    if (toPlainText) {
      host.regions.leave(false);
      host.closeSpacingGuides?.();
      host.regions.load(null);
    }
    editor.setPlainText(toPlainText, html);
    editor.commit(toPlainText ? 'Switch to plain text' : 'Switch to word processor');
    editor.focus();
  };

  documentType?.addEventListener('change', () => void switchDocumentType(documentType.value === 'text'));

  return { syncTextModeUi, confirmTextConversion, switchDocumentType };
}
