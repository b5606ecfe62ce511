// Simulated pages over the one continuous document flow. Blocks that do not
// fit are pushed to the next page by margin-top rules in a style sheet of
// their own, so the document's HTML never carries pagination. The native core
// decides every placement; this class only measures, asks and writes rules.
//
// Repagination is incremental: units above the first change keep their
// places, and a pass stops as soon as a unit after the change lands exactly
// where it was before. The units on the pages in sight are placed at once;
// the rest follow in short slices between other work, which `flush` finishes
// on demand. The parts live in modules of their own: what changed
// (flow_changes), where a pass starts (pass_plan), placing (placement and its
// margin_shortcut), the rules (margin_rules), the sheets (sheet_view) and
// what stays in sight while slices move it (view_anchor).

import {
  coreLearnViewPositions,
  corePageAt,
  corePageCount,
  coreViewColumns,
  coreViewPageAt,
  coreViewX,
  coreViewY,
} from '../core/core';
import { FlowChanges, type LayoutUnit } from './flow_changes';
import { countFlowChildPlaces } from './flow_child_places';
import { topInFlow } from './flow_top';
import { MarginRules } from './margin_rules';
import { OneShotTimer } from './one_shot_timer';
import { Listeners, type Removal } from '../document/listeners';
import type { PageGeometry } from '../document/page_setup';
import { planPass, type Pass, type Placement } from './pass_plan';
import { NEVER_STOP, PAGE_GAP, Placer, type StopRule } from './placement';
import { SheetView } from './sheet_view';
import { ViewAnchor } from './view_anchor';
import { viewPageAt } from './view_page_answers';

export type { LayoutUnit } from './flow_changes';
export { PAGE_GAP } from './placement';

export type PageView = 'vertical' | 'horizontal' | 'grid';

export interface PaginatorElements {
  flow: HTMLElement;
  sheets: HTMLElement;
  stack: HTMLElement;
  styleEl: HTMLStyleElement;
  viewStyleEl: HTMLStyleElement;
  /** Documents with fewer units get their margin rules folded into the sheet as each pass ends. */
  foldBelowUnits?: number;
  /** Places every unit alone, measuring after each write, instead of in runs. */
  unitByUnit?: boolean;
  /** When a person last typed; without one, nobody types. */
  typing?: TypingClock;
}

/** How long typing has paused, on `performance.now()`'s clock. */
export interface TypingClock {
  /** The milliseconds until `pause` will have passed without a key; 0 or less once it has. */
  msUntilPause(pause: number): number;
}

const NOBODY_TYPES: TypingClock = { msUntilPause: () => -Infinity };

// A slice of background placement yields to the page after this long.
const SLICE_MS = 5;
// The same while the window shows pages not placed yet.
const SLICE_IN_SIGHT_MS = 50;
// A tail this short is placed at once rather than left for later slices.
const IMMEDIATE_TAIL = 200;
// Below this many units, folding the rule journal into the sheet after a pass costs little.
const FOLD_BELOW_UNITS = 1000;
// Placement out of sight waits until typing has paused this long: each slice's
// rules make the engine lay the flow out and paint it again, about 20 ms at
// 10,000 paragraphs, which on top of each key's own work left typing at 15
// keys a second further behind with every key.
const SLICES_AFTER_TYPING_MS = 300;
// Otherwise the journal is folded once the page has been idle this long.
const IDLE_FOLD_MS = 2000;
// More pages than any window shows: the page count of a document that fills the view.
const UNBOUNDED_PAGES = 2 ** 31;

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

/** Pauses a pass past `limit`, unless what is left is short enough to place at once. */
function pauseAt(limit: number): StopRule {
  return (placed, left) => placed.top >= limit && left > IMMEDIATE_TAIL;
}

function styleSheetOf(el: HTMLStyleElement): CSSStyleSheet {
  if (!el.sheet) throw new Error(`style element #${el.id} has no sheet`);
  return el.sheet;
}

