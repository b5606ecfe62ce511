// One margin write instead of two or three for a unit pushed to the next
// page, when its top margin simply meets the bottom margin of the block
// before it (and, for the first item of a list, the list's own top margin).

import { ExactTops } from './exact_tops';
import { topInFlow } from './flow_top';
import type { MarginRules } from './margin_rules';
import { isList } from './unstacked';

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

/**
 * The block before `el` whose bottom margin meets its top margin: its
 * previous sibling, or for the first item of a list whose top edge lets the
 * item's margin through, the block before the list, the list's own top
 * margin joining theirs. Null when there is none.
 */
function blockBefore(el: HTMLElement): { prev: HTMLElement; between: number } | null {
  const prev = el.previousElementSibling;
  if (prev) return prev instanceof HTMLElement ? { prev, between: 0 } : null;
  const list = el.parentElement;
  if (!list || !isList(list)) return null;
  const before = list.previousElementSibling;
  if (!(before instanceof HTMLElement)) return null;
  const style = getComputedStyle(list);
  const top = Number.parseFloat(style.marginTop);
  if (!plainBlock(style) || !(top >= 0)) return null;
  if (Number.parseFloat(style.paddingTop) !== 0 || Number.parseFloat(style.borderTopWidth) !== 0) return null;
  return { prev: before, between: top };
}

/**
 * The space between the unit and the block before it when that space is
 * just their margins meeting, else null (no block before it, floats,
 * positioned or empty neighbours, negative margins).
 */
export function marginGapAbove(el: HTMLElement, style: CSSStyleDeclaration, own: number, zoom: number): number | null {
  if (!plainBlock(style) || own < 0) return null;
  const before = blockBefore(el);
  if (!before) return null;
  const prevStyle = getComputedStyle(before.prev);
  if (!plainBlock(prevStyle)) return null;
  const below = Number.parseFloat(prevStyle.marginBottom);
  if (!(below >= 0)) return null;
  const a = before.prev.getBoundingClientRect();
  if (!(a.height > 0)) return null;
  const gap = (el.getBoundingClientRect().top - a.bottom) / zoom;
  // Anything else between them (margins of nested blocks pulled out, or
  // negative ones) shows as a gap that the margins cannot explain.
  if (Math.abs(gap - Math.max(own, below, before.between)) > 0.1) return null;
  return gap;
}

/**
 * Writes the margin that the correcting loop of placing would end on, in one
 * write, when the unit's top margin meets the bottom margin of the block
 * before it. Past that neighbour's margin every pixel of margin moves the
 * unit one pixel, so the loop ends on the one margin (its own plus whole
 * pixels) that lands the unit exactly on the target, and a landing on the
 * target proves the margin is that one. Answers the margin, or null when the
 * loop must run instead. `own` is the unit's own margin-top and `top` where
 * it lies with it.
 */
export function moveInOneStep(
  flow: HTMLElement,
  rules: MarginRules,
  el: HTMLElement,
  style: CSSStyleDeclaration,
  selector: string,
  own: number,
  top: number,
  target: number,
  zoom: number,
): number | null {
  const tops = new ExactTops(flow, zoom);
  tops.bring(top);
  const gap = marginGapAbove(el, style, own, tops.scale);
  const exact = tops.top(el);
  tops.end();
  if (gap === null) return null;
  // The larger of the two meeting margins decides the space between the blocks.
  const partner = Math.max(gap, own);
  const first = own + target - top;
  // The loop's first margin must already lie past the neighbour's.
  if (first <= partner + 1) return null;
  // Where the first margin leaves the unit, from its position below the pixel.
  const below = exact - Math.round(exact);
  let m = first + (target - Math.round(top + below + first - partner));
  for (let step = 0; step < 2; step++) {
    rules.write([[selector, m]]);
    const at = topInFlow(flow, el);
    if (Math.abs(at - target) <= 0.5) return m;
    m += target - at;
  }
  return null;
}

/** True when the block's margin on this edge may meet a margin of a block inside it. */
function opensToChild(style: CSSStyleDeclaration, edge: 'top' | 'bottom'): boolean {
  // Tables, flex and grid boxes keep their children's margins inside.
  if (style.display !== 'block' && style.display !== 'list-item') return false;
  const padding = edge === 'top' ? style.paddingTop : style.paddingBottom;
  const border = edge === 'top' ? style.borderTopWidth : style.borderBottomWidth;
  return Number.parseFloat(padding) === 0 && Number.parseFloat(border) === 0;
}

/** The first or last child node that lays out anything, or null. */
function edgeChild(el: Element, edge: 'top' | 'bottom'): Node | null {
  const step = (node: ChildNode): ChildNode | null => (edge === 'top' ? node.nextSibling : node.previousSibling);
  for (let node = edge === 'top' ? el.firstChild : el.lastChild; node; node = step(node)) {
    if (node instanceof Text) {
      if (node.data.trim() !== '') return node;
    } else if (node instanceof Element && getComputedStyle(node).display !== 'none') {
      return node;
    }
  }
  return null;
}

