// Putting a document into the editor, the page setup and the document
// record, as one clean first history entry.

import type { DocumentFormat } from './file_kinds';
import type { Editor } from '../../editor/editor';
import { EMPTY_PARAGRAPH } from '../../editor/normalize';
import type { PageRegions } from '../../editor/page_regions';
import { DEFAULT_PAGE_SETUP, type PageSetup } from '../../document/page_setup';
import type { SetSetupOptions } from '../../layout/setup_apply';
import type { DocumentState } from './document_state';
import type { LoadedDocument } from './document_files';
import type { FlowState } from './flow_state';
import type { NativeFileHandle } from '../../document/document_file';
import type { LoadRest } from '../../document/load_rest';
import { TOO_LARGE_TO_OPEN } from '../../document/document_limits';
import { regionsSize, requireHtmlWithin } from '../../formats/html_text/html_limits';

export interface LoadOptions {
  name?: string;
  handle?: NativeFileHandle | null;
  format?: DocumentFormat;
  wordImport?: boolean;
  /** The history label of the loaded state. */
  label?: string;
  /** The later blocks of a document read in two parts. */
  rest?: LoadRest | null;
}

export interface LoadHost {
  editor: Editor;
  regions: Pick<PageRegions, 'leave' | 'load'>;
  doc: DocumentState;
  state: FlowState;
  setSetup: (patch: PageSetup, options: SetSetupOptions) => boolean;
  updateTitle: () => void;
  wordNotice: HTMLElement;
  stage: HTMLElement;
  /** Closes the page spacing guides when they are open: they belong to the document being replaced. */
  closeSpacingGuides?: () => void;
}

/**
 * Refuses, changing nothing, a word-processor document past the size limits
 * (a document in two parts by its first part: its rest is checked as it
 * comes); a text, which has no pages, is held to its bytes where it is read.
 */
export type LoadDocument = (record: LoadedDocument, options?: LoadOptions) => void;

export function createLoadDocument(host: LoadHost): LoadDocument {
  const { editor, doc, state } = host;
  return (record, { name = '', handle = null, format = 'docx', wordImport = false, label = 'Open', rest = null } = {}) => {
    if (format !== 'txt') requireHtmlWithin(record.marked ?? record.html, TOO_LARGE_TO_OPEN, regionsSize(record.regions));
    state.loadGeneration += 1;
    state.loadingDocument = true;
    try {
      host.regions.leave(false);
      host.closeSpacingGuides?.();
      // The body arrives once, with the editor's load: until then the mode switch and the new
      // page setup lay out an empty page rather than the whole document.
      editor.setPlainText(format === 'txt', EMPTY_PARAGRAPH);
      // Written after the mode switch, so that no listener of the switch sees or keeps a half-changed record.
      doc.name = name || record.title;
      doc.handle = handle;
      doc.format = format;
      doc.lineEnding = record.lineEnding;
      doc.wordImport = wordImport;
      doc.source = record.source ?? null;
      host.wordNotice.hidden = !wordImport;
      host.setSetup({ ...(record.setup ?? DEFAULT_PAGE_SETUP) }, { dirty: false, replace: true });
      host.regions.load(record.regions);
      editor.load(record.marked ?? record.html, label, rest);
    } finally {
      state.loadingDocument = false;
    }
    host.stage.scrollTo(0, 0);
    host.updateTitle();
  };
}
