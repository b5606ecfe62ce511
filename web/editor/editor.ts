// The editing surface of the page: the contenteditable flow laid out on
// simulated pages (or, for a plain-text document, the textarea), turning every
// change into one labelled step of the undo history, keeping the selection
// while the focus is elsewhere, and telling listeners about changes. Each
// concern lives in a module of its own over a host interface this class
// fills: input, clipboard, selection, normalising, formatting, pictures,
// tables and the column tools.

import { sanitizeFragment, textToHtml } from '../formats/html_text/sanitize';
import type { PageGeometry } from '../document/page_setup';
import { Paginator } from '../layout/paginator';
import type { InsertedContent } from './clipboard';
import { installColumnControls, type ColumnControls } from './column_grips';
import { installColumnResize } from './column_resize';
import { FlowSelection } from './flow_selection';
import * as formatting from './formatting';
import type { Alignment, FormattingState } from './formatting';
import { htmlToText } from './html_text';
import type { InlineMark } from './inline_marks';
import { installInput } from './input';
import { createInputState, type InputState } from './input_state';
import { insertHtmlAt } from './insertion';
import { EMPTY_PARAGRAPH, normalizeFlow } from './normalize';
import { Pictures, type PictureWrap } from './pictures';
import { captureSelection, restoreSelection } from './selection_path';
import * as columns from './table_columns';
import { cellAtCaret, insertTable, moveCell, tableAction, type TableAction } from './tables';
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
  /** The body editor's column grips, which a zoom or arrangement change must place again. */
  readonly columnControls: ColumnControls | null = null;
  /** Made on the first count: header and footer editors never count. */
  private flowWords: FlowWordCounts | null = null;

  constructor(options: EditorOptions<P>) {
    this.flow = options.flow;
    this.plainInput = options.plainInput ?? null;
    this.overlay = options.overlay;
    this.auxiliary = options.auxiliary ?? false;
    this.selectionScope = options.selectionScope ?? null;
    this.paginator = options.paginator ?? (this.makePaginator(options) as unknown as P);
    this.history =
      options.history ??
      new UndoHistory({ capture: () => this.captureState(), apply: (entry) => this.restore(entry) });
    document.execCommand('defaultParagraphSeparator', false, 'p');
    installInput(this);
    this.overlay
      .querySelector('.handle')
      ?.addEventListener('pointerdown', (event) => this.resizeImage(event as PointerEvent));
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
      html: this.html,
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
    return this.flow.innerHTML;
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

  load(html: string, label = 'Open'): void {
    this.hideImage();
    if (this.plainText && this.plainInput) this.plainInput.value = htmlToText(html || '');
    this.flow.innerHTML = html || EMPTY_PARAGRAPH;
    this.normalize();
    this.relayout();
    if (this.plainText && this.plainInput) this.plainInput.focus({ preventScroll: true });
    else this.caretTo(this.flow.firstElementChild);
    this.history.reset(label);
    this.emit('change');
  }

  restore(entry: HistoryEntry): void {
    this.hideImage();
    this.setPlainText(entry.plainText, entry.html);
    this.flow.innerHTML = entry.html;
    this.relayout();
    const input = this.plainInput;
    if (this.plainText && input) {
      input.focus({ preventScroll: true });
      const [start, end] = entry.plainSelection ?? [0, 0];
      input.setSelectionRange(start, end);
    } else {
      this.flow.focus({ preventScroll: true });
      restoreSelection(this.flow, entry.sel);
      this.rememberSelection();
    }
    this.emit('change');
  }

  setGeometry(geometry: PageGeometry): void {
    this.paginator.setGeometry?.(geometry);
    this.relayout();
  }

  relayout(): void {
    if (!this.plainText) {
      // Nothing can be placed before the application hands over a page geometry.
      if (this.paginator.geometry) this.paginator.update();
      this.placeImageFrame();
    }
    this.emit('layout');
  }

  undo(): void {
    this.history.undo();
  }

  redo(): void {
    this.history.redo();
  }

  // Selection

  rangeInFlow(): Range | null {
    return this.selection.range();
  }

  rememberSelection(): void {
    this.selection.remember();
  }

  select(range: Range): void {
    this.selection.select(range);
  }

  caretTo(element: Element | null | undefined, atEnd = false): void {
    this.selection.caretTo(element, atEnd);
  }

  focus(): void {
    if (this.plainText) this.plainInput?.focus({ preventScroll: true });
    else this.selection.focusFlow();
  }

  updateSelection(): void {
    const range = this.rangeInFlow();
    if (!range) return;
    this.rememberSelection();
    const image = this.pictures.selected;
    if (image && (range.collapsed || !range.intersectsNode(image))) this.hideImage();
    if (this.input.suppress === 0) this.history.touchSelection(captureSelection(this.flow), this.selectionScope);
    this.emit('selection');
  }

  finishTextSelection(): void {
    if (!this.input.selectingText) return;
    this.input.selectingText = false;
    this.updateSelection();
  }

  keepSelection(change: () => void): void {
    this.selection.keep(change);
  }

  selectedBlocks(): HTMLElement[] {
    return this.selection.blocks();
  }

  topBlock(): Node | null {
    return this.selection.topBlock();
  }

  elementAtCaret(): Element | null {
    return this.selection.elementAtCaret();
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
    const html = this.flow.innerHTML;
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
      const changed = this.flow.innerHTML !== html;
      if (changed) {
        this.flow.innerHTML = html;
        restoreSelection(this.flow, selection);
        this.rememberSelection();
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

  /** A character format on the selection, on or off as the browser's command decides, as one step. */
  toggle(command: string, label: string): void {
    this.edit(label, () => this.exec(command));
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

  insertHtml(html: string): void {
    insertHtmlAt(this, html);
  }

  // Formatting

  setInlineStyle(property: string, value: string, label: string): void {
    formatting.setInlineStyle(this, property, value, label);
  }

  stepFontSize(direction: number): void {
    formatting.stepFontSize(this, direction);
  }

  setColor(colour: string): void {
    formatting.setColor(this, colour);
  }

  setHighlight(colour: string): void {
    formatting.setHighlight(this, colour);
  }

  clearFormatting(): void {
    formatting.clearFormatting(this);
  }

  align(alignment: Alignment): void {
    formatting.align(this, alignment);
  }

  state(): FormattingState | null {
    return formatting.formattingState(this);
  }

  // Pictures

  /** The selected picture, framed by the overlay. */
  get image(): HTMLImageElement | null {
    return this.pictures.selected;
  }

  contentWidth(): number {
    return this.paginator.geometry?.contentWidth ?? 0;
  }

  insertImages(files: readonly File[], label = 'Insert picture'): Promise<void> {
    return this.pictures.insert(files, label);
  }

  selectImage(img: HTMLImageElement): void {
    this.pictures.select(img);
  }

  hideImage(): void {
    this.pictures.hide();
  }

  placeImageFrame(): void {
    this.pictures.placeFrame();
  }

  setImageWrap(mode: PictureWrap): void {
    this.pictures.setWrap(mode);
  }

  resetImageSize(): void {
    this.pictures.resetSize();
  }

  resizeImage(event: PointerEvent): void {
    this.pictures.resize(event);
  }

  // Tables

  cell(): HTMLTableCellElement | null {
    return cellAtCaret(this);
  }

  moveCell(direction: number): void {
    moveCell(this, direction);
  }

  insertTable(rows: number, columnCount: number): void {
    insertTable(this, rows, columnCount);
  }

  tableAction(action: TableAction): boolean {
    return tableAction(this, action);
  }

  setColumnWidth(percent: number): boolean {
    return columns.setColumnWidth(this, percent);
  }

  equalColumnWidths(): boolean {
    return columns.equalColumnWidths(this);
  }

  moveTableColumn(table: HTMLTableElement, from: number, to: number): boolean {
    return columns.moveTableColumn(this, table, from, to);
  }

  // Text, words and the caret

  wordCount(): number {
    if (this.plainText && this.plainInput) return countWords(this.plainInput.value);
    this.flowWords ??= new FlowWordCounts(this.flow);
    return this.flowWords.count();
  }

  caretY(): number {
    const range = this.rangeInFlow();
    if (!range) return 0;
    const box = range.getClientRects()[0] ?? this.elementAtCaret()?.getBoundingClientRect();
    if (!box) return 0;
    const stack = this.paginator.stack.getBoundingClientRect();
    return this.paginator.flowYAtPoint((box.left - stack.left) / this.zoom, (box.top - stack.top) / this.zoom);
  }
}