// Inline boxes that make a line of their own, text or not.
const REPLACED = new Set([
  'img', 'video', 'canvas', 'iframe', 'embed', 'object', 'input', 'select', 'textarea', 'button', 'svg', 'math',
]);

/**
 * The largest margin on this edge of the blocks inside `el` that may meet
 * its own there (0 with none), or null when that cannot be told: a negative
 * margin, an empty block (margins meet through it), floats, positioned boxes,
 * an inline box that may make no line. A line first (or last) lies between.
 */
function innerMeetingMargin(el: Element, style: CSSStyleDeclaration, edge: 'top' | 'bottom'): number | null {
  let largest = 0;
  let box = el;
  let boxStyle = style;
  while (opensToChild(boxStyle, edge)) {
    const child = edgeChild(box, edge);
    if (!(child instanceof Element)) break;
    const childStyle = getComputedStyle(child);
    if (childStyle.display.startsWith('inline')) {
      if (childStyle.display !== 'inline' || REPLACED.has(child.localName) || child.textContent?.trim()) break;
      return null;
    }
    if (!plainBlock(childStyle) || !(child.getBoundingClientRect().height > 0)) return null;
    const margin = Number.parseFloat(edge === 'top' ? childStyle.marginTop : childStyle.marginBottom);
    if (!(margin >= 0)) return null;
    largest = Math.max(largest, margin);
    box = child;
    boxStyle = childStyle;
  }
  return largest;
}

interface Meeting {
  prev: HTMLElement;
  prevStyle: CSSStyleDeclaration;
  /** The bottom margin of the block before. */
  below: number;
  /** The top margin of a list between them. */
  between: number;
}

/** The margins that meet above `el` when its own is `own`, or null when the gap is no plain meeting of margins. */
function meetingAbove(el: HTMLElement, style: CSSStyleDeclaration, own: number): Meeting | null {
  if (!plainBlock(style) || !(own >= 0)) return null;
  const before = blockBefore(el);
  if (!before) return null;
  const { prev, between } = before;
  const prevStyle = getComputedStyle(prev);
  if (!plainBlock(prevStyle)) return null;
  const below = Number.parseFloat(prevStyle.marginBottom);
  if (!(below >= 0)) return null;
  return { prev, prevStyle, below, between };
}

/**
 * True when no margin of a block inside `el` or the one before it can take
 * part in the gap above `el`: a larger one would make the gap its own.
 */
function insideStaysOut(el: HTMLElement, style: CSSStyleDeclaration, own: number, meeting: Meeting): boolean {
  const top = innerMeetingMargin(el, style, 'top') ?? Infinity;
  const bottom = innerMeetingMargin(meeting.prev, meeting.prevStyle, 'bottom') ?? Infinity;
  return Math.max(top, bottom) <= Math.max(own, meeting.below, meeting.between);
}

function gapKey(own: number, { below, between }: Meeting): string {
  return `${own} ${below} ${between}`;
}

/**
 * The gaps marginGapAbove found, by the margins that met. Layout keeps
 * margins in its own units, so the gap margins make is read, not worked
 * out from them; it is the same wherever the blocks lie.
 */
export class MeetingGaps {
  private readonly gaps = new Map<string, number>();

  /** Notes the gap found above `el`, whose own margin-top is `own`. */
  learn(el: HTMLElement, style: CSSStyleDeclaration, own: number, gap: number): void {
    const meeting = meetingAbove(el, style, own);
    if (!meeting) return;
    const key = gapKey(own, meeting);
    // Most units repeat a gap already known, and looking inside the blocks costs a style read each.
    if (this.gaps.get(key) !== gap && insideStaysOut(el, style, own, meeting)) this.gaps.set(key, gap);
  }

  /**
   * How a margin rule in force moves a unit, read with the rule in place,
   * when the rule's margin simply meets the bottom margin of the block before
   * it (and a list's top margin between them): `shift` is how far the rule
   * moves the unit and everything after it down, and `gap` the space above
   * the unit without the rule. Null when arithmetic cannot tell: see
   * marginGapAbove, meetingAbove and insideStaysOut, and margins never seen meet.
   */
  ruleShift(
    el: HTMLElement,
    style: CSSStyleDeclaration,
    rule: number,
    own: number,
    zoom: number,
  ): { shift: number; gap: number } | null {
    if (!(rule >= 0)) return null;
    const box = el.getBoundingClientRect();
    if (!(box.height > 0)) return null;
    const meeting = meetingAbove(el, style, own);
    if (!meeting || !insideStaysOut(el, style, own, meeting)) return null;
    const { prev, below, between } = meeting;
    const a = prev.getBoundingClientRect();
    if (!(a.height > 0)) return null;
    const measured = (box.top - a.bottom) / zoom;
    if (Math.abs(measured - Math.max(rule, below, between)) > 0.1) return null;
    const gap = this.gaps.get(gapKey(own, meeting));
    if (gap === undefined) return null;
    return { shift: measured - gap, gap };
  }
}
