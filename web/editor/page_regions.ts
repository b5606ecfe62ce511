// The header and footer boxes on every page: which story each shows, editing
// one in place with an editor of its own that records into the body's
// history, widening the body's margins when a box needs the room, and the
// printed pages of a document that has headers or footers.

import { Listeners, type Removal } from '../document/listeners';
import { addSizes, type DocumentSize } from '../document/document_limits';
import { elementSize, regionsSize, storyCopies } from '../formats/html_text/html_limits';
import type { RegionKind, RegionsSnapshot, RegionVariant } from '../document/regions_snapshot';
import type { PageGeometry } from '../document/page_setup';
import {
  regionPlaces,
  sectionBreakPages,
  widenedGeometry,
  type RegionPlace,
} from '../layout/page_regions_layout';
import { printPages, type PaperPx } from '../layout/printed_pages';
import { Editor, type PageLayout } from './editor';
import { EMPTY_PARAGRAPH } from './normalize';
import { describePage, sectionForPage, type PageSection, type PageStory } from './region_pages';
import { isBlankHtml, RegionsModel } from './regions_model';
import { captureSelection, restoreSelection } from './selection_path';
import type { HistoryEntry, HistoryState, RegionSelection, SelectionPath } from './undo_history';

const KINDS: readonly RegionKind[] = ['header', 'footer'];
const KIND_NAMES: Record<RegionKind, string> = { header: 'Header', footer: 'Footer' };

export interface RegionControls {
  strip: HTMLElement;
  label: HTMLElement;
  scope: HTMLElement;
  done: HTMLElement;
}

export interface PageRegionsOptions extends RegionControls {
  /** A header or footer changed. */
  onChange: () => void;
  /** An input in a header or footer was refused (a paste past the size limits, say): why. */
  onRefusal: (message: string) => void;
}

export interface RegionBox {
  key: string;
  container: HTMLElement;
  content: HTMLElement;
  page: number;
  kind: RegionKind;
  section: number;
  variant: RegionVariant;
  storyKey: string;
  hint: string;
  editor: Editor<PageLayout> | null;
  /** What was last written into the content, so unchanged boxes are never rewritten. */
  shown: string;
  /** The place last written, as text, so unmoved boxes are never restyled. */
  placed: string;
  /** The content's height, kept while `shown` and the width stay the same. */
  measured: { key: string; height: number } | null;
}

function placeKey(place: RegionPlace): string {
  return `${place.left},${place.width},${place.top},${place.bottom},${place.maxHeight}`;
}

function px(value: number | null): string {
  return value === null ? '' : `${value}px`;
}

/** "selection": the selection or the editor in use changed; "return": the person went back to the body. */
export type PageRegionsEvent = 'selection' | 'return';

const START_CARET: SelectionPath = { anchor: { path: [], chars: 0 }, focus: { path: [], chars: 0 } };

export class PageRegions {
  readonly bodyEditor: Editor;
  readonly controls: RegionControls;
  readonly onChange: () => void;
  private readonly onRefusal: (message: string) => void;
  private readonly listeners = new Listeners<PageRegionsEvent>();
  state = new RegionsModel();
  readonly views = new Map<string, RegionBox>();
  active: RegionBox | null = null;
  readonly layer: HTMLDivElement;
  baseGeometry: PageGeometry | null = null;
  bodySelection: SelectionPath | null = null;
  /** Set while a widened geometry is being applied: the drawing it causes must not widen again. */
  private widening = false;
  /** The page each story was last edited on, where an undo or redo without a kept caret reopens it. */
  private readonly editedPages = new Map<string, number>();
  /** Everything the last complete drawing followed; a drawing for the same is skipped. Null draws again. */
  private drawnFor: string | null = null;

  constructor(bodyEditor: Editor, options: PageRegionsOptions) {
    this.bodyEditor = bodyEditor;
    const { strip, label, scope, done } = options;
    this.controls = { strip, label, scope, done };
    this.onChange = options.onChange;
    this.onRefusal = options.onRefusal;
    this.layer = document.createElement('div');
    this.layer.id = 'page-regions';
    bodyEditor.paginator.stack.append(this.layer);
    // A picture that finishes loading changes its box's height.
    this.layer.addEventListener(
      'load',
      () => {
        for (const box of this.views.values()) box.measured = null;
        this.drawnFor = null;
        this.render();
      },
      true,
    );
    done.addEventListener('click', () => this.leave(true));
    bodyEditor.flow.addEventListener('focus', () => this.leave(false));
    // A header's picture is one more in every file the document is saved to.
    bodyEditor.countElsewhere(() => this.storiesSize(null));
    this.shareHistory();
  }

