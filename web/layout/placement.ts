// Placing units on their pages: each is measured where it lies without a rule
// of its own, the core says where it must start, and a margin-top rule moves
// it there. A pass runs until its caller's stop condition holds, or until a
// unit after the last change lands where it was before.

import { corePageTarget } from '../core/core';
import type { LayoutUnit } from './flow_changes';
import { topInFlow } from './flow_top';
import { moveInOneStep } from './margin_shortcut';
import type { MarginRules } from './margin_rules';
import type { PageGeometry } from '../document/page_setup';
import { samePlacement, type Pass, type Placement } from './pass_plan';

/** Gap between neighbouring pages in CSS pixels; the core uses the same. */
export const PAGE_GAP = 24;

// Old margin rules taken off together when placing reaches them.
const CLEAR_AHEAD = 16;

/** What placing needs of the paginator. */
export interface PlacementHost {
  readonly flow: HTMLElement;
  readonly stack: HTMLElement;
  /** Pages side by side; the one-write shortcut holds for a single column only. */
  readonly columns: number;
}

export class Placer {
  private readonly host: PlacementHost;
  private readonly rules: MarginRules;

  constructor(host: PlacementHost, rules: MarginRules) {
    this.host = host;
    this.rules = rules;
  }

  /** Places units from `pass.next` on until `stop` says so after a unit, or the pass ends. */
  run(pass: Pass, geometry: PageGeometry, stop: (placed: Placement, left: number) => boolean): void {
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
        pass.breakIn = pass.records[pass.next - 1]?.breakAfter ?? -1;
      }
      if (k > first && stop(placed, pass.units.length - pass.next)) return;
    }
  }

  private place(pass: Pass, k: number, pitch: number, contentHeight: number, zoom: number): Placement {
    const { el, selector } = pass.units[k]!;
    const flow = this.host.flow;
    const rules = this.rules;
    // The unit is measured where it lies without a rule of its own. Taking
    // the old rules off one at a time would lay the flow out again for each.
    if (rules.needsLift(el, selector)) this.clearAhead(pass, k);
    let top = topInFlow(flow, el);
    const height = el.offsetHeight;
    const target = corePageTarget(top, height, pitch, contentHeight, pass.breakIn);
    let margin: number | null = null;
    if (target >= 0 && target > top) {
      const style = getComputedStyle(el);
      rules.learnOwnMargin(el, selector, style);
      let m = Number.parseFloat(style.marginTop);
      if (!Number.isFinite(m)) m = 0;
      const settled =
        this.host.columns === 1 ? moveInOneStep(flow, rules, el, style, selector, m, top, target, zoom) : null;
      if (settled !== null) {
        top = target;
        margin = settled;
      } else {
        rules.write([[selector, m]]);
        // The unit's own margin leaves it at `top`, so the first correction needs no new reading.
        let at = top;
        for (let step = 0; step < 3 && Math.abs(at - target) > 0.5; step++) {
          m += target - at;
          rules.write([[selector, m]]);
          at = topInFlow(flow, el);
        }
        top = at;
        margin = m;
      }
    } else {
      rules.learnOwnMargin(el, selector);
    }
    const breakAfter = el.matches('hr.page-break') ? Math.floor(top / pitch) : -1;
    return { el, selector, top, height, margin, breakAfter };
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
      if (this.rules.needsLift(unit.el, unit.selector)) lifted.push(unit);
    }
    this.rules.lift(lifted);
    if (pass.clearedTo <= k || pass.clearedFrom >= pass.clearedTo) pass.clearedFrom = k;
    pass.clearedTo = j;
  }

  /** Puts back the rules of units whose last placement holds after all. */
  private restoreCleared(pass: Pass, from: number, to: number): void {
    const end = Math.min(to, pass.clearedTo);
    const restored: [string, number][] = [];
    for (let j = Math.max(from, pass.clearedFrom); j < end; j++) {
      const record = pass.records[j];
      if (!record || record.margin === null || this.rules.margin(record.selector) === record.margin) continue;
      restored.push([record.selector, record.margin]);
    }
    this.rules.write(restored);
  }

  /** The scale of the page stack on screen. */
  private zoom(): number {
    const stack = this.host.stack;
    const width = stack.offsetWidth;
    const box = stack.getBoundingClientRect().width;
    return width > 0 && box > 0 ? box / width : 1;
  }
}
