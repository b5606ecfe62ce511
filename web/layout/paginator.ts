// Simulated pages over the one continuous document flow. Blocks that do not
// fit are pushed to the next page by margin-top rules in a style sheet of
// their own, so the document's HTML never carries pagination. The native core
// decides every placement; this class only measures, asks and writes rules.
//
// Repagination is incremental: units above the first change keep their
// places, and a pass stops as soon as a unit after the change lands exactly
// where it was before. The units on the pages in sight are placed at once;
// the rest follow in short slices between other work, which `flush` finishes
// on demand.

import {
  corePageAt,
  corePageCount,
  corePageTarget,
  coreViewColumns,
  coreViewPageAt,
  coreViewX,
  coreViewY,
} from './core';
import { MarginRules, deleteRules } from './margin_rules';
import type { PageGeometry } from './page_setup';
import { pageOfEach } from './page_runs';

/** Gap between neighbouring pages in CSS pixels; the core uses the same. */
export const PAGE_GAP = 24;

export type PageView = 'vertical' | 'horizontal' | 'grid';

export interface LayoutUnit {
  el: HTMLElement;
  selector: string;
}

export interface PaginatorElements {
  flow: HTMLElement;
  sheets: HTMLElement;
  stack: HTMLElement;
  styleEl: HTMLStyleElement;
  viewStyleEl: HTMLStyleElement;
  /** Documents with fewer units get their margin rules folded into the sheet as each pass ends. */
  foldBelowUnits?: number;
}

/** Where one unit ended up in the last pass that reached it. */
interface Placement {
  el: HTMLElement;
  selector: string;
  top: number;
  height: number;
  /** The value of its margin-top rule; null when it has none. */
  margin: number | null;
  /** The break page handed on to the next unit. */
  breakAfter: number;
}

interface Pass {
  units: readonly LayoutUnit[];
  /** Per unit: this pass's placement once `next` is past it, before that the last known one. */
  records: (Placement | null)[];
  next: number;
  breakIn: number;
  /** The last unit that changed; nothing after it may be skipped before it is placed. */
  dirtyMax: number;
  /** Records from here on were never checked against the present layout. */
  unverifiedFrom: number;
  /** Units in [clearedFrom, clearedTo) have had their old margin rules taken off together. */
  clearedFrom: number;
  clearedTo: number;
}

interface ViewRule {
  rule: CSSStyleRule;
  x: number;
  dy: number;
}

// A slice of background placement yields to the page after this long.
const SLICE_MS = 5;
// A tail this short is placed at once rather than left for later slices.
const IMMEDIATE_TAIL = 200;
// Old margin rules taken off together when placing reaches them.
const CLEAR_AHEAD = 16;
// Below this many units, folding the rule journal into the sheet after a pass costs little.
const FOLD_BELOW_UNITS = 1000;
// Otherwise the journal is folded once the page has been idle this long.
const IDLE_FOLD_MS = 2000;
// Attributes of the flow itself that do not touch its layout.
const INERT_FLOW_ATTRIBUTES = new Set(['contenteditable', 'spellcheck']);

const PLAIN_DISPLAYS = new Set(['block', 'list-item', 'table', 'flow-root', 'flex', 'grid']);

/** A block in normal flow whose margins meet its neighbours' the ordinary way. */
function plainBlock(style: CSSStyleDeclaration): boolean {
  return (
    PLAIN_DISPLAYS.has(style.display) &&
    style.getPropertyValue('float') === 'none' &&
    style.clear === 'none' &&
    (style.position === 'static' || style.position === 'relative')
  );
}

function isList(el: Element): boolean {
  return el.localName === 'ul' || el.localName === 'ol';
}

function samePlacement(a: Placement, b: Placement): boolean {
  return (
    a.el === b.el &&
    a.selector === b.selector &&
    a.top === b.top &&
    a.height === b.height &&
    a.margin === b.margin &&
    a.breakAfter === b.breakAfter
  );
}

