// Planning a pass: the present units matched with the last known placements,
// and where placing must start. Units above the first change keep their
// places; a pass may stop as soon as a unit after the last change lands where
// it was before. The change records name the changed units; only when they
// cannot tell (see flow_changes) is every unit's layout read and compared.

import type { FlowChanges, LayoutUnit } from './flow_changes';
import { topInFlow } from './flow_top';

/** Where one unit ended up in the last pass that reached it. */
export interface Placement {
  el: HTMLElement;
  selector: string;
  top: number;
  height: number;
  /** The value of its margin-top rule; null when it has none. */
  margin: number | null;
  /** The break page handed on to the next unit. */
  breakAfter: number;
}

export interface Pass {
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

export function samePlacement(a: Placement, b: Placement): boolean {
  return (
    a.el === b.el &&
    a.selector === b.selector &&
    a.top === b.top &&
    a.height === b.height &&
    a.margin === b.margin &&
    a.breakAfter === b.breakAfter
  );
}

/** Plans the next pass over the flow's units from the last one (null when there is none) and the changes since; takes the changes in. */
export function planPass(flow: HTMLElement, changes: FlowChanges, last: Pass | null): Pass {
  const units = changes.units();
  const m = units.length;
  const old = changes.flowChanged ? null : last;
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
  const dirty = (from: number, to: number): void => {
    const end = Math.min(to, unverifiedFrom - 1);
    if (from > end) return;
    first = Math.min(first, from);
    dirtyMax = Math.max(dirtyMax, end);
  };
  const touched = old && unverifiedFrom > 0 ? changes.touched() : null;
  let walk = touched === null;
  if (touched) {
    for (const [from, to] of touched.spans) dirty(from, to);
    // Units that came in, or were matched with no earlier placement.
    dirty(head, m - tail - 1);
    // Only a unit that kept its exact box leaves the units after it where they were;
    // children that came or went move everything after them.
    let kept = !touched.reshaped;
    for (const [from, to] of kept ? touched.spans : []) {
      for (let k = from; k <= to && k < unverifiedFrom; k++) {
        const same = changes.boxes.kept(units[k]!.el);
        // Never measured: only reading every unit tells what moved.
        if (same === null) walk = true;
        else if (!same) kept = false;
      }
    }
    if (!kept) dirty(first, unverifiedFrom - 1);
  } else {
    // Units moved that no change names, or nothing was placed before.
    changes.boxes.forget();
  }
  if (walk) {
    first = unverifiedFrom;
    dirtyMax = -1;
    for (let k = 0; k < unverifiedFrom; k++) {
      const unit = units[k]!;
      const record = records[k];
      if (
        !record ||
        record.selector !== unit.selector ||
        changes.changed(unit.el) ||
        topInFlow(flow, unit.el) !== record.top ||
        unit.el.offsetHeight !== record.height
      ) {
        dirty(k, k);
      }
    }
  }

  changes.clear();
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
