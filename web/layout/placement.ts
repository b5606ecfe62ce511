// Placing units on their pages: each is measured where it lies without a rule
// of its own, the core says where it must start, and a margin-top rule moves
// it there. A pass runs until its caller's stop condition holds, or until a
// unit after the last change lands where it was before.
//
// Every write of a rule makes the next reading lay the whole flow out again,
// so units are placed in runs: one layout measures all its units, the core
// decides the run in one call from how each move shifts the units after it,
// one write puts all the new rules in force and takes the old ones off, and
// one layout checks that every unit landed where it was decided. From the
// first unit that did not, the run is dropped and that unit is placed alone,
// measured after each write, as are units whose move only measuring can tell.
//
// A run is measured with the old rules still in force: where a rule's margin
// simply meets the one above it, arithmetic takes its move off every unit
// after it. Taking the rules off first would cost a layout of its own, and in
// WebKitGTK a lowered margin restyles most of the page. Where arithmetic
// cannot tell, the run's old rules are taken off before it is measured.
//
// Runs start short and double, as most passes end or pause early. A pass
// that nothing can end or pause before its last unit takes long runs at once,
// as each run's write costs a layout of the whole flow; not one run for all,
// as in WebKitGTK a write of several hundred rules costs more per rule than a
// smaller one. Once one of its runs falls short, it doubles again from there.

import { corePageTarget, corePageTargets, type RunUnit } from '../core/core';
import type { LayoutUnit } from './flow_changes';
import { ExactTops } from './exact_tops';
import { topInFlow } from './flow_top';
import { marginGapAbove, MeetingGaps, moveInOneStep } from './margin_shortcut';
import type { MarginRules } from './margin_rules';
import type { PageGeometry } from '../document/page_setup';
import { samePlacement, type Pass, type Placement } from './pass_plan';

/** Gap between neighbouring pages in CSS pixels; the core uses the same. */
export const PAGE_GAP = 24;

// Old margin rules taken off together when placing reaches them.
const CLEAR_AHEAD = 16;
// Units in the first run of a pass, and the most in one run; each run is twice the one before.
const FIRST_RUN = 32;
const LONGEST_RUN = 16_384;
// The most in one run of a slice between other work.
const LONGEST_SLICE_RUN = 512;
// Units in each run of a pass that must reach its last unit.
const RUN_TO_THE_END = 2048;

/** What placing needs of the paginator. */
export interface PlacementHost {
  readonly flow: HTMLElement;
  readonly stack: HTMLElement;
  /** Pages side by side; the one-write shortcut holds for a single column only. */
  readonly columns: number;
  /** True while the flow holds content that does not stack, whose layout may change where a unit lies. */
  readonly unstacked: boolean;
}

/** A run measured with the rules in force, and which of its tops were worked out past them. */
interface InPlace {
  measured: RunUnit[];
  shifted: boolean[];
}

const NOT_IN_PLACE: InPlace = { measured: [], shifted: [] };

/** Says after a placed unit whether the pass pauses there; `left` is the units still to place. */
export type StopRule = (placed: Placement, left: number) => boolean;

/** A pass that goes on to its last unit, unless a unit lands where it was. */
export const NEVER_STOP: StopRule = () => false;

/**
 * What a pass still owes after a unit before it may pause, or a run end. A
 * unit pushed onto a new page shifts every unit after it by most of a page;
 * when the next unit began a page by a rule, that rule usually comes off now
 * (it follows the pushed one), which takes the shift back. A unit whose rule
 * comes off shifts the rest back by most of a page, until the unit that now
 * begins the next page is pushed there. Written apart, the half that lowers
 * margins restyles most of the page in WebKitGTK: 130–220 ms at 10,000
 * paragraphs, against 13–20 ms for both halves in one write.
 */
type Owed = 'nothing' | 'a rule off' | 'a page start';