  /** The pictures and text of the headers and footers as a saved file holds them, the story `except` left out. */
  storiesSize(except: string | null): DocumentSize {
    this.sync();
    return regionsSize(this.state, except);
  }

  /** The pictures and text of a flow's size, without its blocks: what a flow beside the edited one adds. */
  private picturesAndText({ pictureBytes, text }: DocumentSize): DocumentSize {
    return { blocks: 0, elements: 0, pictureBytes, ...(text ? { text } : {}) };
  }

  /**
   * What a header's or footer's editor holds beside its flow: the body, the
   * other stories, and the further copies a saved file keeps of its own
   * story with `added` in it.
   */
  private besideStory(box: RegionBox, added: DocumentSize): DocumentSize {
    const withText = added.text !== undefined;
    let size = addSizes(this.picturesAndText(this.bodyEditor.ownSize(withText)), this.storiesSize(box.storyKey));
    const own = addSizes(this.picturesAndText(elementSize(box.content, { withText })), { ...added, blocks: 0, elements: 0 });
    for (let copy = 1; copy < storyCopies(this.state, box.storyKey); copy++) size = addSizes(size, own);
    return size;
  }

  /** Answers the listener's removal. */
  on(event: PageRegionsEvent, listener: () => void): Removal {
    return this.listeners.on(event, listener);
  }

  /** The editor that toolbar and menu commands act on. */
  get editingEditor(): Editor<PageLayout> {
    return this.active?.editor ?? this.bodyEditor;
  }

  get activePage(): number | null {
    return this.active?.page ?? null;
  }

  /** Meaningful after `sync()`: whether any box on the current pages shows something. */
  get hasVisibleContent(): boolean {
    for (const box of this.views.values()) if (this.storyHtml(box.storyKey) !== '') return true;
    return false;
  }

  setBaseGeometry(geometry: PageGeometry): void {
    this.baseGeometry = { ...geometry };
  }

  sync(): void {
    const box = this.active;
    const story = box ? this.state.stories[box.storyKey] : undefined;
    if (!box || !story) return;
    const html = box.content.innerHTML;
    story.html = isBlankHtml(html) ? '' : html;
  }

  snapshot(): RegionsSnapshot {
    this.sync();
    return this.state.snapshot();
  }

  load(snapshot: RegionsSnapshot | null): void {
    this.active = null;
    this.bodySelection = null;
    for (const box of this.views.values()) this.removeBox(box);
    this.views.clear();
    this.drawnFor = null;
    this.state = new RegionsModel(snapshot);
    this.controls.strip.hidden = true;
    this.render();
  }

  sectionForPage(page: number): PageSection {
    return sectionForPage(this.state, sectionBreakPages(this.bodyEditor.paginator), page);
  }

  describe(page: number, kind: RegionKind): PageStory {
    return describePage(this.state, sectionBreakPages(this.bodyEditor.paginator), page, kind);
  }

  rememberBodySelection(): void {
    this.bodyEditor.selection.remember();
    const sel = captureSelection(this.bodyEditor.flow);
    if (sel) this.bodySelection = sel;
  }

  render(): void {
    const body = this.bodyEditor;
    const pager = body.paginator;
    const geometry = pager.geometry;
    if (!geometry || body.plainText) return;
    this.sync();
    const breaks = sectionBreakPages(pager);
    // The sheets give the stack its height in its style; reading it there forces no layout.
    const stackHeight = parseFloat(pager.stack.style.height) || pager.stack.offsetHeight;
    // A layout that moved nothing the boxes follow costs no walk over the pages.
    const drawing = JSON.stringify([
      pager.pages,
      pager.columns,
      geometry,
      this.baseGeometry,
      stackHeight,
      breaks,
      this.state,
      this.active?.key ?? null,
      body.zoom,
    ]);
    if (drawing === this.drawnFor) return;
    const seen = new Set<string>();
    for (let page = 0; page < pager.pages; page++) {
      const places = regionPlaces(pager, geometry, this.baseGeometry, page, stackHeight);
      for (const kind of KINDS) {
        const story = describePage(this.state, breaks, page, kind);
        const key = `${page}:${kind}:${story.storyKey}`;
        seen.add(key);
        const box = this.views.get(key) ?? this.createBox(key, page, kind, story);
        this.showStory(box, story);
        this.place(box, places[kind]);
      }
    }
    const stale = [...this.views.values()].filter((box) => !seen.has(box.key));
    // Leaving draws again, and that drawing removes the box once it is no longer the edited one.
    if (this.active && stale.includes(this.active)) {
      this.leave(false);
      return;
    }
    for (const box of stale) {
      this.removeBox(box);
      this.views.delete(box.key);
    }
    // The geometry a widening applies draws again: that nested drawing is not complete until it may widen too.
    this.drawnFor = this.widening ? null : drawing;
    this.widen(geometry);
  }

