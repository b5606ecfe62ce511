// The editing surface of the page: the contenteditable flow laid out on
// simulated pages (or, for a plain-text document, the textarea), turning every
// change into one labelled step of the undo history, keeping the selection
// while the focus is elsewhere, and telling listeners about changes. Each
// concern lives in a module of its own over a host interface this class
// fills: input, clipboard, selection, normalising, formatting, pictures,
// tables and the column tools. The features callers use are members here
// (`selection`, `pictures`, `formatting`, `tables`, `columns`, `history`), so
// a call such as `editor.tables.change(…)` leads straight to where it works.

import { sanitizeFragment, textToHtml } from '../formats/html_text/sanitize';
import { joinMarked, markedFromPieces, parseMarked, type MarkedHtml } from '../document/marked_html';
import type { PageGeometry } from '../document/page_setup';
import type { LayoutUnit } from '../layout/flow_changes';
import { Paginator } from '../layout/paginator';
import type { InsertedContent } from './clipboard';
import { installColumnControls, type ColumnControls } from './column_grips';
import { installColumnResize } from './column_resize';
import { FlowChildChanges } from './flow_child_changes';
import { FlowSerializer, joinParts, sameHtml, type FlowParts } from './flow_parts';
import { FlowSelection } from './flow_selection';
import { Formatting } from './formatting';
import { htmlToText } from './html_text';
import type { InlineMark } from './inline_marks';
import { installInput } from './input';
import { createInputState, type InputState } from './input_state';
import { insertHtmlAt } from './insertion';
import { holdBackTail, reachedHeldUnits } from './held_tail';
import { EMPTY_PARAGRAPH, normalizeFlow } from './normalize';
import { Pictures } from './pictures';
import { captureSelection, restoreSelection } from './selection_path';
import { TableColumns } from './table_columns';
import { Tables } from './tables';
import { UndoHistory, type HistoryEntry, type HistoryState, type SelectionScope } from './undo_history';
import { countWords, FlowWordCounts } from './word_count';

export { htmlToText } from './html_text';
export { inputTypeStep } from './input_steps';
export { captureSelection, restoreSelection } from './selection_path';

export type EditorEvent = 'change' | 'selection' | 'layout' | 'mode';

/** What the editor needs of its page layout; header and footer editors get a stand-in. */
export interface PageLayout {
  readonly geometry: PageGeometry | null;
  readonly stack: HTMLElement;
  update(): unknown;
  flowYAtPoint(x: number, y: number): number;
  setGeometry?(geometry: PageGeometry): void;
}

/** A page layout that can paint a long load's first pages before it lays out the rest. */
interface HoldingLayout {
  holdUntilPainted(release: () => void): void;
  letIn(): void;
  invalidate(): void;
  placedUnits(): { units: readonly LayoutUnit[]; records: readonly unknown[] };
}

function canHold(layout: PageLayout): layout is PageLayout & HoldingLayout {
  return 'holdUntilPainted' in layout;
}

export interface EditorOptions<P extends PageLayout = Paginator> {
  flow: HTMLElement;
  sheets?: HTMLElement;
  stack?: HTMLElement;
  pageStyle?: HTMLStyleElement;
  viewStyle?: HTMLStyleElement;
  overlay: HTMLElement;
  plainInput?: HTMLTextAreaElement | null;
  paginator?: P;
  history?: UndoHistory;
  auxiliary?: boolean;
  selectionScope?: SelectionScope | null;
}

export class Editor<P extends PageLayout = Paginator> {
  readonly flow: HTMLElement;
  readonly plainInput: HTMLTextAreaElement | null;
  readonly overlay: HTMLElement;
  readonly auxiliary: boolean;
  readonly selectionScope: SelectionScope | null;
  readonly paginator: P;
  readonly history: UndoHistory;