function owedAfter(owed: Owed, marginBefore: number | null, placed: Placement, nextHasRule: boolean): Owed {
  const starts = marginBefore === null && placed.margin !== null;
  const ruleOff = marginBefore !== null && placed.margin === null;
  if (ruleOff) return owed === 'a rule off' ? 'nothing' : 'a page start';
  if (starts && owed === 'a page start') return 'nothing';
  if (starts) return nextHasRule ? 'a rule off' : 'nothing';
  // The next unit kept its rule: nothing was owed after all.
  return owed === 'a rule off' ? 'nothing' : owed;
}

export class Placer {
  private readonly host: PlacementHost;
  private readonly rules: MarginRules;
  private readonly unitByUnit: boolean;
  private readonly gaps = new MeetingGaps();
  /** The pass whose runs have grown, and the length of its next run. */
  private grownFor: Pass | null = null;
  private runLength = FIRST_RUN;
  /** True once a run of that pass meant to reach its end stopped short of it. */
  private fellShort = false;
  /** The unit placed last. */
  private lastPlaced = -1;
  /** What the pass owes before it may pause, after the unit placed last. */
  private owed: Owed = 'nothing';

  /** With `unitByUnit`, every unit is placed alone and measured after each write. */
  constructor(host: PlacementHost, rules: MarginRules, unitByUnit = false) {
    this.host = host;
    this.rules = rules;
    this.unitByUnit = unitByUnit;
  }

  /**
   * Places units from `pass.next` on until `stop` says so after a unit, the
   * clock passes `until` (looked at between runs), or the pass ends.
   */
  run(pass: Pass, geometry: PageGeometry, stop: StopRule, until = Infinity): void {
    const pitch = geometry.height + PAGE_GAP;
    const contentHeight = geometry.contentHeight;
    // The unit after a change decides whether anything moved; a pass always
    // gets that far before it may pause, so an edit out of sight that moves
    // nothing finishes at once.
    const first = pass.next;
    this.owed = 'nothing';
    const zoom = this.zoom();
    // Boxes side by side are moved by the view's own rules, which measuring a run cannot see past.
    const runs = !this.unitByUnit && this.host.columns === 1;
    const fresh = this.grownFor !== pass;
    if (fresh) {
      this.grownFor = pass;
      this.runLength = FIRST_RUN;
      this.fellShort = false;
    }
    while (pass.next < pass.units.length) {
      const k = pass.next;
      // Most edits move nothing past the unit after the change, whose answers
      // the core has usually given before: a new pass places those two alone,
      // unless one carries a rule, which placing alone takes off to measure
      // and puts back, two writes at every key typed in a page's first block.
      const { el, selector } = pass.units[k]!;
      if (runs && !(fresh && k <= first + 1 && !this.rules.needsLift(el, selector))) {
        // Past the last remembered placement no unit can end the pass early.
        const toTheEnd = stop === NEVER_STOP && !Number.isFinite(until) && k >= pass.unverifiedFrom && !this.fellShort;
        const end = Math.min(pass.units.length, k + (toTheEnd ? RUN_TO_THE_END : this.runLength));
        this.runLength = Math.min(Number.isFinite(until) ? LONGEST_SLICE_RUN : LONGEST_RUN, this.runLength * 2);
        const ends = this.placeRun(pass, k, end, pitch, contentHeight, zoom, first, stop);
        if (ends === 'paused') return;
        if (toTheEnd && pass.next < end) this.fellShort = true;
        // A unit that only measuring can move, or that did not land where it was decided.
        if (ends === 'alone' && this.placeAlone(pass, pass.next, pitch, contentHeight, zoom, first, stop)) return;
      } else if (this.placeAlone(pass, k, pitch, contentHeight, zoom, first, stop)) {
        return;
      }
      if (this.lastPlaced > first && this.owed === 'nothing' && performance.now() >= until) return;
    }
  }

