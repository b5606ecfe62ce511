// The body's word count, kept per child of the flow and as their running
// total: a change to one paragraph recounts that paragraph and reads no other
// (the status bar and every agent's answer read it after each change). The
// editor keeps only blocks at the flow's top level, and words never run across
// blocks, so the sum is the count of the flow's rendered text.

import type { ChildChanges, FlowChildChanges } from './flow_child_changes';

/** Runs of non-white-space characters, as the editor counts them. */
export function countWords(text: string): number {
  return text.match(/\S+/g)?.length ?? 0;
}

export class FlowWordCounts {
  private readonly flow: HTMLElement;
  /** The counts that make up `total`, one per child of the flow. */
  private readonly counts = new WeakMap<Node, number>();
  private total = 0;
  /** Children whose count left the total and is due again, if they are still in the flow. */
  private readonly due = new Set<Node>();
  private readonly changes: FlowChildChanges;

  constructor(changes: FlowChildChanges) {
    this.flow = changes.flow;
    this.changes = changes;
    changes.follow((batch) => this.forget(batch));
    for (let child = this.flow.firstChild; child; child = child.nextSibling) this.due.add(child);
  }

  count(): number {
    this.changes.flush();
    for (const child of this.due) {
      if (child.parentNode !== this.flow || this.counts.has(child)) continue;
      const words = countWords(child instanceof HTMLElement ? child.innerText : child instanceof Text ? child.data : '');
      this.counts.set(child, words);
      this.total += words;
    }
    this.due.clear();
    return this.total;
  }

  /** Takes the children that hold a change out of the total, to be counted again. */
  private forget({ changed, entered, left }: ChildChanges): void {
    // A child taken out may have changed unobserved before it came back.
    for (const child of left) this.drop(child);
    for (const child of entered) this.drop(child);
    for (const child of changed) this.drop(child);
  }

  private drop(child: Node): void {
    const words = this.counts.get(child);
    if (words !== undefined) {
      this.total -= words;
      this.counts.delete(child);
    }
    this.due.add(child);
  }
}
