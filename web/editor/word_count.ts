// The body's word count, kept per child of the flow and as their running
// total: a change to one paragraph recounts that paragraph and reads no other
// (the status bar and every agent's answer read it after each change). The
// editor keeps only blocks at the flow's top level, and words never run across
// blocks, so the sum is the count of the flow's rendered text.

import type { FlowChildChanges } from './flow_child_changes';
import { FlowChildTally } from './flow_child_tally';

/** Runs of non-white-space characters, as the editor counts them. */
export function countWords(text: string): number {
  return text.match(/\S+/g)?.length ?? 0;
}

/** The flow's word count, kept per child of the flow. */
export function flowWordCounts(changes: FlowChildChanges): FlowChildTally<number> {
  return new FlowChildTally<number>(changes, {
    zero: 0,
    measure: (child) => countWords(child instanceof HTMLElement ? child.innerText : child instanceof Text ? child.data : ''),
    add: (total, words, sign) => total + sign * words,
  });
}