function sameGeometry(a: PageGeometry, b: PageGeometry): boolean {
  return (
    a.width === b.width &&
    a.height === b.height &&
    a.top === b.top &&
    a.bottom === b.bottom &&
    a.left === b.left &&
    a.right === b.right &&
    a.contentWidth === b.contentWidth &&
    a.contentHeight === b.contentHeight
  );
}

function styleSheetOf(el: HTMLStyleElement): CSSStyleSheet {
  if (!el.sheet) throw new Error(`style element #${el.id} has no sheet`);
  return el.sheet;
}

export class Paginator {
  readonly flow: HTMLElement;
  readonly sheets: HTMLElement;
  readonly stack: HTMLElement;
  readonly sheet: CSSStyleSheet;
  readonly viewSheet: CSSStyleSheet;
  geometry: PageGeometry | null = null;
  pages = 1;
  view: PageView = 'vertical';
  availableWidth = 0;
  columns = 1;
  /** Called when placement left for later slices has finished and `pages` is final. */
  onSettled: (() => void) | null = null;

  private readonly marginRules: MarginRules;
  private readonly foldBelowUnits: number;
  private foldTimer: number | null = null;
  private readonly viewRules = new Map<string, ViewRule>();
  private readonly sheetBoxes = new WeakMap<Element, string>();
  private readonly observer: MutationObserver;
  private readonly changedUnits = new Set<Element>();
  private readonly changedLists = new Set<Element>();
  private flowChanged = false;
  private unitCache: LayoutUnit[] | null = null;
  private pass: Pass | null = null;
  private timer: number | null = null;

  constructor({ flow, sheets, stack, styleEl, viewStyleEl, foldBelowUnits }: PaginatorElements) {
    this.flow = flow;
    this.sheets = sheets;
    this.stack = stack;
    this.sheet = styleSheetOf(styleEl);
    this.viewSheet = styleSheetOf(viewStyleEl);
    this.marginRules = new MarginRules({ styleEl, sheet: this.sheet });
    this.foldBelowUnits = foldBelowUnits ?? FOLD_BELOW_UNITS;
    this.observer = new MutationObserver((records) => this.note(records));
    this.observer.observe(flow, { childList: true, subtree: true, characterData: true, attributes: true });
  }

  get pitch(): number {
    return this.requireGeometry().height + PAGE_GAP;
  }

  /** True while placement continues in later slices. */
  get pending(): boolean {
    return this.pass !== null && this.pass.next < this.pass.units.length;
  }

  setGeometry(geometry: PageGeometry): void {
    const previous = this.geometry;
    this.geometry = geometry;
    this.note(this.observer.takeRecords());
    this.flow.style.left = `${geometry.left}px`;
    this.flow.style.top = `${geometry.top}px`;
    this.flow.style.width = `${geometry.contentWidth}px`;
    this.stack.style.width = `${geometry.width}px`;
    // Placing the flow is not a change of the document.
    this.observer.takeRecords();
    // Other page sizes move every unit; the next update places them all again.
    if (!previous || !sameGeometry(previous, geometry)) {
      this.forgetPlacements();
      this.marginRules.forgetOwnMargins();
    }
  }

  /** Drops every rule and every remembered placement: the next update is a full pass. */
  invalidate(): void {
    this.forgetPlacements();
    this.cancelFold();
    this.marginRules.clear();
    for (let i = this.viewSheet.cssRules.length - 1; i >= 0; i--) this.viewSheet.deleteRule(i);
    this.viewRules.clear();
  }

  units(): LayoutUnit[] {
    return [...this.currentUnits()];
  }

  /** The units, built again only after the flow or one of its lists gained or lost children. */
  private currentUnits(): readonly LayoutUnit[] {
    this.note(this.observer.takeRecords());
    if (this.unitCache) return this.unitCache;
    const root = `#${CSS.escape(this.flow.id || 'flow')}`;
    const units: LayoutUnit[] = [];
    let i = 0;
    for (const child of this.flow.children) {
      i += 1;
      const selector = `${root} > ${CSS.escape(child.localName)}:nth-child(${i})`;
      if (isList(child)) {
        let j = 0;
        for (const item of child.children) {
          j += 1;
          if (item instanceof HTMLElement) {
            units.push({ el: item, selector: `${selector} > ${CSS.escape(item.localName)}:nth-child(${j})` });
          }
        }
      } else if (child instanceof HTMLElement) {
        units.push({ el: child, selector });
      }
    }
    this.unitCache = units;
    return units;
  }

