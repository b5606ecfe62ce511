// The merge question's answers, learned per set of flags: the answer can only
// turn from merge to no merge as the pause since the last step grows, so the
// longest pause answered yes and the shortest answered no settle every pause
// outside the gap between them. Typing then waits for the core only while that
// gap is open, and the core's memo keeps layout's answers instead. Pauses are
// whole milliseconds, so `learnMergeAnswers` can close every gap beforehand.

import { coreCanCoalesce } from '../core/core';

interface Known {
  /** The longest pause answered yes. */
  yes: number;
  /** The shortest pause answered no. */
  no: number;
}

const learned = new Map<string, Known>();

/** The core's `can_coalesce` answer, asked only when the pauses answered so far cannot give it. */
export function canMerge(sameKey: boolean, previousIsSaved: boolean, previousIsLast: boolean, elapsedMs: number): boolean {
  const flags = `${Number(sameKey)}${Number(previousIsSaved)}${Number(previousIsLast)}`;
  let known = learned.get(flags);
  if (!known) {
    known = { yes: -Infinity, no: Infinity };
    learned.set(flags, known);
  }
  if (elapsedMs <= known.yes) return true;
  if (elapsedMs >= known.no) return false;
  const merge = coreCanCoalesce(sameKey, previousIsSaved, previousIsLast, elapsedMs);
  if (merge) known.yes = elapsedMs;
  else known.no = elapsedMs;
  return merge;
}

// Past this pause (about 35 years) a "yes" is not chased further.
const LONGEST_PAUSE_MS = 2 ** 40;

/**
 * Asks the core until every set of flags has its last pause answered yes
 * next to its first answered no, so that no step waits for the core again;
 * a few dozen questions the first time, none after.
 */
export function learnMergeAnswers(): void {
  for (const flags of [0, 1, 2, 3, 4, 5, 6, 7]) {
    const [sameKey, previousIsSaved, previousIsLast] = [4, 2, 1].map((bit) => (flags & bit) !== 0) as [boolean, boolean, boolean];
    const ask = (pause: number): boolean => canMerge(sameKey, previousIsSaved, previousIsLast, pause);
    if (!ask(0)) continue;
    let yes = 0;
    let no = 1;
    while (no <= LONGEST_PAUSE_MS && ask(no)) [yes, no] = [no, no * 2];
    if (no > LONGEST_PAUSE_MS) continue;
    while (no - yes > 1) {
      const middle = Math.floor((yes + no) / 2);
      if (ask(middle)) yes = middle;
      else no = middle;
    }
  }
}