  /** Places unit `k` alone; true when the pass pauses after it. */
  private placeAlone(
    pass: Pass,
    k: number,
    pitch: number,
    contentHeight: number,
    zoom: number,
    first: number,
    stop: StopRule,
  ): boolean {
    const marginBefore = this.rules.margin(pass.units[k]!.selector);
    const placed = this.place(pass, k, pitch, contentHeight, zoom);
    const owed = owedAfter(this.owed, marginBefore, placed, this.nextHasRule(pass, k));
    return this.commit(pass, k, placed, first, stop, owed);
  }

  /** True when the unit after `k` has a rule in force now. */
  private nextHasRule(pass: Pass, k: number): boolean {
    const next = pass.units[k + 1];
    return next !== undefined && this.rules.margin(next.selector) !== null;
  }

  /** Records unit `k`'s placement and ends the pass early where it can; true when the pass pauses after it. */
  private commit(pass: Pass, k: number, placed: Placement, first: number, stop: StopRule, owed: Owed): boolean {
    const previous = pass.records[k];
    pass.records[k] = placed;
    pass.breakIn = placed.breakAfter;
    pass.next = k + 1;
    this.lastPlaced = k;
    this.owed = owed;
    if (this.holdsFrom(pass, k, previous, placed)) {
      // Nothing after this unit changed and it landed where it was: the
      // checked placements that follow still hold.
      this.restoreCleared(pass, k + 1, pass.unverifiedFrom);
      pass.next = pass.unverifiedFrom;
      pass.breakIn = pass.records[pass.next - 1]?.breakAfter ?? -1;
    }
    return k > first && owed === 'nothing' && stop(placed, pass.units.length - pass.next);
  }

  private holdsFrom(pass: Pass, k: number, previous: Placement | null | undefined, placed: Placement): boolean {
    return k > pass.dirtyMax && k < pass.unverifiedFrom && !!previous && samePlacement(previous, placed);
  }

