// The record of the open document. One exists per page; it is changed in
// place and never replaced, so every holder sees the same state.

import type { DocumentFormat } from './file_kinds';
import type { WordSource } from '../../formats/docx_read/word_source';
import { DEFAULT_PAGE_SETUP, type PageSetup } from '../../document/page_setup';
import type { NativeFileHandle } from '../../document/document_file';

export interface DocumentState {
  /** Shown name without extension; empty means untitled. */
  name: string;
  /** Where Save writes without asking; null makes Save ask for a file. */
  handle: NativeFileHandle | FileSystemFileHandle | null;
  format: DocumentFormat;
  /** Written between lines when the document is saved as plain text. */
  lineEnding: string;
  wordImport: boolean;
  /** The opened Word package kept for saves that preserve it. */
  source: WordSource | null;
  /** The page setup in force; only `setSetup` writes it. */
  setup: PageSetup;
}

export function createDocumentState(): DocumentState {
  return {
    name: '',
    handle: null,
    format: 'docx',
    lineEnding: '\n',
    wordImport: false,
    source: null,
    setup: { ...DEFAULT_PAGE_SETUP },
  };
}

/** The name as the title bar and the status line show it. */
export function shownName(doc: DocumentState): string {
  return doc.name === '' ? 'Untitled' : doc.name;
}
