// The editing surface of the page: the contenteditable flow laid out on
// simulated pages (or, for a plain-text document, the textarea), turning every
// change into one labelled step of the undo history, keeping the selection
// while the focus is elsewhere, and telling listeners about changes. Each
// concern lives in a module of its own over a host interface this class
// fills: input, clipboard, selection, normalising, formatting, pictures,
// tables and the column tools. The features callers use are members here
// (`selection`, `pictures`, `formatting`, `tables`, `columns`, `history`), so
// a call such as `editor.tables.change(…)` leads straight to where it works.

import { sanitizeFragment } from '../formats/html_text/sanitize';
import { htmlToText, textToHtml } from '../formats/html_text/text_format';
import { htmlSize, nodeSize } from '../formats/html_text/html_limits';
import {
  addSizes,
  subtractSizes,
  type DocumentSize,
  MAX_TEXT_DOCUMENT_BYTES,
  requireSizeWithin,
  surelyWithin,
  requireTextBytesWithin,
  TOO_LARGE_TO_INSERT,
} from '../document/document_limits';
import type { LoadRest } from '../document/load_rest';
import { Listeners, type Removal } from '../document/listeners';
import { joinMarked, markedFromPieces, markedNodes, parseMarked, type MarkedHtml } from '../document/marked_html';
import type { PageGeometry } from '../document/page_setup';
import type { PixelSize } from '../document/picture_size';
import { Paginator } from '../layout/paginator';
import type { InsertedContent } from './clipboard';
import { installColumnControls, type ColumnControls } from './column_grips';
import { installColumnResize } from './column_resize';
import { FlowChildPositions } from './child_positions';
import { FlowChildChanges } from './flow_child_changes';
import { FlowSerializer, joinParts, sameHtml, type FlowPart, type FlowParts } from './flow_parts';
import { FlowSelection } from './flow_selection';
import { flowSizes } from './flow_sizes';
import type { FlowChildTally } from './flow_child_tally';
import { Formatting } from './formatting';
import type { InlineMark } from './inline_marks';
import { learnAheadOfSteps } from './history_ahead';
import { installInput } from './input';
import { caretPoint } from './typed_text';
import { createInputState, type InputState } from './input_state';
import { insertHtmlAt, insertTextAt } from './insertion';
import { detachTail, END_CHILDREN, type FlowRest } from './held_tail';
import { sizedRest } from './sized_rest';
import { EMPTY_PARAGRAPH, normalizeFlow } from './normalize';
import { Pictures } from './pictures';
import { makeGap } from './rest_gap';
import { restNeededBy } from './rest_keys';
import { captureSelection, restoreSelection } from './selection_path';
import { TableColumns } from './table_columns';
import { Tables } from './tables';
import { KeyClock } from './typing_clock';
import { UndoHistory, type HistoryEntry, type HistoryState, type SelectionPath, type SelectionScope } from './undo_history';
import { countWords, flowWordCounts } from './word_count';

export { inputTypeStep } from './input_steps';
export { captureSelection, restoreSelection } from './selection_path';

export type EditorEvent = 'change' | 'selection' | 'layout' | 'mode';

// The rest of a load in parts is prepared in slices of this long once the first pages have painted,
const REST_SLICE_MS = 8;
// or from this long after the load when no frame comes (a window out of sight paints none).
const REST_AT_MOST_MS = 1000;
// Each slice takes at most this many blocks into the flow, which the engine
// then lays out before the next frame: the whole rest at once held a key for
// most of a second.
const REST_PIECE_BLOCKS = 150;
// ...or this share of the blocks already in, when that is more: each piece
// also costs a pass over what is in the flow, so pieces of one size made the
// whole of a long document take time growing with the square of its length.
const REST_PIECE_SHARE = 1 / 16;
// A piece waits until no key came for this long: the keys of a person typing
// go first, and the rest comes in the pauses.
const REST_AFTER_KEY_MS = 300;
// With a load's end in first, the pieces go in above the lines in sight, and
// the gap's going lays the end's pages out afresh: they wait until no key came
// for this long. The view holds the lines, but only to a whole pixel of
// scrolling, which a zoom's fractions of a pixel make a visible jolt.
const GAP_AFTER_KEY_MS = 2000;

