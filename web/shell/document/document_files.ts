// Files to documents and documents to files, without touching the
// application's state: the program's document commands inside the desktop
// shell, a file input and a download in a plain browser, and the reading of
// an opened file by its kind.

import { formatFromName, mimeForName, type DocumentFormat } from './file_kinds';
import { base64Bytes, base64Text } from '../../document/base64';
import { joinMarked, markedInnerHtml, type MarkedHtml } from '../../document/marked_html';
import { DOCX_TYPE, readDocx } from '../../formats/docx_read/docx_import';
import { readHtml, sanitizeRegions } from '../../formats/html_text/html_format';
import { requireHtmlFileWithin } from '../../formats/html_text/html_limits';
import { TOO_LARGE_TO_OPEN } from '../../document/document_limits';
import type { RegionsSnapshot } from '../../document/regions_snapshot';
import { sanitizeHtml } from '../../formats/html_text/sanitize';
import { decodeText, lineEndingOf, textToHtml } from '../../formats/html_text/text_format';
import { bindRegions } from '../../formats/word_preservation/word_preservation_bind';
import type { WordSource } from '../../formats/docx_read/word_source';
import type { LoadRest } from '../../document/load_rest';
import * as pageSetupModel from '../../document/page_setup';
import type { PageSetup } from '../../document/page_setup';
import { HTML_PAGE_LOOK } from './html_page_look';
import type { DocumentPayload, NativeFileHandle } from '../../document/document_file';
import type { NativeAnswer, NativeArgs, NativeCommand } from '../native/native_commands';

const OPEN_ACCEPT = `.html,.htm,.txt,.docx,text/html,text/plain,${DOCX_TYPE}`;
const DOWNLOAD_URL_LIFETIME_MS = 1000;

/** What opening reads of a file: a File, or the bytes the program handed over. */
export type DocumentFileBody = Pick<File, 'name' | 'type' | 'size' | 'arrayBuffer' | 'text'>;

export interface OpenedFile {
  file: DocumentFileBody;
  handle: NativeFileHandle | null;
}

export type FileContent = string | Uint8Array<ArrayBuffer>;

export interface SaveResult {
  /** Where the file went; null for a download. */
  handle: NativeFileHandle | null;
  name: string;
  content: FileContent;
}

/** Makes a file's content for the kind its chosen name asks for. */
export type Produce = (kind: DocumentFormat) => Promise<FileContent>;

/** What an opened file gives the editor. */
export interface LoadedDocument {
  html: string;
  /** The same body with its pictures' large addresses set aside, when they were never part of HTML. */
  marked?: MarkedHtml;
  /** Null keeps the default setup. */
  setup: PageSetup | null;
  title: string;
  regions: RegionsSnapshot | null;
  lineEnding: string;
  /** The opened Word package, for a Word document. */
  source?: WordSource;
  /** A long Word document read in parts: `html` is its first blocks', and this the later blocks'. */
  rest?: Pick<LoadRest, 'advance' | 'takeReady' | 'take' | 'takeEnd'> & Required<Pick<LoadRest, 'bound'>>;
}

export type InvokeNative = <K extends NativeCommand>(name: K, args: NativeArgs<K>) => Promise<NativeAnswer<K>>;

export interface DocumentFilesHost {
  /** The page runs inside the desktop shell: the program's commands and dialogs serve. */
  desktop: boolean;
  invoke: InvokeNative;
}

export interface DocumentFiles {
  pickFileToOpen(): Promise<OpenedFile | null>;
  readNativeFile(handle: { nativePath: string }): Promise<OpenedFile | null>;
  saveToFile(produce: Produce, options: { handle: NativeFileHandle | null; suggestedName: string }): Promise<SaveResult | null>;
}

/** An error that ends a flow without a message: a cancelled dialog. */
export function cancelled(): DOMException {
  return new DOMException('Cancelled', 'AbortError');
}

export function isCancel(error: unknown): boolean {
  return error instanceof DOMException && error.name === 'AbortError';
}

/**
 * The bytes the program handed over, kept in the page: a File made of them
 * would be copied to WebKit's network process and read back from there.
 */
function heldFile(name: string, bytes: Uint8Array<ArrayBuffer>): DocumentFileBody {
  return {
    name,
    type: mimeForName(name),
    size: bytes.byteLength,
    arrayBuffer: async () => bytes.buffer,
    text: async () => new TextDecoder().decode(bytes),
  };
}