  plainText = false;
  zoom = 1;
  readonly input: InputState = createInputState();
  readonly marks: InlineMark[] = [];
  readonly listeners: Record<EditorEvent, (() => void)[]> = { change: [], selection: [], layout: [], mode: [] };
  readonly bindings = new AbortController();
  readonly selection = new FlowSelection(this);
  readonly pictures = new Pictures(this);
  readonly formatting = new Formatting(this);
  readonly tables = new Tables(this);
  readonly columns = new TableColumns(this);
  /** The body editor's column grips, which a zoom or arrangement change must place again. */
  readonly columnControls: ColumnControls | null = null;
  /** Made on the first count: header and footer editors never count. */
  private flowWords: FlowWordCounts | null = null;
  private readonly serializer: FlowSerializer;
  private readonly childChanges: FlowChildChanges;

  constructor(options: EditorOptions<P>) {
    this.flow = options.flow;
    this.plainInput = options.plainInput ?? null;
    this.overlay = options.overlay;
    this.auxiliary = options.auxiliary ?? false;
    this.selectionScope = options.selectionScope ?? null;
    this.paginator = options.paginator ?? (this.makePaginator(options) as unknown as P);
    this.childChanges = new FlowChildChanges(this.flow);
    this.serializer = new FlowSerializer(this.childChanges);
    this.history =
      options.history ??
      new UndoHistory({ capture: () => this.captureState(), apply: (entry) => this.restore(entry) });
    document.execCommand('defaultParagraphSeparator', false, 'p');
    installInput(this);
    this.overlay
      .querySelector('.handle')
      ?.addEventListener('pointerdown', (event) => this.pictures.resize(event as PointerEvent));
    // Header and footer editors have no column tools, and a page without a stage none to draw on.
    const stage = this.flow.closest<HTMLElement>('#stage');
    if (!this.auxiliary && stage) {
      installColumnResize(this, stage);
      this.columnControls = installColumnControls(this, stage);
    }
  }

  private makePaginator(options: EditorOptions<P>): Paginator {
    const { flow, sheets, stack, pageStyle, viewStyle } = options;
    if (!sheets || !stack || !pageStyle || !viewStyle) {
      throw new Error('An editor without a paginator needs sheets, stack, pageStyle and viewStyle');
    }
    return new Paginator({ flow, sheets, stack, styleEl: pageStyle, viewStyleEl: viewStyle });
  }

  private captureState(): HistoryState {
    const input = this.plainInput;
    return {
      parts: this.plainText && input ? [this.html] : this.serializer.parts(),
      sel: captureSelection(this.flow),
      plainText: this.plainText,
      plainSelection: input ? [input.selectionStart, input.selectionEnd] : null,
    };
  }

  // Events

  on(event: EditorEvent, callback: () => void): void {
    this.listeners[event].push(callback);
  }

  emit(event: EditorEvent): void {
    for (const callback of [...this.listeners[event]]) callback();
  }

  dispose(): void {
    this.bindings.abort();
  }

  // Content and modes

  get html(): string {
    if (this.plainText && this.plainInput) return textToHtml(this.plainInput.value);
    return this.serializer.html();
  }

  /** The content as it is now, for `sameContent`: the flow's parts, cheap to take while it stays as it is. */
  contentMark(): FlowParts | string {
    return this.plainText && this.plainInput ? this.html : this.serializer.parts();
  }

  /** Whether the HTML is the one `contentMark` saw. */
  sameContent(mark: FlowParts | string): boolean {
    if (typeof mark !== 'string' && !(this.plainText && this.plainInput)) return sameHtml(this.serializer.parts(), mark);
    return (typeof mark === 'string' ? mark : joinParts(mark)) === this.html;
  }

  get text(): string {
    if (this.plainText && this.plainInput) return this.plainInput.value;
    return htmlToText(this.flow.innerHTML);
  }

  setPlainText(on: boolean, html: string = this.html): void {
    if (on && !this.plainInput) return;
    const changed = this.plainText !== on;
    this.plainText = on;
    if (on && this.plainInput) this.plainInput.value = htmlToText(html);
    else this.flow.innerHTML = html;
    if (changed) this.emit('mode');
  }

