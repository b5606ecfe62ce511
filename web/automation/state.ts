// The editor as an agent sees it, built afresh for every answer.

import type { AutomationHost, SetupChoice } from './host';
import { countWords, FlowWordCounts } from './word_count';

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
  return editor.rangeInFlow()?.toString() ?? '';
}

/** Builds the state afresh on each call; the body's word counts carry over from call to call. */
export type StateReader = () => AutomationState;

export function createStateReader(host: AutomationHost): StateReader {
  const bodyWords = new FlowWordCounts(host.editor.flow);
  return () => automationState(host, bodyWords);
}

function automationState(host: AutomationHost, bodyWords: FlowWordCounts): AutomationState {
  const { editor, doc } = host;
  const input = editor.plainInput;
  return {
    document: {
      name: doc.name === '' ? 'Untitled' : doc.name,
      dirty: editor.history.dirty,
      setup: structuredClone(doc.setup),
      type: editor.plainText ? 'text' : 'document',
      format: doc.format,
      // The rest of a pass may still wait for idle slices; the answer counts every page.
      pages: editor.plainText ? null : editor.paginator.flush(),
      words: editor.plainText && input ? countWords(input.value) : bodyWords.count(),
    },
    selection: selectedText(host),
    formatting: host.formatting.state(),
    history: { index: editor.history.index, entries: editor.history.states.map((entry) => entry.label) },
    zoom: editor.zoom,
  };
}
