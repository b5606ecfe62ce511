// The page sheets drawn behind the flow and their arrangement on screen. In
// one column the flow runs down the sheets as it is; with pages side by side,
// every unit is moved onto its page's place by a translate rule in the view
// sheet, written only when its place changed.

import { deleteRules, type MarginRules } from './margin_rules';
import type { LayoutUnit } from './flow_changes';
import { pageOfEach } from './page_runs';
import type { PageGeometry } from '../document/page_setup';
import { PAGE_GAP } from './placement';
import type { Placement } from './pass_plan';

/** What the sheets need of the paginator. */
export interface SheetViewHost {
  readonly geometry: PageGeometry | null;
  readonly pages: number;
  readonly sheets: HTMLElement;
  readonly stack: HTMLElement;
  readonly pitch: number;
  /** The units and, where known, their placements in the last pass. */
  placedUnits(): { units: readonly LayoutUnit[]; records: readonly (Placement | null)[] };
  topOf(el: HTMLElement): number;
  pageAt(y: number): number;
  pagePosition(index: number): { x: number; y: number };
}

interface ViewRule {
  rule: CSSStyleRule;
  x: number;
  dy: number;
}

export class SheetView {
  private readonly host: SheetViewHost;
  private readonly viewSheet: CSSStyleSheet;
  /** Rule writes restyle the whole page; the margin rules must know. */
  private readonly marginRules: MarginRules;
  private readonly viewRules = new Map<string, ViewRule>();
  private readonly sheetBoxes = new WeakMap<Element, string>();

  constructor(host: SheetViewHost, viewSheet: CSSStyleSheet, marginRules: MarginRules) {
    this.host = host;
    this.viewSheet = viewSheet;
    this.marginRules = marginRules;
  }

  /** One sheet per page. */
  matchPages(): void {
    const sheets = this.host.sheets;
    const pages = this.host.pages;
    while (sheets.children.length > pages) sheets.lastElementChild?.remove();
    while (sheets.children.length < pages) {
      const sheet = document.createElement('div');
      sheet.className = 'sheet';
      sheets.append(sheet);
    }
  }

  /** Places the sheets and, with several columns, the units on them; page positions must already use `columns`. */
  render(columns: number): void {
    const host = this.host;
    const geometry = host.geometry;
    if (!geometry) return;

    const positions = new Map<number, { x: number; y: number }>();
    const positionOf = (index: number): { x: number; y: number } => {
      let position = positions.get(index);
      if (!position) {
        position = host.pagePosition(index);
        positions.set(index, position);
      }
      return position;
    };

    let r = 0;
    for (const sheet of host.sheets.children) {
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

    const stack = host.stack;
    stack.style.width = `${columns * (geometry.width + PAGE_GAP) - PAGE_GAP}px`;
    let height = positionOf(host.pages - 1).y + geometry.height;

    if (columns > 1) {
      const pitch = host.pitch;
      const { units, records } = host.placedUnits();
      const tops = units.map((unit, k) => records[k]?.top ?? host.topOf(unit.el));
      const pageOfUnit = pageOfEach(tops, (y) => host.pageAt(y));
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
      stack.setAttribute('data-columns', String(columns));
    } else {
      this.dropViewRules(() => true);
      stack.removeAttribute('data-columns');
    }
    stack.style.height = `${height}px`;
  }

  /** Drops every view rule. */
  clear(): void {
    for (let i = this.viewSheet.cssRules.length - 1; i >= 0; i--) this.viewSheet.deleteRule(i);
    this.viewRules.clear();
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
}