  /** The flow's HTML with its pictures' large addresses set aside: the strings the flow holds. */
  get markedHtml(): MarkedHtml {
    if (this.plainText && this.plainInput) return { markup: this.html, addresses: [] };
    return markedFromPieces(this.serializer.parts());
  }

  /** Marked HTML brings its pictures' addresses as the strings they are, never parsed. */
  load(html: string | MarkedHtml, label = 'Open'): void {
    this.pictures.hide();
    if (this.plainText && this.plainInput) {
      this.plainInput.value = htmlToText((typeof html === 'string' ? html : joinMarked(html)) || '');
    }
    // The old page breaks address blocks by place: left in force, the new
    // blocks would be laid out with them first, then again without.
    if (canHold(this.paginator)) this.paginator.invalidate();
    const parsed = typeof html === 'string' || html.addresses.length === 0 ? null : parseMarked(html, this.flow.localName);
    if (parsed) this.flow.replaceChildren(parsed);
    else this.flow.innerHTML = (typeof html === 'string' ? html : joinMarked(html)) || EMPTY_PARAGRAPH;
    this.normalize();
    const release = this.layOutLoaded();
    if (this.plainText && this.plainInput) this.plainInput.focus({ preventScroll: true });
    else this.selection.caretTo(this.flow.firstElementChild);
    this.history.reset(label);
    this.emit('change');
    if (release && canHold(this.paginator)) this.paginator.holdUntilPainted(this.withoutCaret(release));
  }

  restore(entry: HistoryEntry): void {
    this.pictures.hide();
    // A change of mode goes through setPlainText; otherwise the flow only takes back the children that differ.
    if (entry.plainText || this.plainText) this.setPlainText(entry.plainText, entry.html);
    this.serializer.restore(entry.parts);
    this.relayout();
    const input = this.plainInput;
    if (this.plainText && input) {
      input.focus({ preventScroll: true });
      const [start, end] = entry.plainSelection ?? [0, 0];
      input.setSelectionRange(start, end);
    } else {
      this.flow.focus({ preventScroll: true });
      restoreSelection(this.flow, entry.sel);
      this.selection.remember();
    }
    this.emit('change');
  }

  setGeometry(geometry: PageGeometry): void {
    this.paginator.setGeometry?.(geometry);
    this.relayout();
  }

  /**
   * Lays out a loaded flow, a long one with only the pages in sight placed
   * and the rest held out of layout; answers how to let the rest in, or null.
   */
  private layOutLoaded(): (() => void) | null {
    const layout = this.paginator;
    const holding = !this.plainText && layout.geometry !== null && canHold(layout);
    const release = holding ? holdBackTail(this.flow) : null;
    this.relayout();
    if (!release || !canHold(layout) || !reachedHeldUnits(this.flow, layout.placedUnits())) return release;
    // The pages in sight reach into what was held: placed again as without the hold.
    release();
    layout.invalidate();
    this.relayout();
    return null;
  }

  /**
   * The engine draws a caret beside thousands of blocks out of layout slowly
   * (seconds): the first frame shows none, and the caret comes back with the
   * rest unless a selection was made meanwhile.
   */
  private withoutCaret(release: () => void): () => void {
    const selection = document.getSelection();
    const range = selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    if (range) selection?.removeAllRanges();
    return () => {
      release();
      if (range && selection?.rangeCount === 0 && this.flow.contains(range.startContainer)) selection.addRange(range);
    };
  }

  relayout(): void {
    if (!this.plainText) {
      // Nothing can be placed before the application hands over a page geometry.
      if (this.paginator.geometry) this.paginator.update();
      this.pictures.placeFrame();
    }
    this.emit('layout');
  }

  // Selection

  focus(): void {
    if (this.plainText) this.plainInput?.focus({ preventScroll: true });
    else this.selection.focusFlow();
  }

