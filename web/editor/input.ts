// The editor's listeners, as tables of handlers by event type: the flow's,
// the plain-text textarea's, and the document's and window's (which go when
// the editor is disposed). Each browser input becomes one history step;
// everything remembered between events is in the editor's input state.

import { type DocumentSize, MAX_TEXT_DOCUMENT_BYTES, requireCountedTextWithin, TOO_LARGE_TO_INSERT } from '../document/document_limits';
import { copySelection, dropContent, pasteClipboard, type ClipboardHost } from './clipboard';
import type { FlowSelection } from './flow_selection';
import { inputTypeStep } from './input_steps';
import { typeIntoText } from './typed_text';
import type { Pictures } from './pictures';
import type { UndoHistory } from './undo_history';

/** What the input handlers need of their editor. */
export interface InputHost extends ClipboardHost {
  readonly plainInput: HTMLTextAreaElement | null;
  readonly history: UndoHistory;
  readonly bindings: AbortController;
  readonly selection: Pick<FlowSelection, 'range' | 'select' | 'remember'>;
  readonly pictures: Pick<Pictures, 'insert' | 'select' | 'hide'>;
  readonly tables: { cell(): HTMLTableCellElement | null; moveCell(direction: number): void };
  commit(label: string, coalesce?: string | null): void;
  /** A person typed in the flow. */
  noteTyping(): void;
  normalize(): void;
  relayout(): void;
  emit(event: 'selection'): void;
  updateSelection(): void;
  finishTextSelection(): void;
  /** Refuses what the flow with `added` would be past the size limits. */
  requireRoomFor(added: DocumentSize): void;
}

type Handlers<M> = { [K in keyof M]?: (host: InputHost, event: M[K]) => void };

const NAVIGATION_KEY = /^(Arrow|Home|End|Page)/;

function plainTab(event: KeyboardEvent): boolean {
  return event.key === 'Tab' && !event.ctrlKey && !event.metaKey && !event.altKey;
}

function historyKeys(host: InputHost, event: InputEvent): void {
  if (event.inputType === 'historyUndo') {
    event.preventDefault();
    host.history.undo();
  } else if (event.inputType === 'historyRedo') {
    event.preventDefault();
    host.history.redo();
  }
}

/**
 * The selection in the text, kept in the current step whenever the person
 * moves it or before the next step changes the text, so that undoing to the
 * step brings back the caret as it was left.
 */
function notePlainSelection(host: InputHost): void {
  const input = host.plainInput;
  if (input) host.history.touchPlainSelection([input.selectionStart, input.selectionEnd]);
}

function commitInput(host: InputHost, event: Event): void {
  const [label, key] = inputTypeStep((event as InputEvent).inputType ?? '');
  host.commit(label, key);
}

// A new paragraph is a block more: typing meets the size limits every other input meets.
const ONE_BLOCK = { blocks: 1, elements: 1, pictureBytes: 0 };

function paragraphRoom(host: InputHost, event: InputEvent): void {
  if (event.inputType !== 'insertParagraph') return;
  try {
    host.requireRoomFor(ONE_BLOCK);
  } catch (error) {
    event.preventDefault();
    host.refuse(error);
  }
}

/** Tab past the last cell adds a row, which meets the size limits a paste meets. */
function tabToCell(host: InputHost, direction: number): void {
  try {
    host.tables.moveCell(direction);
  } catch (error) {
    host.refuse(error);
  }
}

/**
 * Plain text is counted by its bytes, whatever brings it: typing, a paste, a
 * drop. Its selection is read once: in a long text each read costs a walk
 * of the text up to it.
 */
function textRoom(host: InputHost, input: HTMLTextAreaElement, event: InputEvent): void {
  const { value, selectionStart: start, selectionEnd: end } = input;
  const added = event.data ?? event.dataTransfer?.getData('text/plain') ?? '';
  const bytes = host.input.plainBytes;
  if (added !== '') {
    try {
      const units = value.length - (end - start) + added.length;
      requireCountedTextWithin(units, () => bytes.replacing(value, start, end, added), MAX_TEXT_DOCUMENT_BYTES, TOO_LARGE_TO_INSERT);
    } catch (error) {
      event.preventDefault();
      host.refuse(error);
      return;
    }
  }
  host.history.touchPlainSelection([start, end]);
  bytes.expect(value, start, end);
}