/** "settled": placement left for later slices has finished and `pages` is final. */
export type PaginatorEvent = 'settled';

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
  private readonly listeners = new Listeners<PaginatorEvent>();

  private readonly marginRules: MarginRules;
  private readonly foldBelowUnits: number;
  private readonly changes: FlowChanges;
  private readonly placer: Placer;
  private readonly sheetView: SheetView;
  private readonly sliceTimer = new OneShotTimer(() => this.slice());
  private readonly typing: TypingClock;
  private readonly foldTimer = new OneShotTimer(() => {
    if (!this.pending) this.foldRules();
  });
  private pass: Pass | null = null;
  /** Brings in the blocks a load in parts has not yet put in the flow; null when none are awaited. */
  private restAwaited: (() => void) | null = null;
  /** What was in sight while idle slices place the pages the window shows, kept there as they move it. */
  private anchor: ViewAnchor | null = null;
  /** What the sheets were last drawn for in one column, where nothing else moves them; null when they must be drawn. */
  private drawnFor: string | null = null;
  /** The flow y past the pages in sight as last read; null once the window may have moved since. */
  private sight: number | null = null;

  constructor({ flow, sheets, stack, styleEl, viewStyleEl, foldBelowUnits, unitByUnit, typing }: PaginatorElements) {
    this.flow = flow;
    this.typing = typing ?? NOBODY_TYPES;
    this.sheets = sheets;
    this.stack = stack;
    this.sheet = styleSheetOf(styleEl);
    this.viewSheet = styleSheetOf(viewStyleEl);
    this.marginRules = new MarginRules({ styleEl, sheet: this.sheet });
    this.foldBelowUnits = foldBelowUnits ?? FOLD_BELOW_UNITS;
    this.changes = new FlowChanges(flow);
    countFlowChildPlaces(flow);
    this.placer = new Placer(this, this.marginRules, unitByUnit);
    this.sheetView = new SheetView(this, this.viewSheet, this.marginRules);
    // A slice waiting for a pause in typing trusts the last reading of the
    // window: once it moves, the slice looks again at once, as pages it
    // brings into sight without sheets are placed whoever types.
    const moved = (): void => {
      this.sight = null;
      if (!this.pending) return;
      this.sliceTimer.cancel();
      this.sliceTimer.schedule(0);
    };
    window.addEventListener('scroll', moved, { capture: true, passive: true });
    window.addEventListener('resize', moved);
  }

  /** Answers the listener's removal. */
  on(event: PaginatorEvent, listener: () => void): Removal {
    return this.listeners.on(event, listener);
  }

  get pitch(): number {
    return this.requireGeometry().height + PAGE_GAP;
  }

  get unstacked(): boolean {
    return this.changes.holdsUnstacked();
  }

  /** True while placement continues in later slices. */
  get pending(): boolean {
    return this.pass !== null && this.pass.next < this.pass.units.length;
  }

  /**
   * True when `pages` counts the whole document: placement has finished, or
   * the units still to place keep where an earlier pass put them. A load's
   * count stays short of the document until its last unit is placed.
   */
  get pagesKnown(): boolean {
    if (this.restAwaited) return false;
    const pass = this.pass;
    return !this.pending || (pass !== null && pass.records[pass.units.length - 1] != null);
  }

  setGeometry(geometry: PageGeometry): void {
    const previous = this.geometry;
    this.geometry = geometry;
    this.changes.collect();
    this.flow.style.left = `${geometry.left}px`;
    this.flow.style.top = `${geometry.top}px`;
    this.flow.style.width = `${geometry.contentWidth}px`;
    this.stack.style.width = `${geometry.width}px`;
    this.drawnFor = null;
    this.sight = null;
    // Placing the flow is not a change of the document.
    this.changes.discard();
    // Other page sizes move every unit; the next update places them all again,
    // from a plain column: taking the old rules off as placing reaches them
    // lays the whole flow out again at each of those writes.
    if (!previous || !sameGeometry(previous, geometry)) {
      this.forgetPlacements();
      this.foldTimer.cancel();
      this.marginRules.clear();
    }
  }

  /** Drops every rule and every remembered placement: the next update is a full pass. */
  invalidate(): void {
    this.forgetPlacements();
    this.foldTimer.cancel();
    this.marginRules.clear();
    this.sheetView.clear();
    this.drawnFor = null;
    this.sight = null;
  }

  units(): LayoutUnit[] {
    return [...this.changes.units()];
  }

  /** The units and, where known, their placements in the last pass. */
  placedUnits(): { units: readonly LayoutUnit[]; records: readonly (Placement | null)[] } {
    const pass = this.pass;
    return pass ? { units: pass.units, records: pass.records } : { units: this.changes.units(), records: [] };
  }

  topOf(el: HTMLElement): number {
    return topInFlow(this.flow, el);
  }

  update(): number {
    const geometry = this.requireGeometry();
    return this.placeChanges(geometry, () => pauseAt(this.visibleLimit(geometry)));
  }

  /**
   * Runs `change`, which puts blocks in above what is in sight, then places
   * every unit at once and scrolls what was in sight back to where it was in
   * the window: placed in later slices, it would first show moved.
   */
  insertAbove(change: () => void): void {
    const geometry = this.requireGeometry();
    const anchor = this.columns === 1 ? ViewAnchor.take(this.flow, this.changes.units()) : null;
    change();
    this.placeChanges(geometry, () => NEVER_STOP);
    anchor?.restore();
  }

  private placeChanges(geometry: PageGeometry, stop: () => StopRule): number {
    this.anchor = null;
    this.sliceTimer.cancel();
    this.foldTimer.cancel();
    this.changes.collect();
    const rule = stop();
    const pass = planPass(this.flow, this.changes, this.pass);
    this.pass = pass;
    this.placer.run(pass, geometry, rule);
    this.afterRun(pass);
    return this.pages;
  }

  /** Finishes placement left for later slices; anything that reads page state for a caller runs this first. */
  flush(): number {
    const awaited = this.restAwaited !== null;
    this.letIn();
    if (!this.geometry || !(awaited || this.pending)) return this.pages;
    this.sliceTimer.cancel();
    this.changes.collect();
    if (this.changes.any()) this.update();
    const pass = this.pass;
    if (pass && pass.next < pass.units.length) {
      this.sliceTimer.cancel();
      this.placer.run(pass, this.geometry, NEVER_STOP);
      this.finish(pass);
    }
    this.listeners.emit('settled');
    return this.pages;
  }

  /**
   * Keeps `bringIn`, which puts the rest of a load in parts into the flow,
   * until something reads page state, which calls it first. Placing goes on
   * meanwhile over the blocks already in the flow.
   */
  holdUntilAsked(bringIn: () => void): void {
    this.letIn();
    this.restAwaited = bringIn;
  }

  /** Brings in the rest of a load awaited, if any. */
  letIn(): void {
    const bringIn = this.restAwaited;
    this.restAwaited = null;
    bringIn?.();
  }

  renderSheets(): void {
    this.sheetView.matchPages();
    this.renderView();
  }

  setView(view: PageView, availableWidth: number): void {
    // A zoom comes this way too, before it scales the stack.
    this.sight = null;
    if (view === this.view && availableWidth === this.availableWidth) return;
    this.view = view;
    this.availableWidth = availableWidth;
    this.renderView();
  }

  renderView(): void {
    const geometry = this.geometry;
    if (!geometry) return;
    // A keystroke keeps the page count: in one column the sheets then stay where they are, whatever the units did.
    const drawing = `${this.pages} ${this.viewMode()} ${this.availableWidth} ${JSON.stringify(geometry)}`;
    if (drawing === this.drawnFor && this.sheets.children.length === this.pages) return;
    this.columns = coreViewColumns(this.pages, this.viewMode(), this.availableWidth, geometry.width);
    // Every sheet is placed: one call for all their positions, not two per page.
    coreLearnViewPositions(0, this.pages, this.columns, geometry.width, geometry.height);
    this.sheetView.render(this.columns);
    this.drawnFor = this.columns === 1 ? drawing : null;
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
    return viewPageAt(x, y, this.columns, geometry.width, geometry.height, this.pages);
  }

  flowYAtPoint(x: number, y: number): number {
    const geometry = this.requireGeometry();
    const i = this.pageAtPoint(x, y);
    return i * this.pitch + Math.max(0, y - this.pagePosition(i).y - geometry.top);
  }

  pageAt(y: number): number {
    return corePageAt(y, this.pitch, this.pages);
  }

  /**
   * Folds the margin rules written since the last fold into the "page-rules"
   * sheet, which then holds exactly the rules of the placed units. The page
   * does this by itself after a pass or when idle; until then the layout is
   * the same, only the sheet lags behind.
   */
  foldRules(): void {
    this.foldTimer.cancel();
    this.changes.collect();
    const pass = this.pass;
    if (!pass || this.pending || this.changes.any()) {
      // Some units are not placed yet: keep every rule that may still hold one in place.
      this.marginRules.fold();
      return;
    }
    const claimed = new Set<string>();
    for (const record of pass.records) if (record && record.margin !== null) claimed.add(record.selector);
    this.marginRules.fold(claimed);
  }

  private requireGeometry(): PageGeometry {
    if (!this.geometry) throw new Error('The paginator has no page geometry yet');
    return this.geometry;
  }

  /** The view as the core numbers it. */
  private viewMode(): number {
    return this.view === 'horizontal' ? 1 : this.view === 'grid' ? 2 : 0;
  }

  private forgetPlacements(): void {
    this.sliceTimer.cancel();
    this.pass = null;
  }

  /**
   * The flow y past the last page in sight, before which units are placed at
   * once. The page count and the stack's size are the last pass's, and a load
   * may bring many more pages than they show: the window alone says what is
   * in sight, over pages laid out as far as it reaches.
   */
  private visibleLimit(geometry: PageGeometry): number {
    this.sight = this.readSight(geometry);
    return this.sight;
  }

  private readSight(geometry: PageGeometry): number {
    const box = this.stack.getBoundingClientRect();
    const width = this.stack.offsetWidth;
    if (!width || !box.width) return Infinity;
    const zoom = box.width / width;
    const columns = coreViewColumns(UNBOUNDED_PAGES, this.viewMode(), this.availableWidth, geometry.width);
    // Below the last row of pages (the only one in the horizontal view) there is nothing to see.
    const rowsEnd = coreViewY(UNBOUNDED_PAGES - 1, columns, geometry.height) + geometry.height;
    const x = (window.innerWidth - box.left) / zoom;
    const y = Math.min((window.innerHeight - box.top) / zoom, rowsEnd);
    if (x < 0 || y < 0) return 0;
    const last = coreViewPageAt(x, y, columns, geometry.width, geometry.height, UNBOUNDED_PAGES);
    return (last + 1) * this.pitch;
  }

  /** The flow y past the pages in sight (`limit`) when they lie past the sheets drawn so far, else null. */
  private sheetsShortOf(limit: number): number | null {
    return Number.isFinite(limit) && limit > this.pages * this.pitch ? limit : null;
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
    if (pass.units.length < this.foldBelowUnits) {
      this.foldRules();
    } else {
      this.foldTimer.cancel();
      this.foldTimer.schedule(IDLE_FOLD_MS);
    }
  }

  private afterRun(pass: Pass): void {
    if (pass.next >= pass.units.length) {
      this.finish(pass);
      return;
    }
    // Until the rest is placed the count reflects what is known so far.
    this.pages = this.countPages(pass.records);
    this.renderSheets();
    this.sliceTimer.schedule(0);
  }

  /** One slice of background placement. */
  private slice(): void {
    const geometry = this.geometry;
    const pass = this.pass;
    if (!geometry || !pass || !this.pending) return;
    this.changes.collect();
    if (this.changes.any()) {
      this.update();
    } else {
      // A window moved past the pages drawn so far (a scroll, Ctrl+End) shows
      // a bare column until placing reaches it: longer slices get there
      // sooner, and what was in sight stays there as the units under it move.
      const typing = this.typing.msUntilPause(SLICES_AFTER_TYPING_MS);
      // While keys come, reading the window again would lay the flow out only to wait.
      const sight = typing > 0 && this.sight !== null ? this.sight : this.visibleLimit(geometry);
      const limit = this.sheetsShortOf(sight);
      if (limit === null && typing > 0) {
        this.sliceTimer.schedule(typing);
        return;
      }
      if (limit === null || this.columns !== 1) this.anchor = null;
      else if (!this.anchor?.holds()) this.anchor = ViewAnchor.take(this.flow, pass.units);
      const anchor = this.anchor;
      const deadline = performance.now() + (limit === null ? SLICE_MS : SLICE_IN_SIGHT_MS);
      this.placer.run(pass, geometry, limit === null ? NEVER_STOP : pauseAt(limit), deadline);
      if (pass.next < pass.units.length) {
        const last = pass.records[pass.next - 1];
        if (limit !== null && last && last.top >= limit) this.afterRun(pass);
        else this.sliceTimer.schedule(0);
        anchor?.restore();
        return;
      }
      this.finish(pass);
      anchor?.restore();
    }
    if (!this.pending) this.listeners.emit('settled');
  }
}
