// Save and Save As: one save at a time, the history sealed before the saved
// state is noted, so that whatever is typed while a dialog is up or the file
// is being written stays unsaved.

import { MAX_TEXT_DOCUMENT_BYTES, requireTextBytesWithin, TOO_LARGE_FOR_TEXT } from '../../document/document_limits';
import type { Editor } from '../../editor/editor';
import type { PageRegions } from '../../editor/page_regions';
import { writeDocx, type DocumentContent } from '../../formats/docx_write/docx_export';
import { formatFromName, stripExtension } from './file_kinds';
import { writeHtml } from '../../formats/html_text/html_format';
import { textForFile } from '../../formats/html_text/text_format';
import { savePreserving } from '../../formats/word_preservation/word_preservation';
import { bindProjection, bindRegions } from '../../formats/word_preservation/word_preservation_bind';
import { planSave } from '../../formats/word_preservation/word_preservation_plan';
import { WordSource } from '../../formats/docx_read/word_source';
import type { DocumentState } from './document_state';
import { askDialog } from '../chrome/dialog_answer';
import { cancelled, isCancel, type DocumentFiles, type Produce } from './document_files';
import { messageOf } from '../chrome/error_text';
import type { FlowState } from './flow_state';
import { HTML_PAGE_LOOK } from './html_page_look';
import type { NativeFileHandle } from '../../document/document_file';
import type { Notify } from '../chrome/notify';
import { recentEntry, type DocumentMemory } from './document_memory';

export interface SaveHost {
  editor: Editor;
  /** The live headers and footers: saves write them, a save as plain text drops them. */
  regions: Pick<PageRegions, 'snapshot' | 'leave' | 'load'>;
  doc: DocumentState;
  state: FlowState;
  files: DocumentFiles;
  notify: Notify;
  updateTitle: () => void;
  /** Asks before a word-processor document is written as plain text. */
  confirmTextConversion: () => Promise<boolean>;
  /** Asks before a Word document is written as a new file that cannot keep all of its original. */
  confirmWordConversion: (source: WordSource) => Promise<boolean>;
  memory: DocumentMemory;
}

/** The conversion question, listing what the opened document holds that a new file would lose. */
export async function confirmWordConversion(
  dialog: HTMLDialogElement,
  featureList: HTMLElement,
  source: WordSource,
): Promise<boolean> {
  featureList.textContent =
    source.features.length > 0
      ? `This document contains: ${source.features.join(', ')}.`
      : 'Some original Word formatting or metadata may be lost.';
  return (await askDialog(dialog)) === 'convert';
}

/** Resolves once the save has ended, saved or not; failures are shown, never thrown. */
export type SaveDocument = (asCopy: boolean) => Promise<void>;

function nativeHandle(handle: DocumentState['handle']): NativeFileHandle | null {
  return handle && 'nativePath' in handle ? handle : null;
}

export function createSaveFlow(host: SaveHost): SaveDocument {
  const { editor, doc, state } = host;

  const runSave = async (asCopy: boolean): Promise<void> => {
    const noted = editor.history.beginSave();
    const generation = state.loadGeneration;
    const setupJson = JSON.stringify(doc.setup);
    const wasPlain = editor.plainText;
    const text = textForFile(editor.text, doc.lineEnding);
    const content: DocumentContent = {
      body: editor.html,
      setup: doc.setup,
      title: doc.name || 'Untitled',
      regions: host.regions.snapshot(),
    };
    const source = doc.source;

    const produce: Produce = async (kind) => {
      if (kind === 'txt') {
        // A text file past what a text file may hold would not open again.
        requireTextBytesWithin(text, MAX_TEXT_DOCUMENT_BYTES, TOO_LARGE_FOR_TEXT);
        if (!wasPlain && !(await host.confirmTextConversion())) throw cancelled();
        return text;
      }
      if (kind === 'docx' && source && planSave(source, content) !== 'conversion') {
        return (await savePreserving(source, content)) as Uint8Array<ArrayBuffer>;
      }
      if (source && !(await host.confirmWordConversion(source))) throw cancelled();
      return kind === 'docx' ? ((await writeDocx(content)) as Uint8Array<ArrayBuffer>) : writeHtml(content, HTML_PAGE_LOOK);
    };
    const result = await host.files.saveToFile(produce, {
      handle: asCopy ? null : nativeHandle(doc.handle),
      suggestedName: `${doc.name || 'Document'}.${doc.format}`,
    });
    if (!result) return;
    // The saved file is the package a later save keeps.
    let saved: WordSource | null = null;
    if (source && typeof result.content !== 'string') {
      saved = await WordSource.open(result.content);
      await bindProjection(saved, content.body, content.setup);
      await bindRegions(saved, content.regions ?? null);
    }
    if (state.loadGeneration !== generation) return;

    const format = formatFromName(result.name);
    const setupUnchanged = JSON.stringify(doc.setup) === setupJson;
    const toPlain = format === 'txt';
    const switching = toPlain !== editor.plainText;
    const wasCurrent = editor.history.current === noted;
    if (switching && toPlain) {
      host.regions.leave(false);
      host.regions.load(null);
    }
    if (switching) {
      state.loadingDocument = true;
      try {
        editor.setPlainText(toPlain);
      } finally {
        state.loadingDocument = false;
      }
    }
    // Written after the mode switch, so that no listener of the switch sees or keeps a half-changed record.
    doc.source = saved;
    doc.handle = result.handle;
    doc.name = stripExtension(result.name);
    doc.format = format;
    if (switching) {
      editor.commit('Change document type');
      if (wasCurrent && setupUnchanged) editor.history.markSaved();
    } else if (setupUnchanged) {
      editor.history.markSaved(noted);
    }
    host.updateTitle();
    host.memory.remember(recentEntry(result.name, result.handle, result.content));
    if (!editor.history.dirty) host.memory.forgetDraft();
    host.notify(result.handle ? `Saved ${result.name}` : `Downloaded ${result.name}`);
  };

  return (asCopy) => {
    const generation = state.loadGeneration;
    const request = state.saveChain.then(async () => {
      // Another document arrived while this save waited for the one before.
      if (state.loadGeneration !== generation) return;
      try {
        await runSave(asCopy);
      } catch (error) {
        if (!isCancel(error)) host.notify(`Could not save: ${messageOf(error)}`);
      }
    });
    state.saveChain = request.catch(() => {});
    return request;
  };
}