  topOf(el: HTMLElement): number {
    let y = 0;
    let e: Element | null = el;
    while (e instanceof HTMLElement && e !== this.flow) {
      y += e.offsetTop;
      e = e.offsetParent;
    }
    if (e === this.flow) return y;
    // The flow is not an offset parent (not positioned): measure both from the same origin.
    let flowY = 0;
    for (let f: Element | null = this.flow; f instanceof HTMLElement; f = f.offsetParent) flowY += f.offsetTop;
    return y - flowY;
  }

  update(): number {
    const geometry = this.requireGeometry();
    this.cancelSlice();
    this.cancelFold();
    this.note(this.observer.takeRecords());
    const limit = this.visibleLimit();
    const pass = this.beginPass();
    this.pass = pass;
    this.run(pass, geometry, (placed, left) => placed.top >= limit && left > IMMEDIATE_TAIL);
    this.afterRun(pass);
    return this.pages;
  }

  /** Finishes placement left for later slices; anything that reads page state for a caller runs this first. */
  flush(): number {
    if (!this.pending || !this.geometry) return this.pages;
    this.cancelSlice();
    this.note(this.observer.takeRecords());
    if (this.hasChanges()) this.update();
    const pass = this.pass;
    if (pass && pass.next < pass.units.length) {
      this.cancelSlice();
      this.run(pass, this.geometry, () => false);
      this.finish(pass);
    }
    this.onSettled?.();
    return this.pages;
  }

  renderSheets(): void {
    const sheets = this.sheets;
    while (sheets.children.length > this.pages) sheets.lastElementChild?.remove();
    while (sheets.children.length < this.pages) {
      const sheet = document.createElement('div');
      sheet.className = 'sheet';
      sheets.append(sheet);
    }
    this.renderView();
  }

  setView(view: PageView, availableWidth: number): void {
    if (view === this.view && availableWidth === this.availableWidth) return;
    this.view = view;
    this.availableWidth = availableWidth;
    this.renderView();
  }

  renderView(): void {
    const geometry = this.geometry;
    if (!geometry) return;
    const mode = this.view === 'horizontal' ? 1 : this.view === 'grid' ? 2 : 0;
    this.columns = coreViewColumns(this.pages, mode, this.availableWidth, geometry.width);

    const positions = new Map<number, { x: number; y: number }>();
    const positionOf = (index: number): { x: number; y: number } => {
      let position = positions.get(index);
      if (!position) {
        position = this.pagePosition(index);
        positions.set(index, position);
      }
      return position;
    };

    let r = 0;
    for (const sheet of this.sheets.children) {
      if (!(sheet instanceof HTMLElement)) continue;
      const { x, y } = positionOf(r);
      const box = `${x},${y},${geometry.width},${geometry.height}`;
      if (this.sheetBoxes.get(sheet) !== box) {
        this.sheetBoxes.set(sheet, box);
        sheet.style.left = `${x}px`;
        sheet.style.top = `${y}px`;
        sheet.style.width = `${geometry.width}px`;
        sheet.style.height = `${geometry.height}px`;
      }
      r += 1;
    }

    this.stack.style.width = `${this.columns * (geometry.width + PAGE_GAP) - PAGE_GAP}px`;
    let height = positionOf(this.pages - 1).y + geometry.height;

    if (this.columns > 1) {
      const pitch = this.pitch;
      const units = this.pass?.units ?? this.currentUnits();
      const records = this.pass?.records ?? [];
      const tops = units.map((unit, k) => records[k]?.top ?? this.topOf(unit.el));
      const pageOfUnit = pageOfEach(tops, (y) => this.pageAt(y));
      const claimed = new Set<string>();
      units.forEach((unit, k) => {
        const s = tops[k]!;
        const a = pageOfUnit[k]!;
        const { x, y } = positionOf(a);
        const dy = y - a * pitch;
        this.setViewRule(unit.selector, x, dy);
        claimed.add(unit.selector);
        const unitHeight = records[k]?.height ?? unit.el.offsetHeight;
        height = Math.max(height, geometry.top + s + dy + unitHeight + geometry.bottom);
      });
      this.dropViewRules((selector) => !claimed.has(selector));
      this.stack.setAttribute('data-columns', String(this.columns));
    } else {
      this.dropViewRules(() => true);
      this.stack.removeAttribute('data-columns');
    }
    this.stack.style.height = `${height}px`;
  }

