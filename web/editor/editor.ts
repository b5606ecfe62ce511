// The editing surface of the page: the contenteditable flow laid out on
// simulated pages (or, for a plain-text document, the textarea), turning every
// change into one labelled step of the undo history, keeping the selection
// while the focus is elsewhere, and telling listeners about changes.

import { BLOCK_TAGS, sanitizeFragment, textToHtml } from '../formats/sanitize';
import type { PageGeometry } from '../layout/page_setup';
import { Paginator } from '../layout/paginator';
import { copySelection, dropContent, pasteClipboard } from './clipboard';
import { htmlToText } from './html_text';
import { inputTypeStep } from './input_steps';
import { insertHtmlAt } from './insertion';
import { captureSelection, restoreSelection } from './selection_path';
import { installSheetSelection } from './sheet_selection';
import { UndoHistory, type HistoryEntry, type HistoryState, type SelectionScope } from './undo_history';

export { htmlToText } from './html_text';
export { inputTypeStep } from './input_steps';
export { captureSelection, restoreSelection } from './selection_path';
export { installSheetSelection } from './sheet_selection';

/** The content of an empty body. */
export const EMPTY_PARAGRAPH = '<p><br></p>';
export const TEXT_BLOCK_SELECTOR = 'p, h1, h2, h3, h4, h5, h6, blockquote, pre, li, div, td, th';
/** Font elements of this family followed by an index into `marks` carry inline styles until normalised. */
export const MARK_FONT_PREFIX = 'daviridurodoviru';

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

export interface SavedDirection {
  anchorNode: Node;
  anchorOffset: number;
  focusNode: Node;
  focusOffset: number;
}

export interface InsertedContent {
  html?: string | null;
  text?: string | null;
}

const NAVIGATION_KEY = /^(Arrow|Home|End|Page)/;

function isHistoryInput(event: InputEvent): 'undo' | 'redo' | null {
  if (event.inputType === 'historyUndo') return 'undo';
  if (event.inputType === 'historyRedo') return 'redo';
  return null;
}

function nodeLength(node: Node): number {
  return node.nodeType === Node.ELEMENT_NODE ? node.childNodes.length : (node.nodeValue?.length ?? 0);
}

/** Sets one CSS property, or removes it when the value is empty; an emptied style attribute goes. */
export function setStyleProperty(element: HTMLElement, property: string, value: string): void {
  if (value) element.style.setProperty(property, value);
  else element.style.removeProperty(property);
  if (element.getAttribute('style')?.trim() === '') element.removeAttribute('style');
}