/** What the editor needs of its page layout; header and footer editors get a stand-in. */
export interface PageLayout {
  readonly geometry: PageGeometry | null;
  readonly stack: HTMLElement;
  update(): unknown;
  flowYAtPoint(x: number, y: number): number;
  setGeometry?(geometry: PageGeometry): void;
}

/** A page layout that can paint a long load's first pages before the rest is in the flow. */
interface HoldingLayout {
  /** Units are left for later slices. */
  readonly pending: boolean;
  holdUntilAsked(bringIn: () => void): void;
  letIn(): void;
  invalidate(): void;
  /** Runs `change`, which puts blocks in above what is in sight, keeping what is in sight where it was in the window. */
  insertAbove(change: () => void): void;
}

function canHold(layout: PageLayout): layout is PageLayout & HoldingLayout {
  return 'holdUntilAsked' in layout;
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
  /** The clock of the editor whose work this one's typing holds back; else the editor keeps its own. */
  typing?: KeyClock;
}

const NOTHING_ELSEWHERE: DocumentSize = { blocks: 0, elements: 0, pictureBytes: 0 };

export class Editor<P extends PageLayout = Paginator> {
  readonly flow: HTMLElement;
  readonly plainInput: HTMLTextAreaElement | null;
  readonly overlay: HTMLElement;
  readonly auxiliary: boolean;
  readonly selectionScope: SelectionScope | null;
  readonly paginator: P;
  readonly history: UndoHistory;
  /** When a person last typed, which the page layout reads too. */
  readonly typing: KeyClock;

  plainText = false;
  zoom = 1;
  readonly input: InputState = createInputState();
  readonly marks: InlineMark[] = [];
  private readonly listeners = new Listeners<EditorEvent>();
  private readonly refusals = new Listeners<'refusal', string>();
  private elsewhere: (added: DocumentSize) => DocumentSize = () => NOTHING_ELSEWHERE;
  readonly bindings = new AbortController();
  readonly selection = new FlowSelection(this);
  readonly pictures = new Pictures(this);
  readonly formatting = new Formatting(this);
  readonly tables = new Tables(this);
  readonly columns = new TableColumns(this);
  /** The body editor's column grips, which a zoom or arrangement change must place again. */
  readonly columnControls: ColumnControls | null = null;
  /** Made on the first count: header and footer editors never count. */
  private flowWords: FlowChildTally<number> | null = null;
  private flowSizes: FlowChildTally<DocumentSize> | null = null;
  private readonly serializer: FlowSerializer;
  private readonly childChanges: FlowChildChanges;
  readonly positions: FlowChildPositions;
  /** The later blocks of a load in parts, until they are all in the flow. */
  private rest: FlowRest | null = null;
  /** Ends the listeners that bring the rest in at a person's first key or click. */
  private restInput: AbortController | null = null;
  /** Resolves `restIn` once the flow holds all there is, or the load is replaced. */
  private restEnded: (() => void) | null = null;
  /** Has the history learn what its next step will ask of the core, once keys pause; null when the history is another editor's. */
  private readonly learnAhead: (() => void) | null;
  private restIn: Promise<void> = Promise.resolve();
  /** Where the rest's middle goes, in the flow and in its part, while its end came in first. */
  private gap: { el: HTMLElement; part: FlowPart } | null = null;

  constructor(options: EditorOptions<P>) {
    this.flow = options.flow;
    this.plainInput = options.plainInput ?? null;
    this.overlay = options.overlay;
    this.auxiliary = options.auxiliary ?? false;
    this.selectionScope = options.selectionScope ?? null;
    this.typing = options.typing ?? new KeyClock();
    if (!options.typing) this.typing.listen(this.bindings.signal);
    this.paginator = options.paginator ?? (this.makePaginator(options) as unknown as P);
    this.childChanges = new FlowChildChanges(this.flow);
    this.serializer = new FlowSerializer(this.childChanges);
    this.positions = new FlowChildPositions(this.childChanges);
    this.history =
      options.history ??
      new UndoHistory({ capture: () => this.captureState(), apply: (entry) => this.restore(entry) });
    this.learnAhead = options.history ? null : learnAheadOfSteps(this.history, this.typing, this.bindings.signal);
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
    return new Paginator({ flow, sheets, stack, styleEl: pageStyle, viewStyleEl: viewStyle, typing: this.typing });
  }

