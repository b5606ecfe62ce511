// Agents address the body by offsets into its text nodes in document order,
// counted in UTF-16 code units, with nothing counted between blocks: the
// same numbers JavaScript string lengths give for each node.

import { requireInteger, type Params } from './args';

function textNodes(root: Node): Text[] {
  const nodes: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
  return nodes;
}

/**
 * An offset on a boundary between two nodes lands at the end of the earlier
 * one, or, `forward`, at the start of the later one holding text.
 */
function pointAt(root: Node, nodes: readonly Text[], offset: number, forward: boolean): [Node, number] {
  let left = offset;
  for (const node of nodes) {
    if (forward ? node.length > left : node.length >= left) return [node, left];
    left -= node.length;
  }
  return [root, 0];
}

/** The range from `start` to `end` (default: `start`), both checked against the text's length. */
export function rangeAtOffsets(root: Node, params: Params): Range {
  const nodes = textNodes(root);
  const total = nodes.reduce((sum, node) => sum + node.length, 0);
  const start = requireInteger(params.start, 'start', 0, total);
  const end = requireInteger(params.end ?? start, 'end', start, total);
  // A range starts in the node of its first character and ends in that of its last, so it never
  // takes in a block boundary at either end; a caret stays at the end of the earlier node.
  const range = document.createRange();
  range.setStart(...pointAt(root, nodes, start, start < end));
  range.setEnd(...pointAt(root, nodes, end, false));
  return range;
}

/** The same offsets in a plain text of `length` code units. */
export function plainOffsets(length: number, params: Params): [number, number] {
  const start = requireInteger(params.start, 'start', 0, length);
  return [start, requireInteger(params.end ?? start, 'end', start, length)];
}