  pagePosition(index: number): { x: number; y: number } {
    const geometry = this.requireGeometry();
    return {
      x: coreViewX(index, this.columns, geometry.width),
      y: coreViewY(index, this.columns, geometry.height),
    };
  }

  pageAtPoint(x: number, y: number): number {
    const geometry = this.requireGeometry();
    return coreViewPageAt(x, y, this.columns, geometry.width, geometry.height, this.pages);
  }

  flowYAtPoint(x: number, y: number): number {
    const geometry = this.requireGeometry();
    const i = this.pageAtPoint(x, y);
    return i * this.pitch + Math.max(0, y - this.pagePosition(i).y - geometry.top);
  }

  pageAt(y: number): number {
    return corePageAt(y, this.pitch, this.pages);
  }

  private requireGeometry(): PageGeometry {
    if (!this.geometry) throw new Error('The paginator has no page geometry yet');
    return this.geometry;
  }

  private forgetPlacements(): void {
    this.cancelSlice();
    this.pass = null;
  }

  // ---- what changed since the last pass -------------------------------------

  private note(records: MutationRecord[]): void {
    for (const record of records) {
      const target = record.target;
      if (
        record.type === 'childList' &&
        (target === this.flow || (target.parentNode === this.flow && target instanceof Element && isList(target)))
      ) {
        this.unitCache = null;
      }
      if (record.target === this.flow) {
        if (record.type === 'attributes' && !INERT_FLOW_ATTRIBUTES.has(record.attributeName ?? '')) {
          this.flowChanged = true;
        }
        // Children added to or removed from the flow show when units are matched up.
        continue;
      }
      let item: Element | null = null;
      let top: Element | null =
        record.target instanceof Element ? record.target : record.target.parentElement;
      while (top && top.parentElement !== this.flow) {
        item = top;
        top = top.parentElement;
      }
      if (!top) continue;
      if (isList(top)) {
        if (item) this.changedUnits.add(item);
        else this.changedLists.add(top);
      } else {
        this.changedUnits.add(top);
      }
    }
  }

  private hasChanges(): boolean {
    return this.flowChanged || this.changedUnits.size > 0 || this.changedLists.size > 0;
  }

  private changed(el: HTMLElement): boolean {
    if (this.changedUnits.has(el)) return true;
    const parent = el.parentElement;
    return parent !== null && parent !== this.flow && this.changedLists.has(parent);
  }

  /** Matches the present units with the last known placements and finds where placing must start. */
  private beginPass(): Pass {
    const units = this.currentUnits();
    const m = units.length;
    const old = this.flowChanged ? null : this.pass;
    const oldRecords = old?.records ?? [];
    const n = oldRecords.length;
    // Placements past an unfinished pass's front were never confirmed.
    const oldFront = old ? old.next : 0;

    let head = 0;
    while (head < n && head < m && oldRecords[head]?.el === units[head]!.el) head += 1;
    let tail = 0;
    while (tail < n - head && tail < m - head && oldRecords[n - 1 - tail]?.el === units[m - 1 - tail]!.el) tail += 1;

    const records: (Placement | null)[] = new Array<Placement | null>(m);
    for (let k = 0; k < m; k++) {
      if (k < head) records[k] = oldRecords[k] ?? null;
      else if (k >= m - tail) records[k] = oldRecords[k - m + n] ?? null;
      else records[k] = null;
    }
    const unverifiedFrom = Math.min(
      m,
      oldFront <= head ? oldFront : oldFront >= n - tail ? oldFront + m - n : head,
    );

    let first = unverifiedFrom;
    let dirtyMax = -1;
    for (let k = 0; k < unverifiedFrom; k++) {
      const unit = units[k]!;
      const record = records[k];
      const dirty =
        !record ||
        record.selector !== unit.selector ||
        this.changed(unit.el) ||
        this.topOf(unit.el) !== record.top ||
        unit.el.offsetHeight !== record.height;
      if (dirty) {
        if (first === unverifiedFrom) first = k;
        dirtyMax = k;
      }
    }

    this.changedUnits.clear();
    this.changedLists.clear();
    this.flowChanged = false;
    const before = first > 0 ? records[first - 1] : null;
    return {
      units,
      records,
      next: first,
      breakIn: before ? before.breakAfter : -1,
      dirtyMax,
      unverifiedFrom,
      clearedFrom: m,
      clearedTo: m,
    };
  }

