// Most of the editor's bookkeeping is per child of the flow: this finds the
// child a node, a boundary point or a mutation record falls in.

/** The child of `flow` that holds `node` (the node itself when it is one), or null when `node` lies outside the flow. */
export function flowChildOf(flow: Node, node: Node): Node | null {
  let top: Node | null = node;
  while (top && top.parentNode !== flow) top = top.parentNode;
  return top;
}
