// The merge question's answers, learned per set of flags: the answer can only
// turn from merge to no merge as the pause since the last step grows, so the
// longest pause answered yes and the shortest answered no settle every pause
// outside the gap between them. Typing then waits for the core only while that
// gap is open, and the core's memo keeps layout's answers instead.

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
