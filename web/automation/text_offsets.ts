// Agents address the body by offsets into its text nodes in document order,
// counted in UTF-16 code units, with nothing counted between blocks: the
// same numbers JavaScript string lengths give for each node. An offset that
// falls between the two units of one character moves to that character's
// edge, so no selection, and no edit made over one, ever splits a character.

import { requireInteger, type Params } from './args';

function textNodes(root: Node): Text[] {
  const nodes: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
  return nodes;
}

/** The code unit at `offset` of the text read as one string; NaN past its end. */
type UnitAt = (offset: number) => number;

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function isLowSurrogate(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

function splitsCharacter(unitAt: UnitAt, offset: number): boolean {
  return offset > 0 && isHighSurrogate(unitAt(offset - 1)) && isLowSurrogate(unitAt(offset));
}

/**
 * The checked offsets `start` and `end` (default: `start`) of a text of
 * `length` units, widened to whole characters: a start inside one moves to
 * its beginning, an end to its close, and a caret to the character's beginning.
 */
function characterOffsets(length: number, unitAt: UnitAt, params: Params): [number, number] {
  const start = requireInteger(params.start, 'start', 0, length);
  const end = requireInteger(params.end ?? start, 'end', start, length);
  const from = splitsCharacter(unitAt, start) ? start - 1 : start;
  if (end === start) return [from, from];
  return [from, splitsCharacter(unitAt, end) ? end + 1 : end];
}

function unitsOfNodes(nodes: readonly Text[]): UnitAt {
  return (offset) => {
    let left = offset;
    for (const node of nodes) {
      if (left < node.length) return node.data.charCodeAt(left);
      left -= node.length;
    }
    return NaN;
  };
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
  const [start, end] = characterOffsets(total, unitsOfNodes(nodes), params);
  // A range starts in the node of its first character and ends in that of its last, so it never
  // takes in a block boundary at either end; a caret stays at the end of the earlier node.
  const range = document.createRange();
  range.setStart(...pointAt(root, nodes, start, start < end));
  range.setEnd(...pointAt(root, nodes, end, false));
  return range;
}

/** The same offsets in a plain text. */
export function plainOffsets(text: string, params: Params): [number, number] {
  return characterOffsets(text.length, (offset) => text.charCodeAt(offset), params);
}