  /**
   * Places units `k` up to `end` as one run, as far as the core decided them
   * and they landed where it decided, and leaves `pass.next` at the first unit
   * not placed. Answers whether the pass pauses, or that unit must be placed
   * alone, or runs go on.
   */
  private placeRun(
    pass: Pass,
    k: number,
    end: number,
    pitch: number,
    contentHeight: number,
    zoom: number,
    first: number,
    stop: StopRule,
  ): 'paused' | 'alone' | 'on' {
    const units = pass.units;
    let { measured, shifted } = this.host.unstacked ? NOT_IN_PLACE : this.measureInPlace(units.slice(k, end), zoom);
    let answers = measured.length > 0 ? corePageTargets(measured, pitch, contentHeight, pass.breakIn) : [];
    // A top worked out past rules in force may be a pixel off, as the core's own
    // shifted tops may: the run ends before a unit that a pixel would decide
    // otherwise, and a run that starts with one measures it without the rules.
    const unsure = answers.findIndex((answer, i) => shifted[i] && !answer.steady);
    if (unsure > 0) answers = answers.slice(0, unsure);
    if (answers.length === 0 || unsure === 0) {
      this.liftRange(pass, k, end);
      measured = this.measure(units.slice(k, end), zoom);
      answers = corePageTargets(measured, pitch, contentHeight, pass.breakIn);
    }
    // Where the core stopped short of the run's end (a unit only measuring can
    // place, a top a pixel could decide), the next run would stop about as
    // soon: measured that far, not on to the longest run, so that a pass
    // costs what it places.
    if (answers.length < end - k) this.runLength = Math.max(FIRST_RUN, 2 * answers.length);
    // The margins in force before the run, which units it does not place keep.
    const before = measured.map((_, i) => this.rules.margin(units[k + i]!.selector));

    // The placements the answers give, up to where the pass would end or pause.
    const decided: Placement[] = [];
    // What the pass owes after each decided unit.
    const owedAfterEach: Owed[] = [];
    let owed = this.owed;
    // Where the answers end early, the next run measures the unit they stopped before.
    let ends: 'paused' | 'alone' | 'on' = 'on';
    for (let i = 0; i < answers.length; i++) {
      const answer = answers[i]!;
      const at = k + i;
      const { el, selector } = units[at]!;
      const moves = answer.target >= 0 && answer.target > answer.top;
      if (moves && answer.margin < 0) {
        ends = 'alone';
        break;
      }
      const top = moves ? answer.target : answer.top;
      const placed: Placement = {
        el,
        selector,
        top,
        height: measured[i]!.height,
        margin: moves ? answer.margin : null,
        breakAfter: measured[i]!.pageBreak ? Math.floor(top / pitch) : -1,
      };
      decided.push(placed);
      // The run writes nothing before its decisions are made, so the rules in force are still those of `before`.
      owed = owedAfter(owed, before[i]!, placed, this.nextHasRule(pass, at));
      owedAfterEach.push(owed);
      if (this.holdsFrom(pass, at, pass.records[at], placed)) {
        ends = 'on';
        break;
      }
      if (at > first && owed === 'nothing' && stop(placed, units.length - at - 1)) {
        ends = 'paused';
        break;
      }
    }
    // A run that reached its end ends instead after its last unit that leaves nothing owed.
    if (ends === 'on' && decided.length === end - k) {
      let last = decided.length;
      while (last > 0 && owedAfterEach[last - 1] !== 'nothing') last -= 1;
      if (last > 0) decided.length = last;
    }

    this.giveMargins(decided, decided.map((placed) => placed.margin), 0);

    // One layout tells where every unit of the run landed. Boxes report
    // positions far down a long flow only roughly below the pixel, so the
    // prediction may be a pixel off: a unit that stays may read so when the
    // core would decide the same there, and a unit moved a pixel off its
    // target gets the margin one pixel larger or smaller that lands it, the
    // one measuring would end on, which takes every unit after it along.
    let landed = 0;
    let drift = 0;
    const corrected: [string, number][] = [];
    const flow = this.host.flow;
    for (const placed of decided) {
      if (placed.el.offsetHeight !== placed.height) break;
      const off = topInFlow(flow, placed.el) - drift - placed.top;
      if (off !== 0) {
        if (Math.abs(off) !== 1) break;
        if (placed.margin !== null) {
          placed.margin -= off;
          corrected.push([placed.selector, placed.margin]);
          drift += off;
        } else {
          if (!answers[landed]!.steady) break;
          placed.top += off;
          if (placed.breakAfter >= 0) placed.breakAfter = Math.floor(placed.top / pitch);
        }
      }
      landed += 1;
    }
    this.rules.write(corrected);
    if (landed < decided.length) {
      // From the first unit that landed elsewhere on, runs start shorter again.
      this.runLength = Math.max(FIRST_RUN, 2 * landed);
      ends = 'alone';
    }
    for (let i = 0; i < landed; i++) {
      const at = k + i;
      const placed = decided[i]!;
      const ending = this.holdsFrom(pass, at, pass.records[at], placed);
      // Units after one where the pass ends or pauses are placed again later: they go back to the margins they had.
      if (ending) this.giveMargins(decided, before, i + 1);
      if (this.commit(pass, at, placed, first, stop, owedAfterEach[i]!)) {
        if (!ending) this.giveMargins(decided, before, i + 1);
        return 'paused';
      }
      if (ending) return 'on';
    }
    this.giveMargins(decided, before, landed);
    return ends === 'alone' ? 'alone' : 'on';
  }

  /** Gives the units from `from` on the rule margins `margins` (null: no rule), writing only what differs, in one write. */
  private giveMargins(units: readonly Placement[], margins: readonly (number | null)[], from: number): void {
    const written: [string, number][] = [];
    const lifted: Placement[] = [];
    for (let i = from; i < units.length; i++) {
      const unit = units[i]!;
      const margin = margins[i]!;
      const inForce = this.rules.margin(unit.selector);
      if (margin === null) {
        if (inForce !== null) lifted.push(unit);
      } else if (inForce !== margin) {
        written.push([unit.selector, margin]);
      }
    }
    this.rules.replace(written, lifted);
  }

