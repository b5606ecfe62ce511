// The editor as an agent sees it, built afresh for every answer.

import type { AutomationHost, SetupChoice } from './host';

export interface DocumentSummary {
  name: string;
  dirty: boolean;
  setup: SetupChoice;
  type: 'text' | 'document';
  format: string;
  pages: number | null;
  words: number;
}

export interface AutomationState {
  document: DocumentSummary;
  selection: string;
  formatting: unknown;
  history: { index: number; entries: string[] };
  zoom: number;
}

function selectedText({ editor }: AutomationHost): string {
  const input = editor.plainInput;
  if (editor.plainText && input) return input.value.slice(input.selectionStart, input.selectionEnd);
  return editor.selection.range()?.toString() ?? '';
}

/** The document part of the state, which every answer carries beside its value. */
export function documentSummary({ editor, doc }: AutomationHost): DocumentSummary {
  return {
    name: doc.name === '' ? 'Untitled' : doc.name,
    dirty: editor.history.dirty,
    setup: structuredClone(doc.setup),
    type: editor.plainText ? 'text' : 'document',
    format: doc.format,
    // The rest of a pass may still wait for idle slices; the answer counts every page.
    pages: editor.plainText ? null : editor.paginator.flush(),
    words: editor.wordCount(),
  };
}

export function automationState(host: AutomationHost): AutomationState {
  const { editor } = host;
  return {
    document: documentSummary(host),
    selection: selectedText(host),
    formatting: host.formatting.state(),
    history: { index: editor.history.index, entries: editor.history.states.map((entry) => entry.label) },
    zoom: editor.zoom,
  };
}
