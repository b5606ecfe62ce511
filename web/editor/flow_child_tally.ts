// A measure kept per child of the flow and as their running total: a change
// to one paragraph measures that paragraph again and reads no other. The
// word count and the size checks each keep one.

import type { ChildChanges, FlowChildChanges } from './flow_child_changes';

/** How a tally measures one child of the flow and adds measures up. */
export interface ChildMeasure<T> {
  readonly zero: T;
  measure(child: Node): T;
  add(total: T, value: T, sign: 1 | -1): T;
}

export class FlowChildTally<T> {
  private readonly flow: HTMLElement;
  private readonly changes: FlowChildChanges;
  private readonly measure: ChildMeasure<T>;
  /** The measures that make up `total`, one per child of the flow. */
  private readonly values = new WeakMap<Node, T>();
  private total: T;
  /** Children whose measure left the total and is due again, if they are still in the flow. */
  private readonly due = new Set<Node>();

  constructor(changes: FlowChildChanges, measure: ChildMeasure<T>) {
    this.flow = changes.flow;
    this.changes = changes;
    this.measure = measure;
    this.total = measure.zero;
    changes.follow((batch) => this.forget(batch));
    for (let child = this.flow.firstChild; child; child = child.nextSibling) this.due.add(child);
  }

  /** The total over the flow's children, as measuring each of them now would give. */
  sum(): T {
    this.changes.flush();
    for (const child of this.due) {
      if (child.parentNode !== this.flow || this.values.has(child)) continue;
      const value = this.measure.measure(child);
      this.values.set(child, value);
      this.total = this.measure.add(this.total, value, 1);
    }
    this.due.clear();
    return this.total;
  }

  /** Takes the children that hold a change out of the total, to be measured again. */
  private forget({ changed, entered, left }: ChildChanges): void {
    // A child taken out may have changed unobserved before it came back.
    for (const child of left) this.drop(child);
    for (const child of entered) this.drop(child);
    for (const child of changed) this.drop(child);
  }

  private drop(child: Node): void {
    if (this.values.has(child)) {
      this.total = this.measure.add(this.total, this.values.get(child)!, -1);
      this.values.delete(child);
    }
    this.due.add(child);
  }
}