  updateSelection(): void {
    const range = this.selection.range();
    if (!range) return;
    this.selection.remember();
    const image = this.pictures.selected;
    if (image && (range.collapsed || !range.intersectsNode(image))) this.pictures.hide();
    if (this.input.suppress === 0) this.history.touchSelection(captureSelection(this.flow), this.selectionScope);
    this.emit('selection');
  }

  finishTextSelection(): void {
    if (!this.input.selectingText) return;
    this.input.selectingText = false;
    this.updateSelection();
  }

  // Changes as history steps

  /**
   * All or nothing: when the change or anything after it throws, the flow,
   * its selection and the history are put back as they were, so the document
   * never changes without a step.
   */
  edit<T>(label: string, change: () => T, { coalesce = null }: { coalesce?: string | null } = {}): T | undefined {
    if (this.plainText) return undefined;
    this.focus();
    const parts = this.serializer.parts();
    const selection = captureSelection(this.flow);
    const rollBack = this.history.checkpoint();
    try {
      this.input.suppress += 1;
      let result: T;
      try {
        result = change();
      } finally {
        this.input.suppress -= 1;
      }
      this.normalize();
      this.commit(label, coalesce);
      return result;
    } catch (error) {
      const changed = !sameHtml(this.serializer.parts(), parts);
      if (changed) {
        this.serializer.restore(parts);
        restoreSelection(this.flow, selection);
        this.selection.remember();
      }
      rollBack();
      if (changed) {
        this.relayout();
        this.emit('change');
      }
      throw error;
    }
  }

  commit(label: string, coalesce: string | null = null): void {
    this.history.commit(label, { coalesce });
    this.relayout();
    this.emit('change');
  }

  exec(command: string, value: string | null = null, styleWithCss = false): boolean {
    document.execCommand('styleWithCSS', false, String(styleWithCss));
    return document.execCommand(command, false, value ?? undefined);
  }

  normalize(): void {
    normalizeFlow(this);
  }

  // Insertion

  /** Answers whether there was anything to insert. */
  insertContent({ html, text }: InsertedContent, label: string): boolean {
    if (this.plainText && this.plainInput) {
      const input = this.plainInput;
      this.focus();
      const inserted = text ?? htmlToText(sanitizeFragment(html ?? ''));
      input.setRangeText(inserted, input.selectionStart, input.selectionEnd, 'end');
      this.commit(label);
      return inserted !== '';
    }
    if (html) {
      const clean = sanitizeFragment(html);
      if (clean.trim() !== '') {
        this.edit(label, () => this.insertHtml(clean));
        return true;
      }
    }
    if (!text) return false;
    if (/[\r\n]/.test(text)) this.edit(label, () => this.insertHtml(textToHtml(text)));
    else this.edit(label, () => this.exec('insertText', text));
    return true;
  }

  insertHtml(content: string | readonly Node[]): void {
    insertHtmlAt(this, content);
  }

  // The page

  /** The width of the text column, 0 before the page geometry is known. */
  contentWidth(): number {
    return this.paginator.geometry?.contentWidth ?? 0;
  }

  // Text, words and the caret

  wordCount(): number {
    if (this.plainText && this.plainInput) return countWords(this.plainInput.value);
    // Text out of layout counts as if it had no line breaks.
    if (canHold(this.paginator)) this.paginator.letIn();
    this.flowWords ??= new FlowWordCounts(this.childChanges);
    return this.flowWords.count();
  }

  caretY(): number {
    const range = this.selection.range();
    if (!range) return 0;
    const box = range.getClientRects()[0] ?? this.selection.elementAtCaret()?.getBoundingClientRect();
    if (!box) return 0;
    const stack = this.paginator.stack.getBoundingClientRect();
    return this.paginator.flowYAtPoint((box.left - stack.left) / this.zoom, (box.top - stack.top) / this.zoom);
  }
}