  activate(box: RegionBox): void {
    if (this.active === box) return;
    this.sync();
    this.rememberBodySelection();
    this.bodyEditor.history.seal();
    this.active?.container.classList.remove('editing');
    box.container.classList.add('editing');
    this.active = box;
    this.editedPages.set(box.storyKey, box.page);
    box.editor ??= this.createEditor(box);
    const { strip, label, scope } = this.controls;
    label.textContent = `Editing ${box.kind}`;
    scope.textContent = box.hint;
    strip.hidden = false;
    this.listeners.emit('selection');
  }

  edit(kind: RegionKind, page = 0): RegionBox | undefined {
    // A plain-text document has no headers or footers: its boxes stand hidden until the mode comes back.
    if (this.bodyEditor.plainText) return undefined;
    this.rememberBodySelection();
    this.render();
    const target = Math.max(0, Math.min(page, this.bodyEditor.paginator.pages - 1));
    let found: RegionBox | undefined;
    for (const box of this.views.values()) if (box.kind === kind && box.page === target) found = box;
    if (!found) return undefined;
    found.content.focus({ preventScroll: true });
    this.activate(found);
    found.editor?.focus();
    return found;
  }

  leave(returnFocus: boolean): void {
    const box = this.active;
    if (!box) return;
    this.sync();
    this.bodyEditor.history.seal();
    box.container.classList.remove('editing');
    this.active = null;
    this.controls.strip.hidden = true;
    this.render();
    if (returnFocus) {
      this.bodyEditor.focus();
      this.listeners.emit('return');
    }
    this.listeners.emit('selection');
  }

  /** Fills `container` with one printed page per page, each with its header and footer, on `paper` when given. */
  printPages(container: HTMLElement, paper?: PaperPx): void {
    const pager = this.bodyEditor.paginator;
    // Every page is printed, also those still waiting to be placed.
    pager.flush();
    const breaks = sectionBreakPages(pager);
    this.sync();
    printPages(container, pager, (page, kind) => this.storyHtml(describePage(this.state, breaks, page, kind).storyKey), paper);
  }

  private storyHtml(key: string): string {
    return this.state.stories[key]?.html ?? '';
  }

  /** One history for body and boxes: every entry carries the regions and the box being edited. */
  private shareHistory(): void {
    this.bodyEditor.history.addPart({
      capture: (state: HistoryState): HistoryState => {
        if (state.sel) this.bodySelection = state.sel;
        else state.sel = this.bodySelection;
        const regions = this.snapshot();
        const box = this.active;
        const regionSelection: RegionSelection | null = box
          ? { key: box.storyKey, page: box.page, kind: box.kind, sel: captureSelection(box.content) ?? START_CARET }
          : null;
        return { ...state, regions, regionsKey: JSON.stringify(regions), regionSelection };
      },
      apply: (entry: HistoryEntry, applyBody: () => void): void => {
        const before = this.snapshot();
        // A step of the body alone leaves the boxes standing: building them again costs one per page.
        if (this.active || entry.regionsKey !== JSON.stringify(before)) {
          this.load((entry.regions as RegionsSnapshot | undefined) ?? null);
        } else {
          this.bodySelection = null;
        }
        applyBody();
        this.returnToChangedStory(before, entry.regionSelection ?? null);
      },
    });
  }

  /**
   * After an undo, redo or jump: the box of the header or footer that the step
   * changed takes the focus, with the caret the entry kept for it; a step that
   * changed only the body leaves the focus in the body, where `apply` put it.
   */
  private returnToChangedStory(before: RegionsSnapshot, saved: RegionSelection | null): void {
    const changed = Object.keys(this.state.stories).filter(
      (key) => (before.stories[key]?.html ?? '') !== this.state.stories[key]!.html,
    );
    if (saved && changed.includes(saved.key) && (saved.kind === 'header' || saved.kind === 'footer')) {
      const box = this.edit(saved.kind, saved.page);
      if (box && box.storyKey === saved.key) {
        restoreSelection(box.content, saved.sel);
        return;
      }
    }
    const key = changed[0];
    if (key === undefined) return;
    // The page the story was last edited on, else the first page that shows it.
    const boxes = [...this.views.values()].filter((box) => box.storyKey === key);
    const shown = boxes.find((box) => box.page === this.editedPages.get(key)) ?? boxes[0];
    const box = shown && this.edit(shown.kind, shown.page);
    box?.editor?.selection.caretTo(box.content.lastElementChild, true);
  }

