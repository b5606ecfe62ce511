// The body's word count, kept per child of the flow and as their running
// total: a change to one paragraph recounts that paragraph and reads no other
// (the status bar and every agent's answer read it after each change). The
// editor keeps only blocks at the flow's top level, and words never run across
// blocks, so the sum is the count of the flow's rendered text.

import { flowChildOf } from './flow_child';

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
  private readonly observer: MutationObserver;

  constructor(flow: HTMLElement) {
    this.flow = flow;
    for (let child = flow.firstChild; child; child = child.nextSibling) this.due.add(child);
    this.observer = new MutationObserver((records) => this.forget(records));
    this.observer.observe(flow, { subtree: true, childList: true, characterData: true, attributes: true });
  }

  count(): number {
    this.forget(this.observer.takeRecords());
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
  private forget(records: readonly MutationRecord[]): void {
    const flow = this.flow;
    for (const record of records) {
      if (record.target === flow) {
        // A child taken out may have changed unobserved before it came back.
        for (const removed of record.removedNodes) this.drop(removed);
        for (const added of record.addedNodes) this.drop(added);
        continue;
      }
      const child = flowChildOf(flow, record.target);
      if (child) this.drop(child);
    }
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