export function fromNativeFile(payload: DocumentPayload | null): OpenedFile | null {
  if (!payload) return null;
  const { nativePath, name } = payload;
  const bytes = payload.data !== undefined ? base64Bytes(payload.data) : new TextEncoder().encode(payload.text ?? '');
  if (!bytes) throw new Error(`The bytes of ${name} did not arrive whole`);
  return { file: heldFile(name, bytes), handle: { nativePath, name } };
}

/** `headBlocks` lets a long Word document be read in two parts, the first of about that many blocks. */
export async function parseDocumentFile(file: DocumentFileBody, { headBlocks }: { headBlocks?: number } = {}): Promise<LoadedDocument> {
  const kind = formatFromName(file.name);
  if (kind === 'docx') {
    const { body, setup, source, regions, rest } = await readDocx(new Uint8Array(await file.arrayBuffer()), pageSetupModel, { headBlocks });
    const shownRegions = sanitizeRegions(regions);
    const marked = markedInnerHtml(sanitizeHtml(body, { collapse: false }));
    return {
      // Joined only when asked for: the editor takes the marked body.
      get html() {
        return joinMarked(marked);
      },
      marked,
      setup,
      title: '',
      regions: shownRegions,
      lineEnding: '\n',
      source: await bindRegions(source, shownRegions),
      ...(rest && {
        rest: {
          advance: (until: number, most?: number) => rest.advance(until, most),
          takeReady: () => {
            const piece = rest.cut();
            return piece && markedInnerHtml(sanitizeHtml(piece, { collapse: false }));
          },
          take: () => markedInnerHtml(sanitizeHtml(rest.finish(), { collapse: false })),
          takeEnd: (count: number) => {
            const end = rest.end(count);
            return end && markedInnerHtml(sanitizeHtml(end, { collapse: false }));
          },
          bound: (withText: boolean) => rest.bound(withText),
        },
      }),
    };
  }
  const text = decodeText(await file.arrayBuffer());
  // A browser's file picker also offers text files of other names by their type.
  if (kind === 'txt' || file.type === 'text/plain') {
    return { html: textToHtml(text), setup: null, title: '', regions: null, lineEnding: lineEndingOf(text) };
  }
  // Before it is parsed: the markup is held to the text limit, its pictures to theirs.
  requireHtmlFileWithin(text, TOO_LARGE_TO_OPEN);
  return { ...readHtml(text, HTML_PAGE_LOOK), lineEnding: '\n' };
}

function chooseWithFileInput(): Promise<OpenedFile | null> {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = OPEN_ACCEPT;
  return new Promise((resolve) => {
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      resolve(file ? { file, handle: null } : null);
    });
    input.addEventListener('cancel', () => resolve(null));
    input.click();
  });
}

function download(content: FileContent, name: string): void {
  const kind = formatFromName(name);
  const type = kind === 'txt' ? 'text/plain;charset=utf-8' : kind === 'docx' ? DOCX_TYPE : 'text/html';
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  window.setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

export function createDocumentFiles({ desktop, invoke }: DocumentFilesHost): DocumentFiles {
  const writeNativeFile = async (
    produce: Produce,
    given: NativeFileHandle | null,
    suggestedName: string,
  ): Promise<SaveResult | null> => {
    const handle = given ?? (await invoke('choose_document_file', { suggestedName }));
    if (!handle) return null;
    const kind = formatFromName(handle.name);
    const content = await produce(kind);
    const text = typeof content === 'string' ? content : null;
    const data = typeof content === 'string' ? null : base64Text(content);
    const written = await invoke('write_document_file', { path: handle.nativePath, text, data });
    return { handle: { nativePath: written.nativePath, name: written.name }, name: written.name, content };
  };

  return {
    async pickFileToOpen() {
      if (desktop) return fromNativeFile(await invoke('pick_document_file', {}));
      return chooseWithFileInput();
    },
    async readNativeFile(handle) {
      return fromNativeFile(await invoke('read_document_file', { path: handle.nativePath }));
    },
    async saveToFile(produce, { handle, suggestedName }) {
      if (desktop) return writeNativeFile(produce, handle, suggestedName);
      const content = await produce(formatFromName(suggestedName));
      download(content, suggestedName);
      return { handle: null, name: suggestedName, content };
    },
  };
}