  /** The flow y past the last page in sight, before which units are placed at once. */
  private visibleLimit(): number {
    const box = this.stack.getBoundingClientRect();
    const width = this.stack.offsetWidth;
    if (!width || !box.width) return Infinity;
    const zoom = box.width / width;
    const x = (Math.min(window.innerWidth, box.right) - box.left) / zoom;
    const y = (Math.min(window.innerHeight, box.bottom) - box.top) / zoom;
    if (x < 0 || y < 0) return 0;
    const last = this.pageAtPoint(x, y);
    if (last >= this.pages - 1) return Infinity;
    return (last + 1) * this.pitch;
  }

  // ---- placing ---------------------------------------------------------------

  private run(pass: Pass, geometry: PageGeometry, stop: (placed: Placement, left: number) => boolean): void {
    const pitch = geometry.height + PAGE_GAP;
    const contentHeight = geometry.contentHeight;
    // The unit after a change decides whether anything moved; a pass always
    // gets that far before it may pause, so an edit out of sight that moves
    // nothing finishes at once.
    const first = pass.next;
    const zoom = this.zoom();
    while (pass.next < pass.units.length) {
      const k = pass.next;
      const previous = pass.records[k];
      const placed = this.place(pass, k, pitch, contentHeight, zoom);
      pass.records[k] = placed;
      pass.breakIn = placed.breakAfter;
      pass.next = k + 1;
      if (k > pass.dirtyMax && k < pass.unverifiedFrom && previous && samePlacement(previous, placed)) {
        // Nothing after this unit changed and it landed where it was: the
        // checked placements that follow still hold.
        this.restoreCleared(pass, k + 1, pass.unverifiedFrom);
        pass.next = pass.unverifiedFrom;
        pass.breakIn = pass.records[pass.next - 1]!.breakAfter;
      }
      if (k > first && stop(placed, pass.units.length - pass.next)) return;
    }
  }

  private place(pass: Pass, k: number, pitch: number, contentHeight: number, zoom: number): Placement {
    const { el, selector } = pass.units[k]!;
    // The unit is measured where it lies without a rule of its own. Taking
    // the old rules off one at a time would lay the flow out again for each.
    if (this.marginRules.needsLift(el, selector)) this.clearAhead(pass, k);
    let top = this.topOf(el);
    const height = el.offsetHeight;
    const target = corePageTarget(top, height, pitch, contentHeight, pass.breakIn);
    let margin: number | null = null;
    if (target >= 0 && target > top) {
      const style = getComputedStyle(el);
      this.marginRules.learnOwnMargin(el, selector, style);
      let m = Number.parseFloat(style.marginTop);
      if (!Number.isFinite(m)) m = 0;
      const settled = this.moveInOneStep(el, style, selector, m, top, target, zoom);
      if (settled !== null) {
        top = target;
        margin = settled;
      } else {
        this.marginRules.write([[selector, m]]);
        // The unit's own margin leaves it at `top`, so the first correction needs no new reading.
        let at = top;
        for (let step = 0; step < 3 && Math.abs(at - target) > 0.5; step++) {
          m += target - at;
          this.marginRules.write([[selector, m]]);
          at = this.topOf(el);
        }
        top = at;
        margin = m;
      }
    } else {
      this.marginRules.learnOwnMargin(el, selector);
    }
    const breakAfter = el.matches('hr.page-break') ? Math.floor(top / pitch) : -1;
    return { el, selector, top, height, margin, breakAfter };
  }

