// New, Open and files handed over by the program: one open at a time, each
// after the save-or-discard question.

import {
  MAX_HTML_DOCUMENT_BYTES,
  MAX_TEXT_DOCUMENT_BYTES,
  MAX_WORD_DOCUMENT_BYTES,
  requireBytesWithin,
  TOO_LARGE_TO_OPEN,
} from '../../document/document_limits';
import { SizeTally } from '../../document/size_tally';
import { markedSize, regionsSize } from '../../formats/html_text/html_limits';
import { formatFromName, stripExtension, type DocumentFormat } from './file_kinds';
import { bindProjection } from '../../formats/word_preservation/word_preservation_bind';
import type { MarkedHtml } from '../../document/marked_html';
import type { PageSetup } from '../../document/page_setup';
import {
  parseDocumentFile,
  type DocumentFileBody,
  type DocumentFiles,
  type LoadedDocument,
  type OpenedFile,
} from './document_files';
import type { LoadRest } from '../../document/load_rest';
import { messageOf } from '../chrome/error_text';
import type { FlowState } from './flow_state';
import type { LoadDocument } from './load_document';
import type { NativeFileHandle } from '../../document/document_file';
import type { Notify } from '../chrome/notify';
import { recentEntry, type DocumentMemory } from './document_memory';

// A long Word document opens with about this many blocks, more than the pages
// in sight hold at any usual zoom; the rest follows once they have painted.
const FIRST_BLOCKS = 300;

export const ONE_AT_A_TIME = 'Open one document at a time.';

// The program refuses larger files before reading them; a file chosen in a plain browser is checked here.
const READ_LIMITS: Readonly<Record<DocumentFormat, number>> = {
  docx: MAX_WORD_DOCUMENT_BYTES,
  html: MAX_HTML_DOCUMENT_BYTES,
  txt: MAX_TEXT_DOCUMENT_BYTES,
};

const EMPTY_DOCUMENT: LoadedDocument = { html: '', setup: null, title: '', regions: null, lineEnding: '\n' };

export interface OpenHost {
  state: FlowState;
  files: DocumentFiles;
  notify: Notify;
  loadDocument: LoadDocument;
  confirmDiscard: () => Promise<boolean>;
  memory: DocumentMemory;
  /** The body HTML as loaded, its pictures' addresses set aside, read when asked for; and the page setup the editor shows now. */
  shown: () => { html: () => MarkedHtml; setup: PageSetup };
}

export interface OpenFlows {
  guardedOpen: (action: () => Promise<void> | void) => Promise<void>;
  openFile: (file: DocumentFileBody, handle?: NativeFileHandle | null) => Promise<void>;
  newDocument: () => Promise<void>;
  openFromPicker: () => Promise<void>;
  /** One batch of paths from the program: the command line, the desktop, a second launch. */
  openPaths: (paths: readonly string[]) => Promise<void>;
}

export function createOpenFlows(host: OpenHost): OpenFlows {
  const { state, files, notify } = host;

  const guardedOpen = async (action: () => Promise<void> | void): Promise<void> => {
    if (state.openInProgress) return;
    state.openInProgress = true;
    try {
      if (await host.confirmDiscard()) await action();
    } catch (error) {
      notify(`Could not open the file: ${messageOf(error)}`);
    } finally {
      state.openInProgress = false;
    }
  };

  /** The rest of a document opened in parts, refused as the whole document would have been. */
  const restOfOpen = (rest: NonNullable<LoadedDocument['rest']>, head: MarkedHtml, regions: LoadedDocument['regions']): LoadRest => {
    // What the parts taken so far come to, each counted once, beside the headers and footers.
    const size = new SizeTally();
    size.add(markedSize(head));
    size.add(regionsSize(regions));
    const counted = (marked: MarkedHtml, last: boolean): MarkedHtml => {
      size.add(markedSize(marked));
      try {
        size.requireWithin(TOO_LARGE_TO_OPEN);
      } catch (error) {
        // Refused as the whole document is, by its whole size.
        if (!last) counted(rest.take(), true);
        throw error;
      }
      return marked;
    };
    return {
      advance: (until, most) => rest.advance(until, most),
      takeReady: () => {
        const marked = rest.takeReady();
        return marked && counted(marked, false);
      },
      take: () => counted(rest.take(), true),
      takeEnd: (count) => {
        const marked = rest.takeEnd(count);
        return marked && counted(marked, false);
      },
      bound: (withText) => rest.bound(withText),
      refused: (error) => {
        // Its first blocks alone must not pass for the document.
        host.loadDocument(EMPTY_DOCUMENT, { label: 'New document' });
        notify(`Could not open the file: ${messageOf(error)}`);
      },
    };
  };

  const openFile = async (file: DocumentFileBody, handle: NativeFileHandle | null = null): Promise<void> => {
    const format = formatFromName(file.name);
    requireBytesWithin(file.size, READ_LIMITS[format], TOO_LARGE_TO_OPEN);
    const record = await parseDocumentFile(file, { headBlocks: FIRST_BLOCKS });
    const head = record.marked ?? { markup: record.html, addresses: [] };
    host.loadDocument(record, {
      name: stripExtension(file.name),
      // A Word document is never written back in place: its first save asks for a file.
      handle: format === 'docx' ? null : handle,
      format,
      wordImport: format === 'docx',
      rest: record.rest && restOfOpen(record.rest, head, record.regions),
    });
    if (record.source) {
      // Bound to what the editor made of the document, which is what a later save compares with.
      const { html, setup } = host.shown();
      await bindProjection(record.source, html, setup);
    }
    host.memory.forgetDraft();
    const content = format === 'docx' ? new Uint8Array(await file.arrayBuffer()) : await file.text();
    host.memory.remember(recentEntry(file.name, handle, content));
    notify(`Opened ${file.name}`);
  };

  const openOpened = async (opened: OpenedFile | null): Promise<void> => {
    if (opened) await openFile(opened.file, opened.handle);
  };

  return {
    guardedOpen,
    openFile,
    newDocument: () =>
      guardedOpen(() => {
        host.loadDocument(EMPTY_DOCUMENT, { label: 'New document' });
        host.memory.forgetDraft();
      }),
    openFromPicker: () => guardedOpen(async () => openOpened(await files.pickFileToOpen())),
    openPaths: async (paths) => {
      const [path] = paths;
      if (paths.length !== 1 || path === undefined) {
        notify(ONE_AT_A_TIME);
        return;
      }
      await guardedOpen(async () => openOpened(await files.readNativeFile({ nativePath: path })));
    },
  };
}
