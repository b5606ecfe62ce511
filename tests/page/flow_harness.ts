// The open and save flows assembled over the running page's editor and
// document record, as the application assembles them, but inside the desktop
// shell's branch with the program's document commands faked: each command
// answers from a table the test fills, and every call is recorded.
import { createDiscardChecks } from '../../web/shell/document/discard_check';
import { createDocumentFiles, type InvokeNative } from '../../web/shell/document/document_files';
import { createFlowState } from '../../web/shell/document/flow_state';
import { createLoadDocument } from '../../web/shell/document/load_document';
import type { NativeCommand } from '../../web/shell/native/native_commands';
import { createOpenFlows } from '../../web/shell/document/open_flow';
import { confirmWordConversion, createSaveFlow } from '../../web/shell/document/save_flow';
import { canonicalSetup, pageGeometry, type PageSetup } from '../../web/document/page_setup';
import { askDialog } from '../../web/shell/chrome/dialog_answer';
import { base64Bytes } from '../../web/document/base64';
import { WordPackage } from '../../web/formats/package/word_package';
import type { DocumentMemory } from '../../web/shell/document/document_memory';

/** A command's answer: a value, a refusal (its text), or a value held back until the test releases its gate. */
export type FakeAnswer = { value: unknown; gate?: string } | { error: string };

export interface FakeCall {
  name: string;
  args: unknown;
}

export function assembleFlows() {
  const app = window.__brinmorwrite!;
  const { editor, doc, pageRegions } = app;
  const answers = new Map<string, FakeAnswer[]>();
  const gates = new Map<string, () => void>();
  const calls: FakeCall[] = [];
  const messages: string[] = [];
  // What the flows leave in browser storage, in order: "recent <name> <text|data>" and "forget draft".
  const stored: string[] = [];
  const memory: DocumentMemory = {
    remember: (entry) => stored.push(`recent ${entry.name} ${entry.data ? 'data' : 'text'}`),
    forgetDraft: () => stored.push('forget draft'),
  };

  const invoke = (async (name: NativeCommand, args: unknown) => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
    const answer = answers.get(name)?.shift();
    if (!answer) throw new Error(`no answer prepared for ${name}`);
    if ('error' in answer) throw new Error(answer.error);
    if (answer.gate !== undefined) await new Promise<void>((resolve) => gates.set(answer.gate!, resolve));
    return answer.value;
  }) as InvokeNative;

  const state = createFlowState();
  const files = createDocumentFiles({ desktop: true, invoke });
  const notify = (message: string) => messages.push(message);
  const updateTitle = () => {};
  const saveDocument = createSaveFlow({
    editor,
    regions: pageRegions,
    doc,
    state,
    files,
    notify,
    updateTitle,
    confirmTextConversion: async () =>
      (await askDialog(document.getElementById('text-conversion-dialog') as HTMLDialogElement)) === 'convert',
    confirmWordConversion: (source) =>
      confirmWordConversion(
        document.getElementById('word-conversion-dialog') as HTMLDialogElement,
        document.getElementById('word-conversion-features')!,
        source,
      ),
    memory,
  });
  const checks = createDiscardChecks({
    history: editor.history,
    state,
    saveDocument,
    dialog: document.getElementById('discard-dialog') as HTMLDialogElement,
    message: document.getElementById('discard-message')!,
    memory,
  });
  const loadDocument = createLoadDocument({
    editor,
    regions: pageRegions,
    doc,
    state,
    setSetup: (setup: PageSetup) => {
      doc.setup = canonicalSetup(setup);
      editor.setGeometry(pageGeometry(doc.setup));
      return true;
    },
    updateTitle,
    wordNotice: document.getElementById('word-notice')!,
    stage: document.getElementById('stage')!,
  });
  const open = createOpenFlows({
    state,
    files,
    notify,
    loadDocument,
    confirmDiscard: () => checks.confirmDiscard(),
    shown: () => ({ html: editor.loadedHtml(), setup: doc.setup }),
    memory,
  });

  return {
    state,
    calls,
    messages,
    stored,
    saveDocument,
    ...checks,
    ...open,
    answer(name: string, ...list: FakeAnswer[]) {
      answers.set(name, [...(answers.get(name) ?? []), ...list]);
    },
    /** The main part of every Word package written so far. */
    async writtenDocumentParts() {
      const parts: string[] = [];
      for (const call of calls.filter((c) => c.name === 'write_document_file')) {
        const data = (call.args as { data: string | null }).data;
        if (data !== null) parts.push(await new WordPackage(base64Bytes(data)!).text('word/document.xml'));
      }
      return parts;
    },
    release(gate: string) {
      gates.get(gate)?.();
    },
  };
}