  /**
   * Writes the margin that the correcting loop above would end on, in one
   * write instead of two or three, when the unit's top margin simply meets
   * the bottom margin of the block before it. Past that neighbour's margin
   * every pixel of margin moves the unit one pixel, so the loop ends on the
   * one margin (its own plus whole pixels) that lands the unit exactly on the
   * target, and a landing on the target proves the margin is that one.
   * Answers the margin, or null when the loop must run instead.
   */
  private moveInOneStep(
    el: HTMLElement,
    style: CSSStyleDeclaration,
    selector: string,
    own: number,
    top: number,
    target: number,
    zoom: number,
  ): number | null {
    const gap = this.columns === 1 ? this.marginGapAbove(el, style, own, zoom) : null;
    if (gap === null) return null;
    // The larger of the two meeting margins decides the space between the blocks.
    const partner = Math.max(gap, own);
    const first = own + target - top;
    // The loop's first margin must already lie past the neighbour's.
    if (first <= partner + 1) return null;
    // Where the first margin leaves the unit, from its position below the pixel.
    const exact = (el.getBoundingClientRect().top - this.flow.getBoundingClientRect().top) / zoom;
    const below = exact - Math.round(exact);
    let m = first + (target - Math.round(top + below + first - partner));
    for (let step = 0; step < 2; step++) {
      this.marginRules.write([[selector, m]]);
      const at = this.topOf(el);
      if (Math.abs(at - target) <= 0.5) return m;
      m += target - at;
    }
    return null;
  }

  /**
   * The space between the unit and the block before it when that space is
   * just their two margins meeting, else null (no block before it in its
   * parent, floats, positioned or empty neighbours, negative margins).
   */
  private marginGapAbove(el: HTMLElement, style: CSSStyleDeclaration, own: number, zoom: number): number | null {
    if (!plainBlock(style) || own < 0) return null;
    const prev = el.previousElementSibling;
    if (!(prev instanceof HTMLElement)) return null;
    const prevStyle = getComputedStyle(prev);
    if (!plainBlock(prevStyle)) return null;
    const below = Number.parseFloat(prevStyle.marginBottom);
    if (!(below >= 0)) return null;
    const a = prev.getBoundingClientRect();
    if (!(a.height > 0)) return null;
    const gap = (el.getBoundingClientRect().top - a.bottom) / zoom;
    // Anything else between them (margins of nested blocks pulled out, or
    // negative ones) shows as a gap that two margins cannot explain.
    if (Math.abs(gap - Math.max(own, below)) > 0.1) return null;
    return gap;
  }

  /**
   * Takes the old margin rules of the next few units from `k` on off in one
   * write. A few, not all: every rule written makes the next reading restyle
   * the flow, and placing may stop long before the end.
   */
  private clearAhead(pass: Pass, k: number): void {
    const units = pass.units;
    const lifted: LayoutUnit[] = [];
    let j = k;
    for (; j < units.length && lifted.length < CLEAR_AHEAD; j++) {
      const unit = units[j]!;
      if (this.marginRules.needsLift(unit.el, unit.selector)) lifted.push(unit);
    }
    this.marginRules.lift(lifted);
    if (pass.clearedTo <= k || pass.clearedFrom >= pass.clearedTo) pass.clearedFrom = k;
    pass.clearedTo = j;
  }

  /** Puts back the rules of units whose last placement holds after all. */
  private restoreCleared(pass: Pass, from: number, to: number): void {
    const end = Math.min(to, pass.clearedTo);
    const restored: [string, number][] = [];
    for (let j = Math.max(from, pass.clearedFrom); j < end; j++) {
      const record = pass.records[j];
      if (!record || record.margin === null || this.marginRules.margin(record.selector) === record.margin) continue;
      restored.push([record.selector, record.margin]);
    }
    this.marginRules.write(restored);
  }