  // A load's rest that is still coming is no part of the capture: it joins every snapshot as it comes.
  private captureState(): HistoryState {
    const input = this.plainInput;
    return {
      // A plain-text entry holds the text itself: a step costs no conversion of the whole.
      parts: this.plainText && input ? [input.value] : this.serializer.parts(),
      sel: this.selectionPath(),
      plainText: this.plainText,
      plainSelection: input ? [input.selectionStart, input.selectionEnd] : null,
    };
  }

  /** The selection under the flow, its top-level places looked up rather than counted. */
  private selectionPath(): SelectionPath | null {
    return captureSelection(this.flow, (child) => this.positions.elementIndex(child));
  }

  // Events

  /** Answers the listener's removal. */
  on(event: EditorEvent, listener: () => void): Removal {
    return this.listeners.on(event, listener);
  }

  emit(event: EditorEvent): void {
    this.listeners.emit(event);
  }

  /** Hears why an input was refused (a paste past the size limits, say); answers the listener's removal. */
  onRefusal(listener: (message: string) => void): Removal {
    return this.refusals.on('refusal', listener);
  }

  /**
   * What the rest of the document (the headers and footers, or the body)
   * holds beside this flow when `added` comes in, its text only when `added`
   * brings text; answers the count's removal.
   */
  countElsewhere(size: (added: DocumentSize) => DocumentSize): () => void {
    this.elsewhere = size;
    return () => {
      if (this.elsewhere === size) this.elsewhere = () => NOTHING_ELSEWHERE;
    };
  }

  refuse(error: unknown): void {
    const message = error instanceof Error ? error.message : String(error);
    this.refusals.emit('refusal', message);
  }

  dispose(): void {
    this.bindings.abort();
  }

  // Content and modes

  get html(): string {
    this.whole();
    if (this.plainText && this.plainInput) return textToHtml(this.plainInput.value);
    return this.serializer.html();
  }

  /** The content as it is now, for `sameContent`: the flow's parts, cheap to take while it stays as it is. */
  contentMark(): FlowParts | string {
    this.whole();
    return this.plainText && this.plainInput ? this.plainInput.value : this.serializer.parts();
  }

  /** Whether the HTML is the one `contentMark` saw. */
  sameContent(mark: FlowParts | string): boolean {
    this.whole();
    const input = this.plainText ? this.plainInput : null;
    if (typeof mark !== 'string' && !input) return sameHtml(this.serializer.parts(), mark);
    if (typeof mark === 'string' && input) return mark === input.value;
    return (typeof mark === 'string' ? mark : joinParts(mark)) === this.html;
  }

  get text(): string {
    this.whole();
    if (this.plainText && this.plainInput) return this.plainInput.value;
    return htmlToText(this.flow.innerHTML);
  }

  setPlainText(on: boolean, html: string = this.html): void {
    if (on && this.plainInput) this.showPlainText(htmlToText(html));
    else if (!on) this.showFlow(html);
  }

  private showPlainText(text: string): void {
    const input = this.plainInput;
    if (!input) return;
    this.whole();
    const changed = !this.plainText;
    this.plainText = true;
    if (input.value !== text) input.value = text;
    if (changed) this.emit('mode');
  }

  private showFlow(html: string): void {
    this.whole();
    const changed = this.plainText;
    this.plainText = false;
    this.flow.innerHTML = html;
    if (changed) this.emit('mode');
  }

  /** The flow's HTML with its pictures' large addresses set aside: the strings the flow holds. */
  get markedHtml(): MarkedHtml {
    this.whole();
    if (this.plainText && this.plainInput) return { markup: this.html, addresses: [] };
    return markedFromPieces(this.serializer.parts());
  }

