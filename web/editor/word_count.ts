// The body's word count, kept per child of the flow: a change to one
// paragraph recounts that paragraph, not the whole document (the status bar
// and every agent's answer read it after each change). The editor keeps only blocks at the flow's top level, and words
// never run across blocks, so the sum is the count of the flow's rendered text.

/** Runs of non-white-space characters, as the editor counts them. */
export function countWords(text: string): number {
  return text.match(/\S+/g)?.length ?? 0;
}

export class FlowWordCounts {
  private readonly flow: HTMLElement;
  private readonly counts = new WeakMap<Node, number>();
  private readonly observer: MutationObserver;

  constructor(flow: HTMLElement) {
    this.flow = flow;
    this.observer = new MutationObserver((records) => this.forget(records));
    this.observer.observe(flow, { subtree: true, childList: true, characterData: true, attributes: true });
  }

  count(): number {
    this.forget(this.observer.takeRecords());
    let total = 0;
    for (let child = this.flow.firstChild; child; child = child.nextSibling) {
      let words = this.counts.get(child);
      if (words === undefined) {
        words = countWords(child instanceof HTMLElement ? child.innerText : child instanceof Text ? child.data : '');
        this.counts.set(child, words);
      }
      total += words;
    }
    return total;
  }

  /** Drops the counts of the children that hold a change. */
  private forget(records: readonly MutationRecord[]): void {
    const flow = this.flow;
    for (const record of records) {
      if (record.target === flow) {
        // A child taken out may have changed unobserved before it came back.
        for (const added of record.addedNodes) this.counts.delete(added);
        continue;
      }
      let node: Node = record.target;
      while (node.parentNode && node.parentNode !== flow) node = node.parentNode;
      this.counts.delete(node);
    }
  }
}