  private createBox(key: string, page: number, kind: RegionKind, story: PageStory): RegionBox {
    const container = document.createElement('section');
    container.className = `page-region ${kind}-region`;
    container.dataset.kind = kind;
    const content = document.createElement('div');
    content.className = 'page-region-content';
    content.contentEditable = 'true';
    content.dataset.placeholder = KIND_NAMES[kind];
    content.setAttribute('role', 'textbox');
    content.setAttribute('aria-multiline', 'true');
    content.setAttribute('aria-label', `${KIND_NAMES[kind]} on page ${page + 1}`);
    content.spellcheck = true;
    container.append(content);
    const box: RegionBox = {
      key,
      container,
      content,
      page,
      kind,
      section: story.section,
      variant: story.variant,
      storyKey: story.storyKey,
      hint: '',
      editor: null,
      shown: '',
      placed: '',
      measured: null,
    };
    container.addEventListener('pointerdown', () => this.rememberBodySelection());
    content.addEventListener('focus', () => this.activate(box));
    content.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      this.leave(true);
    });
    this.layer.append(container);
    this.views.set(key, box);
    return box;
  }

  private createEditor(box: RegionBox): Editor<PageLayout> {
    const pager = this.bodyEditor.paginator;
    const overlay = document.createElement('div');
    const handle = document.createElement('i');
    handle.className = 'handle';
    overlay.append(handle);
    const layout: PageLayout = {
      get geometry() {
        return pager.geometry;
      },
      stack: pager.stack,
      update: () => {
        this.sync();
        this.render();
      },
      flowYAtPoint: () => box.page * pager.pitch,
    };
    const editor = new Editor<PageLayout>({
      flow: box.content,
      overlay,
      paginator: layout,
      history: this.bodyEditor.history,
      auxiliary: true,
      typing: this.bodyEditor.typing,
      selectionScope: { key: box.storyKey, kind: box.kind, page: box.page },
    });
    editor.zoom = this.bodyEditor.zoom;
    editor.onRefusal(this.onRefusal);
    editor.countElsewhere((added) => this.besideStory(box, added));
    editor.on('selection', () => this.listeners.emit('selection'));
    editor.on('change', () => {
      this.sync();
      this.render();
      this.onChange();
    });
    return editor;
  }

  private removeBox(box: RegionBox): void {
    box.editor?.dispose();
    box.editor = null;
    box.container.remove();
  }

  private showStory(box: RegionBox, story: PageStory): void {
    box.section = story.section;
    box.variant = story.variant;
    if (box.hint !== story.hint) {
      box.hint = story.hint;
      box.content.setAttribute('aria-description', story.hint);
    }
    if (box.editor) box.editor.zoom = this.bodyEditor.zoom;
    const html = this.storyHtml(box.storyKey);
    const shown = html === '' ? EMPTY_PARAGRAPH : html;
    if (box === this.active || box.shown === shown) return;
    if (box.content.innerHTML !== shown) box.content.innerHTML = shown;
    box.shown = shown;
    box.content.dataset.empty = String(html === '');
  }

  private place(box: RegionBox, place: RegionPlace): void {
    const key = placeKey(place);
    if (box.placed === key) return;
    box.placed = key;
    const style = box.container.style;
    style.left = px(place.left);
    style.width = px(place.width);
    style.top = px(place.top);
    style.bottom = px(place.bottom);
    style.maxHeight = px(place.maxHeight);
  }

  /** The content's full height; boxes not edited keep theirs while their text and width stay. */
  private contentHeight(box: RegionBox): number {
    if (box === this.active) return box.content.scrollHeight;
    const key = `${box.shown}|${box.container.style.width}`;
    if (box.measured?.key !== key) box.measured = { key, height: box.content.scrollHeight };
    return box.measured.height;
  }

  private widen(geometry: PageGeometry): void {
    const base = this.baseGeometry;
    if (!base || this.widening) return;
    const heights: Record<RegionKind, number> = { header: 0, footer: 0 };
    for (const box of this.views.values()) heights[box.kind] = Math.max(heights[box.kind], this.contentHeight(box));
    const next = widenedGeometry(base, geometry, heights);
    if (!next) return;
    this.widening = true;
    try {
      this.bodyEditor.setGeometry(next);
    } finally {
      this.widening = false;
    }
  }
}