  /**
   * Marked HTML brings its pictures' addresses as the strings they are, never
   * parsed. With a `rest`, `html` is the document's first blocks and the rest
   * follows in pieces after the first paint, or at once when anything reads or
   * changes the document or page state as a whole; the history's entries
   * then hold it too. A long document without a rest keeps its later blocks
   * out of the flow in the same way.
   */
  load(html: string | MarkedHtml, label = 'Open', rest: LoadRest | null = null): void {
    this.endRest();
    // A rest still awaited belongs to the document being replaced: asked for now, it brings nothing.
    if (canHold(this.paginator)) this.paginator.letIn();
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
    const later = rest ? sizedRest(rest, this.flow.localName, () => this.restPieceBlocks()) : this.holdBackTail();
    this.relayout();
    if (this.plainText && this.plainInput) {
      // A new value leaves the caret at the text's end, out of sight of the top the window shows.
      this.plainInput.focus({ preventScroll: true });
      this.plainInput.setSelectionRange(0, 0);
    } else this.selection.caretTo(this.flow.firstElementChild);
    this.history.reset(label);
    this.emit('change');
    if (!later) return;
    this.awaitRest(later);
    // The pages in sight reach about as far as the first part: the rest comes before they paint.
    if (canHold(this.paginator) && !this.paginator.pending) this.whole();
  }

  /**
   * The HTML of the history's current entry, read when asked: what a load left,
   * taking in the rest of a load in parts first.
   */
  loadedHtml(): () => MarkedHtml {
    const loaded = this.history.current!;
    return () => {
      this.whole();
      return markedFromPieces(loaded.parts);
    };
  }

  /** True while a load in parts awaits some of its rest. */
  get partial(): boolean {
    return this.rest !== null;
  }

  /**
   * Resolves once the flow holds all there is, without taking anything in:
   * for work that reads the whole document but can wait (a draft).
   */
  whenWhole(): Promise<void> {
    return this.restIn;
  }

  private endRest(): void {
    // The history's entries have grown by the rest since it last learned.
    this.learnAhead?.();
    this.rest = null;
    this.gap = null;
    this.restInput?.abort();
    this.restEnded?.();
    this.restEnded = null;
  }

  /** Brings what is left of a load in parts into the flow now; a whole document stays as it is. */
  whole(): void {
    if (!this.rest) return;
    // The page layout holds the rest for whatever reads pages first.
    if (canHold(this.paginator)) this.paginator.letIn();
    else this.takeRest(true);
    this.relayout();
  }

  private awaitRest(rest: FlowRest): void {
    this.rest = rest;
    this.restIn = new Promise((ended) => (this.restEnded = ended));
    if (canHold(this.paginator)) this.paginator.holdUntilAsked(() => this.takeRest(true));
    // Whatever a person does first (select all and copy, say) finds the
    // document whole, unless it acts among the blocks in the flow.
    this.restInput = new AbortController();
    const signal = this.restInput.signal;
    const noteKey = (event: KeyboardEvent): void => {
      const need = restNeededBy(event, this.flow, this.gap?.el ?? null, this.selection.range());
      if (need === 'all') this.whole();
      else if (need === 'end') this.bringInEnd();
    };
    document.addEventListener('keydown', noteKey, { capture: true, signal });
    // A drag may carry blocks away from either side of the gap.
    this.flow.addEventListener('dragstart', () => this.gap && this.whole(), { capture: true, signal });
    document.addEventListener(
      'pointerdown',
      ({ target }) => (target instanceof Node && target !== this.flow && this.flow.contains(target)) || this.whole(),
      { capture: true, signal },
    );
    let started = false;
    const slice = (): void => {
      if (this.rest !== rest) return;
      const typing = this.typing.msUntilPause(this.gap ? GAP_AFTER_KEY_MS : REST_AFTER_KEY_MS);
      if (typing > 0) {
        window.setTimeout(slice, typing);
        return;
      }
      const prepared = rest.advance(performance.now() + REST_SLICE_MS, this.restPieceBlocks());
      const took = this.takeRest(false);
      if (took) this.relayout();
      // What is left, a piece at most, comes with the word that the rest is in.
      if (prepared && !took) this.whole();
      else window.setTimeout(slice);
    };
    const start = (): void => {
      if (started) return;
      started = true;
      slice();
    };
    requestAnimationFrame(() => window.setTimeout(start));
    window.setTimeout(start, REST_AT_MOST_MS);
  }

