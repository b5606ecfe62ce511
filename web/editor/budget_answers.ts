// The history budget question, asked of the core only when earlier answers
// cannot settle it. The answer can only turn from within to over budget as the
// entries and their bytes grow, so a history no larger in both counts than one
// answered within is within, and one no smaller than one answered over is over.
// A question the answers cannot settle is first asked with room to grow
// (twice the counts, rounded up to a coarse step), then at both counts rounded
// up and rounded down, and at the exact counts only between the two. A growing
// history then waits for the core a few times per doubling, and a history held
// at its budget, trimmed on every step, rarely at all.

import { coreHistoryOverBudget } from '../core/core';

type Point = readonly [entries: number, bytes: number];

/** Points answered within budget, none lying under another. */
const within: Point[] = [];
/** Points answered over budget, none lying above another. */
const over: Point[] = [];

/** The power of two at or below `n`, for n ≥ 1. */
function powerBelow(n: number): number {
  const power = 2 ** Math.floor(Math.log2(n));
  // log2 may round across a power of two.
  if (power > n) return power / 2;
  return power * 2 <= n ? power * 2 : power;
}

/** The least count of the form 2^k or 3·2^k at or above `n`. */
function stepUp(n: number): number {
  if (n <= 2) return n;
  const power = powerBelow(n);
  return n === power ? n : n <= power * 1.5 ? power * 1.5 : power * 2;
}

/** The greatest count of the form 2^k or 3·2^k at or below `n`. */
function stepDown(n: number): number {
  if (n <= 2) return n;
  const power = powerBelow(n);
  return n < power * 1.5 ? power : power * 1.5;
}

const covers = (big: Point, small: Point): boolean => big[0] >= small[0] && big[1] >= small[1];

/** The answer the points answered so far give for `point`, or null when they give none. */
function settled(point: Point): boolean | null {
  if (within.some((known) => covers(known, point))) return false;
  if (over.some((known) => covers(point, known))) return true;
  return null;
}

function ask(point: Point): boolean {
  const known = settled(point);
  if (known !== null) return known;
  const answer = coreHistoryOverBudget(point[0], point[1]);
  if (answer) {
    for (let i = over.length - 1; i >= 0; i--) if (covers(over[i]!, point)) over.splice(i, 1);
    over.push(point);
  } else {
    for (let i = within.length - 1; i >= 0; i--) if (covers(point, within[i]!)) within.splice(i, 1);
    within.push(point);
  }
  return answer;
}

/** The core's `history_over_budget` answer for a history of `entries` entries holding `bytes` bytes. */
export function overBudget(entries: number, bytes: number): boolean {
  const exact: Point = [entries, bytes];
  const counts = [entries * 2, bytes * 2];
  if (!counts.every((n) => Number.isSafeInteger(n) && n >= 0)) return coreHistoryOverBudget(entries, bytes);
  const known = settled(exact);
  if (known !== null) return known;
  if (!ask([stepUp(entries * 2), stepUp(bytes * 2)])) return false;
  if (!ask([stepUp(entries), stepUp(bytes)])) return false;
  if (ask([stepDown(entries), stepDown(bytes)])) return true;
  return ask(exact);
}
