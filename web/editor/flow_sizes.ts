// The blocks, elements and pictures of the flow, kept per child of the flow
// and as their running total: a new paragraph typed into a long document
// counts the children it changed, never the whole flow again.

import type { DocumentSize } from '../document/document_limits';
import { nodeSize } from '../formats/html_text/html_limits';
import type { ChildChanges, FlowChildChanges } from './flow_child_changes';

export class FlowSizes {
  private readonly flow: HTMLElement;
  private readonly changes: FlowChildChanges;
  /** The sizes that make up `total`, one per child of the flow. */
  private readonly sizes = new WeakMap<Node, DocumentSize>();
  private total: DocumentSize = { blocks: 0, elements: 0, pictureBytes: 0 };
  /** Children whose size left the total and is due again, if they are still in the flow. */
  private readonly due = new Set<Node>();

  constructor(changes: FlowChildChanges) {
    this.flow = changes.flow;
    this.changes = changes;
    changes.follow((batch) => this.forget(batch));
    for (let child = this.flow.firstChild; child; child = child.nextSibling) this.due.add(child);
  }

  /** What the flow's children hold, as the flow itself counted would answer. */
  size(): DocumentSize {
    this.changes.flush();
    for (const child of this.due) {
      if (child.parentNode !== this.flow || this.sizes.has(child)) continue;
      const size = nodeSize(child);
      this.sizes.set(child, size);
      this.total = step(this.total, size, 1);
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
    const size = this.sizes.get(child);
    if (size) {
      this.total = step(this.total, size, -1);
      this.sizes.delete(child);
    }
    this.due.add(child);
  }
}

function step(total: DocumentSize, size: DocumentSize, sign: 1 | -1): DocumentSize {
  return {
    blocks: total.blocks + sign * size.blocks,
    elements: total.elements + sign * size.elements,
    pictureBytes: total.pictureBytes + sign * size.pictureBytes,
  };
}