  /**
   * Appends what is left of a load's rest (with `all`), or the piece of it
   * that is ready, to the flow and to every snapshot of the history: it is no
   * step. Answers whether anything came in.
   */
  private takeRest(all: boolean): boolean {
    const rest = this.rest;
    if (!rest) return false;
    const gap = this.gap;
    if (all) this.endRest();
    let marked: MarkedHtml | DocumentFragment | null;
    try {
      marked = all ? rest.take() : rest.takeReady();
    } catch (error) {
      this.endRest();
      rest.refused(error);
      return false;
    }
    if (all) {
      // Told once the reader that asked for the rest has what it wanted.
      queueMicrotask(() => this.emit('change'));
    }
    if (!marked) return false;
    if (gap) {
      this.fillGap(gap, this.restNodes(marked), all);
      return true;
    }
    const head = this.flow.childNodes.length;
    const nodes = marked instanceof DocumentFragment ? marked : marked.addresses.length === 0 ? null : parseMarked(marked, this.flow.localName);
    if (nodes) this.flow.append(nodes);
    else this.flow.insertAdjacentHTML('beforeend', joinMarked(marked as MarkedHtml));
    this.normalize();
    this.history.appendRest(this.serializer.parts().slice(head));
    return true;
  }

  /**
   * For a jump to the end: the rest's last blocks come into the flow after a
   * gap, and the others come in before the gap in pieces, as the rest would
   * have. A rest whose end cannot come first comes in whole.
   */
  private bringInEnd(): void {
    const rest = this.rest;
    if (!rest || this.gap) return;
    let end: MarkedHtml | DocumentFragment | null;
    try {
      end = rest.takeEnd(END_CHILDREN);
    } catch (error) {
      this.endRest();
      rest.refused(error);
      return;
    }
    if (!end) {
      this.whole();
      return;
    }
    const head = this.flow.childNodes.length;
    const gap = makeGap();
    this.flow.append(gap, this.restNodes(end));
    this.normalize();
    const parts = this.serializer.parts().slice(head);
    this.gap = { el: gap, part: parts[0]! };
    this.history.appendRest(parts);
    this.relayout();
  }

  /** Puts `nodes` in where the gap is, in the flow and in every snapshot, keeping the view; with `close` the gap goes. */
  private fillGap(gap: { el: HTMLElement; part: FlowPart }, nodes: DocumentFragment, close: boolean): void {
    const fill = (): void => {
      const from = this.serializer.parts().lastIndexOf(gap.part);
      gap.el.before(nodes);
      this.normalize();
      const parts = this.serializer.parts();
      const piece = parts.slice(from, parts.lastIndexOf(gap.part));
      if (close) gap.el.remove();
      this.history.fillGap(gap.part, piece, { close });
    };
    if (canHold(this.paginator) && this.paginator.geometry) this.paginator.insertAbove(fill);
    else fill();
  }

  /** The rest as nodes out of the flow. */
  private restNodes(marked: MarkedHtml | DocumentFragment): DocumentFragment {
    if (marked instanceof DocumentFragment) return marked;
    return markedNodes(marked, this.flow.localName);
  }

