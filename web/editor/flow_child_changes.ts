// The flow's mutation records read once for every reader that keeps its
// bookkeeping per child of the flow (the serialiser's parts, the word count):
// a keystroke in a long document then maps each record to its child once,
// under one observer, however many readers follow the flow.

import { flowChildOf } from './flow_child';

/** One batch of the flow's records, told in terms of its children. */
export interface ChildChanges {
  /** Children holding a change below them, or that held one when they left. */
  readonly changed: ReadonlySet<Node>;
  /** Nodes put into the flow as its children. */
  readonly entered: readonly Node[];
  /** Nodes taken out of the flow that were its children. */
  readonly left: readonly Node[];
}

/** Called with every batch of records, an empty one included (the flow's own attributes changed). */
export type ChildChangesReader = (changes: ChildChanges) => void;

export class FlowChildChanges {
  readonly flow: HTMLElement;
  private readonly observer: MutationObserver;
  private readonly readers: ChildChangesReader[] = [];

  constructor(flow: HTMLElement) {
    this.flow = flow;
    this.observer = new MutationObserver((records) => this.hand(records));
    this.observer.observe(flow, { childList: true, subtree: true, characterData: true, attributes: true });
  }

  /** Hands `reader` the changes made from now on; those made before reach only the readers already there. */
  follow(reader: ChildChangesReader): void {
    this.flush();
    this.readers.push(reader);
  }

  /** Hands every reader the changes not yet handed, those of the running task included: a reader calls it before it reads. */
  flush(): void {
    this.hand(this.observer.takeRecords());
  }

  private hand(records: readonly MutationRecord[]): void {
    if (records.length === 0) return;
    const changes = { changed: new Set<Node>(), entered: [] as Node[], left: [] as Node[] };
    for (const record of records) {
      if (record.target === this.flow) {
        // Not spread into one call: replacing a long flow adds and removes more nodes than a call takes arguments.
        for (const node of record.addedNodes) changes.entered.push(node);
        for (const node of record.removedNodes) changes.left.push(node);
        continue;
      }
      // A node no longer under the flow: the record of its removal names the child it left.
      const child = flowChildOf(this.flow, record.target);
      if (child) changes.changed.add(child);
    }
    for (const reader of this.readers) reader(changes);
  }
}
