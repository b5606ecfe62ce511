// Where each child of the flow stands among its siblings, counted in one walk
// after the flow's child list changes. The selection's path and the blocks
// it touches are looked up at every keystroke; counting the siblings before
// the caret's block each time walks, at the end of a long document, past
// every block in it.

import type { FlowChildChanges } from './flow_child_changes';

export class FlowChildPositions {
  private readonly flow: HTMLElement;
  private readonly changes: FlowChildChanges;
  /** Per child: its index among the flow's child nodes; null until asked after a change. */
  private nodes: Map<Node, number> | null = null;
  /** Per element child: its index among the flow's element children. */
  private elements: Map<Node, number> | null = null;

  constructor(changes: FlowChildChanges) {
    this.flow = changes.flow;
    this.changes = changes;
    changes.follow(({ entered, left }) => {
      if (entered.length > 0 || left.length > 0) this.nodes = this.elements = null;
    });
  }

  /** The index of `child` among the flow's child nodes, or -1 when it is none of them. */
  nodeIndex(child: Node): number {
    return this.count().nodes.get(child) ?? -1;
  }

  /** The index of `child` among the flow's element children, or -1 when it is none of them. */
  elementIndex(child: Element): number {
    return this.count().elements.get(child) ?? -1;
  }

  private count(): { nodes: Map<Node, number>; elements: Map<Node, number> } {
    this.changes.flush();
    if (this.nodes && this.elements) return { nodes: this.nodes, elements: this.elements };
    const nodes = new Map<Node, number>();
    const elements = new Map<Node, number>();
    for (let child = this.flow.firstChild; child; child = child.nextSibling) {
      nodes.set(child, nodes.size);
      if (child instanceof Element) elements.set(child, elements.size);
    }
    this.nodes = nodes;
    this.elements = elements;
    return { nodes, elements };
  }
}
