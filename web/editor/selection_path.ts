// Selections kept as element-child paths and character counts, so that a
// selection survives the page's nodes being replaced (undo, re-rendering).

import type { SelectionPath, SelectionPoint } from './undo_history';

export type { SelectionPath, SelectionPoint } from './undo_history';

/** The number of positions inside a node: characters of text, else child nodes. */
export function nodeLength(node: Node): number {
  return node instanceof CharacterData ? node.length : node.childNodes.length;
}

/** The index of an element child of the root among the root's element children. */
export type RootChildIndex = (child: Element) => number;

function pointOf(root: Node, node: Node, offset: number, rootIndex?: RootChildIndex): SelectionPoint | null {
  const element = node instanceof Element ? node : node.parentElement;
  if (!element || !root.contains(element)) return null;
  const path: number[] = [];
  for (let el: Element = element; el !== root; ) {
    const parent: Element | null = el.parentElement;
    if (!parent) return null;
    path.push(parent === root && rootIndex ? rootIndex(el) : Array.prototype.indexOf.call(parent.children, el));
    el = parent;
  }
  path.reverse();
  const range = document.createRange();
  range.setStart(element, 0);
  // WebKit can report an offset that outlived the content it pointed into: it means the node's end.
  range.setEnd(node, Math.min(offset, nodeLength(node)));
  return { path, chars: range.toString().length };
}

/** The selection as paths under `root`; `rootIndex`, when given, places the root's children without counting their siblings. */
export function captureSelection(root: Node, rootIndex?: RootChildIndex): SelectionPath | null {
  const selection = document.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const { anchorNode, focusNode } = selection;
  if (!anchorNode || !focusNode || !root.contains(anchorNode)) return null;
  const anchor = pointOf(root, anchorNode, selection.anchorOffset, rootIndex);
  const focus = pointOf(root, focusNode, selection.focusOffset, rootIndex);
  return anchor && focus ? { anchor, focus } : null;
}

/** The node and offset a point stands for under root; indexes past the end land on the last child. */
export function resolvePoint(root: Element, point: SelectionPoint): { node: Node; offset: number } {
  let element = root;
  for (const index of point.path) {
    const children = element.children;
    if (children.length === 0) break;
    element = children[Math.min(Math.max(index, 0), children.length - 1)]!;
  }
  let chars = point.chars;
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode() as Text | null; text; text = walker.nextNode() as Text | null) {
    if (chars <= text.length) return { node: text, offset: chars };
    chars -= text.length;
  }
  return { node: element, offset: chars > 0 ? element.childNodes.length : 0 };
}

export function restoreSelection(root: Element, path: SelectionPath | null): void {
  if (!path) return;
  const selection = document.getSelection();
  if (!selection) return;
  const anchor = resolvePoint(root, path.anchor);
  const focus = resolvePoint(root, path.focus);
  selection.setBaseAndExtent(anchor.node, anchor.offset, focus.node, focus.offset);
}