  /** The scale of the page stack on screen. */
  private zoom(): number {
    const width = this.stack.offsetWidth;
    const box = this.stack.getBoundingClientRect().width;
    return width > 0 && box > 0 ? box / width : 1;
  }

  private setViewRule(selector: string, x: number, dy: number): void {
    const known = this.viewRules.get(selector);
    if (known) {
      if (known.x === x && known.dy === dy) return;
      this.marginRules.noteRestyle();
      known.rule.style.setProperty('translate', `${x}px ${dy}px`);
      known.x = x;
      known.dy = dy;
      return;
    }
    this.marginRules.noteRestyle();
    const index = this.viewSheet.insertRule(`${selector} { translate: ${x}px ${dy}px; }`, this.viewSheet.cssRules.length);
    this.viewRules.set(selector, { rule: this.viewSheet.cssRules[index] as CSSStyleRule, x, dy });
  }

  private dropViewRules(drop: (selector: string) => boolean): void {
    const doomed = new Set<CSSRule>();
    for (const [selector, known] of this.viewRules) {
      if (drop(selector)) {
        doomed.add(known.rule);
        this.viewRules.delete(selector);
      }
    }
    if (doomed.size > 0) this.marginRules.noteRestyle();
    deleteRules(this.viewSheet, doomed);
  }

  /**
   * Folds the margin rules written since the last fold into the "page-rules"
   * sheet, which then holds exactly the rules of the placed units. The page
   * does this by itself after a pass or when idle; until then the layout is
   * the same, only the sheet lags behind.
   */
  foldRules(): void {
    this.cancelFold();
    this.note(this.observer.takeRecords());
    const pass = this.pass;
    if (!pass || this.pending || this.hasChanges()) {
      // Some units are not placed yet: keep every rule that may still hold one in place.
      this.marginRules.fold();
      return;
    }
    const claimed = new Set<string>();
    for (const record of pass.records) if (record && record.margin !== null) claimed.add(record.selector);
    this.marginRules.fold(claimed);
  }

  private scheduleFold(): void {
    this.cancelFold();
    this.foldTimer = window.setTimeout(() => {
      this.foldTimer = null;
      if (this.pending) return;
      this.foldRules();
    }, IDLE_FOLD_MS);
  }

  private cancelFold(): void {
    if (this.foldTimer === null) return;
    window.clearTimeout(this.foldTimer);
    this.foldTimer = null;
  }

  private countPages(records: readonly (Placement | null)[]): number {
    let bottom = 0;
    for (const record of records) if (record) bottom = Math.max(bottom, record.top + record.height);
    const last = records.length > 0 ? records[records.length - 1] : null;
    return corePageCount(bottom, this.pitch, last ? last.breakAfter : -1);
  }

  private finish(pass: Pass): void {
    this.pages = this.countPages(pass.records);
    this.renderSheets();
    if (pass.units.length < this.foldBelowUnits) this.foldRules();
    else this.scheduleFold();
  }

  private afterRun(pass: Pass): void {
    if (pass.next >= pass.units.length) {
      this.finish(pass);
      return;
    }
    // Until the rest is placed the count reflects what is known so far.
    this.pages = this.countPages(pass.records);
    this.renderSheets();
    this.schedule();
  }

  // ---- slices ----------------------------------------------------------------

  private schedule(): void {
    if (this.timer !== null) return;
    this.timer = window.setTimeout(() => {
      this.timer = null;
      this.slice();
    }, 0);
  }

  private cancelSlice(): void {
    if (this.timer === null) return;
    window.clearTimeout(this.timer);
    this.timer = null;
  }

  private slice(): void {
    const geometry = this.geometry;
    if (!geometry || !this.pending) return;
    this.note(this.observer.takeRecords());
    if (this.hasChanges()) {
      this.update();
    } else {
      const pass = this.pass!;
      const deadline = performance.now() + SLICE_MS;
      this.run(pass, geometry, () => performance.now() >= deadline);
      if (pass.next < pass.units.length) {
        this.schedule();
        return;
      }
      this.finish(pass);
    }
    if (!this.pending) this.onSettled?.();
  }
}