  restore(entry: HistoryEntry): void {
    this.whole();
    this.pictures.hide();
    // A change of mode goes through setPlainText; otherwise the flow only takes back the children that differ.
    if (entry.plainText && this.plainInput) {
      this.showPlainText(joinParts(entry.parts));
    } else {
      if (this.plainText) this.setPlainText(false, entry.html);
      this.serializer.restore(entry.parts);
    }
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

  private restPieceBlocks(): number {
    return Math.max(REST_PIECE_BLOCKS, Math.floor(this.flow.childElementCount * REST_PIECE_SHARE));
  }

  /** A long flow just loaded keeps only its first children until the pages in sight have painted; answers the others. */
  private holdBackTail(): FlowRest | null {
    const layout = this.paginator;
    return !this.plainText && layout.geometry !== null && canHold(layout) ? detachTail(this.flow, () => this.restPieceBlocks()) : null;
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
    if (this.input.suppress === 0) this.history.touchSelection(this.selectionPath(), this.selectionScope);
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
    this.whole();
    this.focus();
    const parts = this.serializer.parts();
    const selection = this.selectionPath();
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

  noteTyping(): void {
    this.typing.note();
  }

  commit(label: string, coalesce: string | null = null): void {
    this.history.commit(label, { coalesce });
    this.relayout();
    this.emit('change');
  }

  exec(command: string, value: string | null = null, styleWithCss = false): boolean {
    document.execCommand('styleWithCSS', false, String(styleWithCss));
    const done = document.execCommand(command, false, value ?? undefined);
    if (command !== 'insertText') this.input.styledCaret = caretPoint();
    return done;
  }

  normalize(): void {
    normalizeFlow(this);
  }

  // Insertion

  /** Answers whether there was anything to insert. */
  /** Answers whether there was anything to insert; throws, changing nothing, when the document would grow past the size limits. */
  insertContent({ html, text }: InsertedContent, label: string): boolean {
    if (this.plainText && this.plainInput) {
      const input = this.plainInput;
      this.focus();
      const inserted = text ?? htmlToText(sanitizeFragment(html ?? ''));
      const { value, selectionStart: start, selectionEnd: end } = input;
      requireTextBytesWithin([value.slice(0, start), inserted, value.slice(end)], MAX_TEXT_DOCUMENT_BYTES, TOO_LARGE_TO_INSERT);
      this.history.touchPlainSelection([start, end]);
      input.setRangeText(inserted, start, end, 'end');
      this.commit(label);
      return inserted !== '';
    }
    if (html) {
      const clean = sanitizeFragment(html);
      if (clean.trim() !== '') {
        this.requireRoomFor(htmlSize(clean));
        this.edit(label, () => this.insertHtml(clean));
        return true;
      }
    }
    if (!text) return false;
    if (/[\r\n]/.test(text)) {
      const paragraphs = textToHtml(text);
      this.requireRoomFor(htmlSize(paragraphs));
      this.edit(label, () => this.insertHtml(paragraphs));
    } else {
      this.requireRoomFor({ blocks: 0, elements: 0, pictureBytes: 0, text: [text] });
      this.edit(label, () => insertTextAt(this, text));
    }
    return true;
  }

  /**
   * Refuses what the document with `added` would be past the size limits;
   * what it replaces is not taken off. Its text is gathered only when `added`
   * brings text, so a new paragraph typed costs no pass over the whole text.
   */
  requireRoomFor(added: DocumentSize): void {
    const withText = added.text !== undefined;
    // Far from every limit, a bound on the rest still to come settles it without preparing the rest.
    const bound = this.rest?.bound?.(withText) ?? null;
    if (bound && surelyWithin(addSizes(addSizes(this.flowSize(withText), this.elsewhere(added)), added), bound)) return;
    const own = this.ownSize(withText);
    requireSizeWithin(addSizes(addSizes(own, this.elsewhere(added)), added), TOO_LARGE_TO_INSERT);
  }

  /**
   * The flow's blocks, elements, pictures and, when asked for, text, with the
   * rest of a load still to come: that is counted where it is held, never
   * taken into the flow for it. The flow's children are counted as they
   * change, its text only when asked for.
   */
  ownSize(withText: boolean): DocumentSize {
    let rest = NOTHING_ELSEWHERE;
    try {
      rest = this.rest?.size(withText) ?? NOTHING_ELSEWHERE;
    } catch {
      // A rest that cannot be opened after all ends the load as taking it in always did.
      this.whole();
    }
    return addSizes(this.flowSize(withText), rest);
  }

  /** The flow's own blocks, elements, pictures and, when asked for, text, without the rest still to come. */
  private flowSize(withText: boolean): DocumentSize {
    this.flowSizes ??= flowSizes(this.childChanges);
    let here = this.flowSizes.sum();
    // The gap only marks where the middle goes: it is no block of the document.
    if (this.gap) here = subtractSizes(here, nodeSize(this.gap.el));
    return withText ? { ...here, text: [this.flow.textContent ?? ''] } : here;
  }

  insertHtml(content: string | readonly Node[]): void {
    insertHtmlAt(this, content);
  }

  // The page

  /** The width of the text column, 0 before the page geometry is known. */
  contentWidth(): number {
    return this.paginator.geometry?.contentWidth ?? 0;
  }

  /** The page's text area, which no inserted picture outgrows. */
  pictureBox(): PixelSize | null {
    const geometry = this.paginator.geometry;
    return geometry ? { width: geometry.contentWidth, height: geometry.contentHeight } : null;
  }

  // Text, words and the caret

  wordCount(): number {
    if (this.plainText && this.plainInput) return countWords(this.plainInput.value);
    this.whole();
    this.flowWords ??= flowWordCounts(this.childChanges);
    return this.flowWords.sum();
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