function unwrap(element: Element): void {
  element.replaceWith(...Array.from(element.childNodes));
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${file.name}`));
    reader.readAsDataURL(file);
  });
}

function naturalWidth(src: string): Promise<number> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth);
    img.onerror = () => resolve(0);
    img.src = src;
  });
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
  suppress = 0;
  savedRange: Range | null = null;
  savedDirection: SavedDirection | null = null;
  plainPaste = false;
  dragging = false;
  selectingText = false;
  image: HTMLImageElement | null = null;
  readonly marks: [property: string, value: string][] = [];
  readonly listeners: Record<EditorEvent, (() => void)[]> = { change: [], selection: [], layout: [], mode: [] };
  readonly bindings = new AbortController();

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
    this.bind();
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

  // Listeners

  bind(): void {
    const { flow, plainInput: input } = this;
    const signal = this.bindings.signal;

    const historyKeys = (event: InputEvent): void => {
      const step = isHistoryInput(event);
      if (!step) return;
      event.preventDefault();
      if (step === 'undo') this.undo();
      else this.redo();
    };

    if (input) {
      input.addEventListener('beforeinput', historyKeys);
      input.addEventListener('input', (event) => {
        const [label, key] = inputTypeStep((event as InputEvent).inputType ?? '');
        this.commit(label, key);
      });
      input.addEventListener('select', () => {
        const current = this.history.current;
        if (current) current.plainSelection = [input.selectionStart, input.selectionEnd];
        this.emit('selection');
      });
      input.addEventListener('click', () => {
        this.history.seal();
        this.emit('selection');
      });
      input.addEventListener('keyup', () => this.emit('selection'));
      input.addEventListener('keydown', (event) => {
        if (event.key === 'Tab' && !event.ctrlKey && !event.metaKey && !event.altKey) {
          event.preventDefault();
          this.insertContent({ text: '\t' }, 'Tab');
        } else if (NAVIGATION_KEY.test(event.key)) {
          this.history.seal();
        }
      });
    }

    flow.addEventListener('beforeinput', historyKeys);
    flow.addEventListener('input', (event) => {
      if (this.suppress > 0) return;
      this.normalize();
      const [label, key] = inputTypeStep((event as InputEvent).inputType ?? '');
      this.commit(label, key);
    });
    flow.addEventListener('paste', (event) => this.onPaste(event));
    flow.addEventListener('copy', (event) => this.onCopy(event, false));
    flow.addEventListener('cut', (event) => this.onCopy(event, true));
    flow.addEventListener('dragstart', () => {
      this.finishTextSelection();
      this.dragging = true;
    });
    flow.addEventListener('dragend', () => {
      this.dragging = false;
    });
    flow.addEventListener('drop', (event) => this.onDrop(event));
    flow.addEventListener('keydown', (event) => this.onKey(event));
    flow.addEventListener('mousedown', (event) => this.onMouseDown(event));
    // Pictures that finish loading change the height of their blocks.
    flow.addEventListener('load', () => this.relayout(), true);

    document.addEventListener(
      'selectionchange',
      () => {
        if (!this.rangeInFlow()) return;
        this.rememberSelection();
        if (!this.selectingText) this.updateSelection();
      },
      { signal },
    );
    document.addEventListener('mouseup', () => this.finishTextSelection(), { signal });
    window.addEventListener('blur', () => this.finishTextSelection(), { signal });

    if (!this.auxiliary && this.paginator instanceof Paginator) {
      installSheetSelection(this as unknown as Editor<Paginator>);
    }
  }

  dispose(): void {
    this.bindings.abort();
  }

  onKey(event: KeyboardEvent): void {
    if (event.key === 'Tab' && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      if (this.cell()) this.moveCell(event.shiftKey ? -1 : 1);
      else if (!event.shiftKey) this.exec('insertText', '\t');
      return;
    }
    if ((event.ctrlKey || event.metaKey) && event.shiftKey && (event.key === 'v' || event.key === 'V')) {
      this.plainPaste = true;
    }
    if (NAVIGATION_KEY.test(event.key)) this.history.seal();
  }

  onMouseDown(event: MouseEvent): void {
    const target = event.target;
    const onPicture = target instanceof HTMLImageElement;
    this.selectingText = event.button === 0 && !onPicture;
    this.history.seal();
    if (event.button === 0 && onPicture) {
      event.preventDefault();
      this.selectImage(target);
    } else {
      this.hideImage();
    }
  }

  onCopy(event: ClipboardEvent, cut: boolean): void {
    copySelection(this, event, cut);
  }

  onPaste(event: ClipboardEvent): void {
    pasteClipboard(this, event);
  }

  onDrop(event: DragEvent): void {
    dropContent(this, event);
  }

  // Selection

  rangeInFlow(): Range | null {
    if (this.plainText) return null;
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0) return null;
    const range = selection.getRangeAt(0);
    return this.flow.contains(range.commonAncestorContainer) ? range : null;
  }

  rememberSelection(): void {
    const range = this.rangeInFlow();
    const selection = document.getSelection();
    if (!range || !selection?.anchorNode || !selection.focusNode) return;
    this.savedRange = range.cloneRange();
    this.savedDirection = {
      anchorNode: selection.anchorNode,
      anchorOffset: selection.anchorOffset,
      focusNode: selection.focusNode,
      focusOffset: selection.focusOffset,
    };
  }

  select(range: Range): void {
    const selection = document.getSelection();
    if (!selection) return;
    selection.removeAllRanges();
    selection.addRange(range);
    this.rememberSelection();
  }

  caretTo(element: Element | null | undefined, atEnd = false): void {
    if (!element) return;
    const range = document.createRange();
    range.selectNodeContents(element);
    range.collapse(!atEnd);
    this.select(range);
  }

  focus(): void {
    if (this.plainText) {
      this.plainInput?.focus({ preventScroll: true });
      return;
    }
    if (this.rangeInFlow()) this.rememberSelection();
    this.flow.focus({ preventScroll: true });
    const selection = document.getSelection();
    const direction = this.savedDirection;
    const flow = this.flow;
    if (
      selection &&
      direction &&
      flow.contains(direction.anchorNode) &&
      flow.contains(direction.focusNode) &&
      // Offsets can outlive the text they pointed into; such a direction is stale.
      direction.anchorOffset <= nodeLength(direction.anchorNode) &&
      direction.focusOffset <= nodeLength(direction.focusNode)
    ) {
      selection.setBaseAndExtent(
        direction.anchorNode,
        direction.anchorOffset,
        direction.focusNode,
        direction.focusOffset,
      );
      this.rememberSelection();
    } else if (selection && this.savedRange && flow.contains(this.savedRange.commonAncestorContainer)) {
      selection.removeAllRanges();
      selection.addRange(this.savedRange);
    } else {
      this.caretTo(flow.lastElementChild, true);
    }
  }

  updateSelection(): void {
    const range = this.rangeInFlow();
    if (!range) return;
    this.rememberSelection();
    if (this.image && (range.collapsed || !range.intersectsNode(this.image))) this.hideImage();
    if (this.suppress === 0) this.history.touchSelection(captureSelection(this.flow), this.selectionScope);
    this.emit('selection');
  }

  finishTextSelection(): void {
    if (!this.selectingText) return;
    this.selectingText = false;
    this.updateSelection();
  }

  keepSelection(change: () => void): void {
    const path = captureSelection(this.flow);
    change();
    restoreSelection(this.flow, path);
  }

  selectedBlocks(): HTMLElement[] {
    const range = this.rangeInFlow();
    if (!range) return [];
    const touched = Array.from(this.flow.querySelectorAll<HTMLElement>(TEXT_BLOCK_SELECTOR)).filter((el) =>
      range.intersectsNode(el),
    );
    const chosen = new Set<Element>(touched);
    const outer = new Set<Element>();
    for (const el of touched) {
      for (let up = el.parentElement; up && up !== this.flow; up = up.parentElement) {
        if (chosen.has(up)) outer.add(up);
      }
    }
    return touched.filter((el) => !outer.has(el));
  }

  topBlock(): Node | null {
    const range = this.rangeInFlow();
    if (!range) return null;
    const start = range.startContainer;
    if (start === this.flow) return this.flow.childNodes[range.startOffset] ?? this.flow.lastChild;
    let node: Node = start;
    while (node.parentNode && node.parentNode !== this.flow) node = node.parentNode;
    return node.parentNode === this.flow ? node : null;
  }

  elementAtCaret(): Element | null {
    const range = this.rangeInFlow();
    if (!range) return null;
    const start = range.startContainer;
    if (start === this.flow) {
      return this.flow.children[range.startOffset] ?? this.flow.lastElementChild;
    }
    let node: Node = start;
    if (start instanceof Element && start.childNodes[range.startOffset]) {
      node = start.childNodes[range.startOffset]!;
      while (node.firstChild && !(node instanceof HTMLImageElement) && !(node instanceof HTMLTableElement)) {
        node = node.firstChild;
      }
    }
    if (node.nodeType === Node.TEXT_NODE || (node instanceof Element && node.tagName === 'BR')) {
      return node.parentElement;
    }
    return node instanceof Element ? node : node.parentElement;
  }

  cell(): HTMLTableCellElement | null {
    const found = this.elementAtCaret()?.closest<HTMLTableCellElement>('td, th') ?? null;
    return found && this.flow.contains(found) ? found : null;
  }

  // Changes as history steps

  edit<T>(label: string, change: () => T, { coalesce = null }: { coalesce?: string | null } = {}): T | undefined {
    if (this.plainText) return undefined;
    this.focus();
    this.suppress += 1;
    let result: T;
    try {
      result = change();
    } finally {
      this.suppress -= 1;
    }
    this.normalize();
    this.commit(label, coalesce);
    return result;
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
    const flow = this.flow;
    const markerSelector = `font[face^="${MARK_FONT_PREFIX}"]`;
    if (flow.firstElementChild && !flow.querySelector(markerSelector) && this.onlyBlocksAtTop()) return;

    this.keepSelection(() => {
      for (const font of Array.from(flow.querySelectorAll<HTMLElement>(markerSelector))) {
        const index = font.getAttribute('face')!.slice(MARK_FONT_PREFIX.length);
        const mark = /^\d+$/.test(index) ? this.marks[Number(index)] : undefined;
        if (!mark) {
          unwrap(font);
          continue;
        }
        const [property, value] = mark;
        for (const styled of Array.from(font.querySelectorAll<HTMLElement>('[style]'))) {
          setStyleProperty(styled, property, '');
        }
        for (const span of Array.from(font.querySelectorAll('span'))) {
          if (!span.hasAttribute('style') && !span.hasAttribute('class')) unwrap(span);
        }
        const span = document.createElement('span');
        span.style.setProperty(property, value);
        span.append(...Array.from(font.childNodes));
        font.replaceWith(span);
      }

      let paragraph: HTMLElement | null = null;
      for (const node of Array.from(flow.childNodes)) {
        if (node instanceof Element && BLOCK_TAGS.has(node.tagName)) {
          paragraph = null;
        } else if (
          node.nodeType === Node.TEXT_NODE &&
          /^\s*$/.test(node.nodeValue ?? '') &&
          // White space inside loose inline content stays: it separates words.
          !paragraph &&
          flow.childNodes.length > 1
        ) {
          node.remove();
        } else if (!(node instanceof Element) && node.nodeType !== Node.TEXT_NODE) {
          node.remove();
        } else {
          if (!paragraph) {
            paragraph = document.createElement('p');
            flow.insertBefore(paragraph, node);
          }
          paragraph.append(node);
        }
      }

      if (!flow.firstElementChild) flow.insertAdjacentHTML('beforeend', EMPTY_PARAGRAPH);
    });
  }

  private onlyBlocksAtTop(): boolean {
    for (let node = this.flow.firstChild; node; node = node.nextSibling) {
      if (!(node instanceof Element && BLOCK_TAGS.has(node.tagName))) return false;
    }
    return true;
  }

  // Insertion

  insertContent({ html, text }: InsertedContent, label: string): void {
    if (this.plainText && this.plainInput) {
      const input = this.plainInput;
      this.focus();
      const inserted = text ?? htmlToText(sanitizeFragment(html ?? ''));
      input.setRangeText(inserted, input.selectionStart, input.selectionEnd, 'end');
      this.commit(label);
      return;
    }
    if (html) {
      const clean = sanitizeFragment(html);
      if (clean.trim() !== '') {
        this.edit(label, () => this.insertHtml(clean));
        return;
      }
    }
    if (!text) return;
    if (/[\r\n]/.test(text)) this.edit(label, () => this.insertHtml(textToHtml(text)));
    else this.edit(label, () => this.exec('insertText', text));
  }

  insertHtml(html: string): void {
    insertHtmlAt(this, html);
  }

  // Pictures: the parts that paste, drop, loading and selection rely on

  async insertImages(files: readonly File[], label = 'Insert picture'): Promise<void> {
    const width = Math.round(this.paginator.geometry?.contentWidth ?? 0);
    const pictures: string[] = [];
    for (const file of files) {
      const src = await readAsDataUrl(file);
      const natural = await naturalWidth(src);
      const img = document.createElement('img');
      img.src = src;
      if (natural !== 0) img.setAttribute('width', String(Math.min(natural, width)));
      img.setAttribute('alt', '');
      pictures.push(img.outerHTML);
    }
    if (pictures.length > 0) this.edit(label, () => this.insertHtml(pictures.join('')));
  }

  selectImage(img: HTMLImageElement): void {
    this.flow.focus({ preventScroll: true });
    const range = document.createRange();
    range.selectNode(img);
    this.select(range);
    this.image = img;
    this.placeImageFrame();
  }

  hideImage(): void {
    this.image = null;
    this.overlay.hidden = true;
  }

  placeImageFrame(): void {
    const img = this.image;
    if (!img || !this.flow.contains(img)) {
      this.hideImage();
      return;
    }
    const parent = this.overlay.parentElement;
    if (!parent) return;
    const box = img.getBoundingClientRect();
    const origin = parent.getBoundingClientRect();
    const style = this.overlay.style;
    style.left = `${(box.left - origin.left) / this.zoom}px`;
    style.top = `${(box.top - origin.top) / this.zoom}px`;
    style.width = `${box.width / this.zoom}px`;
    style.height = `${box.height / this.zoom}px`;
    this.overlay.hidden = false;
  }

  // Tables: moving between cells with Tab

  moveCell(direction: number): void {
    const cell = this.cell();
    const table = cell?.closest('table');
    if (!cell || !table) return;
    const cells = Array.from(table.querySelectorAll<HTMLTableCellElement>('td, th')).filter(
      (c) => c.closest('table') === table,
    );
    const target = cells.indexOf(cell) + direction;
    if (target < 0) return;
    const next = cells[target];
    if (next) {
      const range = document.createRange();
      range.selectNodeContents(next);
      this.select(range);
      return;
    }
    const row = cell.closest('tr');
    if (!row) return;
    this.edit('Insert row', () => {
      const copy = row.cloneNode(false) as HTMLTableRowElement;
      for (const c of Array.from(row.cells)) {
        const blank = c.cloneNode(false) as HTMLTableCellElement;
        blank.append(document.createElement('br'));
        copy.append(blank);
      }
      row.after(copy);
      this.caretTo(copy.cells[0]);
    });
  }

  // Text, words and the caret

  wordCount(): number {
    const text = this.plainText && this.plainInput ? this.plainInput.value : this.flow.innerText;
    return text.match(/\S+/g)?.length ?? 0;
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
