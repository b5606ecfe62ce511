// The history budget question, asked in a form that repeats. The core's
// answer can only turn from within to over budget as the entries and their
// bytes grow, so asking it at both counts rounded up to a coarse step settles
// "within" and at both rounded down settles "over"; the core is asked at the
// exact counts only between the two. Those rounded questions recur across a
// session, where the exact byte counts almost never do.

import { coreHistoryOverBudget } from '../core/core';

const learned = new Map<string, boolean>();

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

function askRounded(entries: number, bytes: number): boolean {
  const key = `${entries},${bytes}`;
  let over = learned.get(key);
  if (over === undefined) {
    over = coreHistoryOverBudget(entries, bytes);
    learned.set(key, over);
  }
  return over;
}

/** The core's `history_over_budget` answer for a history of `entries` entries holding `bytes` bytes. */
export function overBudget(entries: number, bytes: number): boolean {
  const counts = [entries, bytes];
  if (!counts.every((n) => Number.isSafeInteger(n) && n >= 0)) return coreHistoryOverBudget(entries, bytes);
  if (!askRounded(stepUp(entries), stepUp(bytes))) return false;
  if (askRounded(stepDown(entries), stepDown(bytes))) return true;
  return coreHistoryOverBudget(entries, bytes);
}