/** What the flow's content changing by a person's input makes a step of. */
function takeFlowInput(host: InputHost, event: Event): void {
  if (host.input.suppress > 0) return;
  host.noteTyping();
  host.normalize();
  commitInput(host, event);
}

const flowHandlers: Handlers<HTMLElementEventMap> = {
  beforeinput(host, event) {
    historyKeys(host, event);
    paragraphRoom(host, event);
    // The paginator's own listener, added before this one, has kept the boxes the letter changes.
    if (!event.defaultPrevented && host.input.suppress === 0 && typeIntoText(event, host.flow, host.input.styledCaret)) {
      takeFlowInput(host, event);
    }
  },
  input: takeFlowInput,
  paste: pasteClipboard,
  copy: (host, event) => copySelection(host, event, false),
  cut: (host, event) => copySelection(host, event, true),
  dragstart(host) {
    host.finishTextSelection();
    host.input.dragging = true;
  },
  dragend(host) {
    host.input.dragging = false;
  },
  drop: dropContent,
  keydown(host, event) {
    if (plainTab(event)) {
      event.preventDefault();
      if (host.tables.cell()) tabToCell(host, event.shiftKey ? -1 : 1);
      else if (!event.shiftKey) host.exec('insertText', '\t');
      return;
    }
    if ((event.ctrlKey || event.metaKey) && event.shiftKey && (event.key === 'v' || event.key === 'V')) {
      host.input.plainPaste = true;
    }
    if (NAVIGATION_KEY.test(event.key)) host.history.seal();
  },
  mousedown(host, event) {
    const target = event.target;
    const onPicture = target instanceof HTMLImageElement;
    host.input.selectingText = event.button === 0 && !onPicture;
    host.history.seal();
    if (event.button === 0 && onPicture) {
      event.preventDefault();
      host.pictures.select(target);
    } else {
      host.pictures.hide();
    }
  },
};

const plainInputHandlers: Handlers<HTMLElementEventMap> = {
  beforeinput(host, event) {
    historyKeys(host, event);
    const input = host.plainInput;
    if (input && !event.defaultPrevented) textRoom(host, input, event);
  },
  input(host, event) {
    const input = host.plainInput;
    if (input) host.input.plainBytes.follow(input.value, (event as InputEvent).inputType ?? '');
    commitInput(host, event);
    if (input) host.input.plainSelectionInStep = true;
  },
  select(host) {
    notePlainSelection(host);
    host.emit('selection');
  },
  click(host) {
    host.history.seal();
    notePlainSelection(host);
    host.emit('selection');
  },
  keyup(host) {
    // A key that typed left its selection in its step: in a long text each read of it walks the text.
    if (!host.input.plainSelectionInStep) notePlainSelection(host);
    host.input.plainSelectionInStep = false;
    host.emit('selection');
  },
  keydown(host, event) {
    if (plainTab(event)) {
      event.preventDefault();
      host.insertContent({ text: '\t' }, 'Tab');
    } else if (NAVIGATION_KEY.test(event.key)) {
      host.history.seal();
    }
  },
};

const documentHandlers: Handlers<DocumentEventMap> = {
  selectionchange(host) {
    if (!host.selection.range()) return;
    host.selection.remember();
    if (!host.input.selectingText) host.updateSelection();
  },
  mouseup: (host) => host.finishTextSelection(),
};

const windowHandlers: Handlers<WindowEventMap> = {
  blur: (host) => host.finishTextSelection(),
};

function register<M>(target: EventTarget, host: InputHost, handlers: Handlers<M>, options?: AddEventListenerOptions): void {
  for (const type of Object.keys(handlers) as (keyof M & string)[]) {
    const handler = handlers[type] as (host: InputHost, event: Event) => void;
    target.addEventListener(type, (event) => handler(host, event), options);
  }
}

export function installInput(host: InputHost): void {
  if (host.plainInput) register(host.plainInput, host, plainInputHandlers);
  register(host.flow, host, flowHandlers);
  // Pictures that finish loading change the height of their blocks.
  host.flow.addEventListener('load', () => host.relayout(), true);
  const signal = host.bindings.signal;
  register(document, host, documentHandlers, { signal });
  register(window, host, windowHandlers, { signal });
}
