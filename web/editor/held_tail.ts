// A long document's first pages paint before the engine lays out the rest:
// its load keeps the flow's later children out of layout with one rule (never
// in the document's HTML) while the pages in sight are placed, and the
// paginator lets them in once that frame has painted.

import type { LayoutUnit } from '../layout/flow_changes';

// Children kept in layout: more than the pages in sight hold at any usual zoom.
const HEAD_CHILDREN = 300;
// A pass measures its units in runs that reach at most about three times as
// far as the unit where it pauses, and a little past the first units.
const RUN_REACH = 3;
const RUN_SLACK = 64;

/** Keeps the flow's children past the head out of layout; answers how to let them in, or null for a short flow. */
export function holdBackTail(flow: HTMLElement): (() => void) | null {
  if (flow.childElementCount <= 2 * HEAD_CHILDREN || flow.id === '') return null;
  const style = document.createElement('style');
  style.textContent = `#${CSS.escape(flow.id)} > :nth-child(n+${HEAD_CHILDREN + 1}) { display: none !important; }`;
  document.head.append(style);
  return () => style.remove();
}

/**
 * Whether a pass over the held flow, placed up to its last record, may have
 * measured a unit held out of layout; its placements then cannot stand.
 */
export function reachedHeldUnits(
  flow: HTMLElement,
  { units, records }: { units: readonly LayoutUnit[]; records: readonly unknown[] },
): boolean {
  if (units.length === 0) return false;
  let front = records.length - 1;
  while (front >= 0 && !records[front]) front -= 1;
  let top: Element = units[Math.min(units.length - 1, RUN_REACH * Math.max(front, 0) + RUN_SLACK)]!.el;
  while (top.parentElement && top.parentElement !== flow) top = top.parentElement;
  return Array.prototype.indexOf.call(flow.children, top) >= HEAD_CHILDREN;
}