  /** Takes the old rules of units `k` up to `end` off in one write; a later run or the end of the pass puts back what holds. */
  private liftRange(pass: Pass, k: number, end: number): void {
    const lifted: LayoutUnit[] = [];
    for (let j = k; j < end; j++) {
      const unit = pass.units[j]!;
      if (this.rules.needsLift(unit.el, unit.selector)) lifted.push(unit);
    }
    this.rules.lift(lifted);
    if (pass.clearedTo <= k || pass.clearedFrom >= pass.clearedTo) pass.clearedFrom = k;
    pass.clearedTo = Math.max(pass.clearedTo, end);
  }

  /**
   * Everything the core needs of each unit as if the rules of the units
   * before it in the run were off, read in one layout with them in force.
   * Stops before the first unit for which arithmetic cannot tell.
   */
  private measureInPlace(units: readonly LayoutUnit[], zoom: number): InPlace {
    const flow = this.host.flow;
    const rules = this.rules;
    const tops = new ExactTops(flow, zoom);
    const measured: RunUnit[] = [];
    const shifted: boolean[] = [];
    // How far the rules in force move the unit being read.
    let shift = 0;
    for (const { el, selector } of units) {
      const top = topInFlow(flow, el);
      tops.bring(top);
      const style = getComputedStyle(el);
      const rule = rules.margin(selector);
      let own: number;
      let gapAbove: number | null;
      if (rule === null) {
        // A rule taken off for a unit of another kind still holds this one.
        if (rules.needsLift(el, selector)) break;
        rules.learnOwnMargin(el, selector, style);
        own = Number.parseFloat(style.marginTop);
        if (!Number.isFinite(own)) own = 0;
        // The block before it moved as far as it did: the gap between them is its own.
        gapAbove = marginGapAbove(el, style, own, tops.scale);
        if (gapAbove !== null) this.gaps.learn(el, style, own, gapAbove);
      } else {
        const known = rules.ownMargin(el);
        if (known === undefined || Number.parseFloat(style.marginTop) !== rule) break;
        own = known;
        const moved = this.gaps.ruleShift(el, style, rule, own, tops.scale);
        if (moved === null) break;
        shift += moved.shift;
        gapAbove = moved.gap;
      }
      const exact = tops.top(el);
      const natural = exact - shift;
      measured.push({
        // A whole-pixel top follows its sub-pixel position, as the core takes it.
        top: top - (Math.round(exact) - Math.round(natural)),
        exact: natural,
        height: el.offsetHeight,
        ownMargin: own,
        gapAbove,
        pageBreak: el.matches('hr.page-break'),
      });
      shifted.push(shift !== 0);
    }
    tops.end();
    return { measured, shifted };
  }

  /** Everything the core needs of each unit, read in one layout. */
  private measure(units: readonly LayoutUnit[], zoom: number): RunUnit[] {
    const flow = this.host.flow;
    const tops = new ExactTops(flow, zoom);
    const measured = units.map(({ el, selector }) => {
      const top = topInFlow(flow, el);
      tops.bring(top);
      const style = getComputedStyle(el);
      this.rules.learnOwnMargin(el, selector, style);
      let own = Number.parseFloat(style.marginTop);
      if (!Number.isFinite(own)) own = 0;
      const gapAbove = marginGapAbove(el, style, own, tops.scale);
      if (gapAbove !== null) this.gaps.learn(el, style, own, gapAbove);
      return {
        top,
        exact: tops.top(el),
        height: el.offsetHeight,
        ownMargin: own,
        gapAbove,
        pageBreak: el.matches('hr.page-break'),
      };
    });
    tops.end();
    return measured;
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
