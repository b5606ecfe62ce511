// The selection inside the flow, and the copy of it kept while the focus is
// elsewhere (a toolbar, a dialog), so that the focus coming back finds it in
// the same direction.

import type { FlowChildPositions } from './child_positions';
import { captureSelection, nodeLength, restoreSelection } from './selection_path';
import { flowChildOf } from './flow_child';

export const TEXT_BLOCK_SELECTOR = 'p, h1, h2, h3, h4, h5, h6, blockquote, pre, li, div, td, th';

/** What the selection needs of its editor. */
export interface FlowSelectionHost {
  readonly flow: HTMLElement;
  /** A plain-text document has no selection in the flow. */
  readonly plainText: boolean;
  readonly positions: Pick<FlowChildPositions, 'nodeIndex' | 'elementIndex'>;
}

interface SavedDirection {
  anchorNode: Node;
  anchorOffset: number;
  focusNode: Node;
  focusOffset: number;
}

/** The index of the child of the flow that holds a boundary point in it (for a point in the flow itself, the child after it). */
function topIndex(host: FlowSelectionHost, container: Node, offset: number): number {
  const flow = host.flow;
  if (container === flow) return offset;
  const node = flowChildOf(flow, container);
  return node ? host.positions.nodeIndex(node) : 0;
}

/** The first node at or after a boundary point, in document order. */
function nodeFrom(container: Node, offset: number): Node | null {
  if (!(container instanceof CharacterData)) {
    const child = container.childNodes[offset];
    if (child) return child;
  }
  for (let node: Node | null = container; node; node = node.parentNode) {
    if (node.nextSibling) return node.nextSibling;
  }
  return null;
}

/** The text node holding the first character of a range inside `root`, or null when it holds none. */
export function firstSelectedText(root: Node, range: Range): Text | null {
  const { startContainer, startOffset, endContainer, endOffset } = range;
  if (range.collapsed) return null;
  if (startContainer instanceof Text && startOffset < startContainer.length) return startContainer;
  const start = nodeFrom(startContainer, startOffset);
  if (!start || !root.contains(start)) return null;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  walker.currentNode = start;
  for (let node = start instanceof Text ? start : walker.nextNode(); node; node = walker.nextNode()) {
    const text = node as Text;
    if (range.comparePoint(text, 0) > 0) return null;
    if (text.length > 0 && (text !== endContainer || endOffset > 0)) return text;
  }
  return null;
}

export class FlowSelection {
  private readonly host: FlowSelectionHost;
  private savedRange: Range | null = null;
  private savedDirection: SavedDirection | null = null;

  constructor(host: FlowSelectionHost) {
    this.host = host;
  }

  range(): Range | null {
    if (this.host.plainText) return null;
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0) return null;
    const range = selection.getRangeAt(0);
    return this.host.flow.contains(range.commonAncestorContainer) ? range : null;
  }

  remember(): void {
    const range = this.range();
    const selection = document.getSelection();
    if (!range || !selection?.anchorNode || !selection.focusNode) return;
    this.savedRange = range.cloneRange();
    this.savedDirection = {
      anchorNode: selection.anchorNode,
      anchorOffset: selection.anchorOffset,
      focusNode: selection.focusNode,
      focusOffset: selection.focusOffset,
    };
  }

  select(range: Range): void {
    const selection = document.getSelection();
    if (!selection) return;
    selection.removeAllRanges();
    selection.addRange(range);
    this.remember();
  }

  caretTo(element: Element | null | undefined, atEnd = false): void {
    if (!element) return;
    const range = document.createRange();
    range.selectNodeContents(element);
    range.collapse(!atEnd);
    this.select(range);
  }

  /** Focuses the flow and puts back the kept selection, or the caret at the end when it went stale. */
  focusFlow(): void {
    const flow = this.host.flow;
    if (this.range()) this.remember();
    flow.focus({ preventScroll: true });
    const selection = document.getSelection();
    const direction = this.savedDirection;
    if (
      selection &&
      direction &&
      flow.contains(direction.anchorNode) &&
      flow.contains(direction.focusNode) &&
      // Offsets can outlive the text they pointed into; such a direction is stale.
      direction.anchorOffset <= nodeLength(direction.anchorNode) &&
      direction.focusOffset <= nodeLength(direction.focusNode)
    ) {
      selection.setBaseAndExtent(
        direction.anchorNode,
        direction.anchorOffset,
        direction.focusNode,
        direction.focusOffset,
      );
      this.remember();
    } else if (selection && this.savedRange && flow.contains(this.savedRange.commonAncestorContainer)) {
      selection.removeAllRanges();
      selection.addRange(this.savedRange);
    } else {
      this.caretTo(flow.lastElementChild, true);
    }
  }

  /** Runs a change that replaces nodes, with the selection carried over by path. */
  keep(change: () => void): void {
    const { flow, positions } = this.host;
    const path = captureSelection(flow, (child) => positions.elementIndex(child));
    change();
    restoreSelection(flow, path);
  }

  /** The innermost text blocks the selection touches. */
  blocks(): HTMLElement[] {
    const range = this.range();
    if (!range) return [];
    const flow = this.host.flow;
    // Only the children of the flow from the selection's start to its end can hold a touched block:
    // the rest of a long document is never looked at.
    const children = flow.childNodes;
    const last = Math.min(topIndex(this.host, range.endContainer, range.endOffset), children.length - 1);
    const candidates: HTMLElement[] = [];
    for (let i = topIndex(this.host, range.startContainer, range.startOffset); i <= last; i++) {
      const child = children[i];
      if (!(child instanceof HTMLElement)) continue;
      if (child.matches(TEXT_BLOCK_SELECTOR)) candidates.push(child);
      candidates.push(...child.querySelectorAll<HTMLElement>(TEXT_BLOCK_SELECTOR));
    }
    const touched = candidates.filter((el) => range.intersectsNode(el));
    const chosen = new Set<Element>(touched);
    const outer = new Set<Element>();
    for (const el of touched) {
      for (let up = el.parentElement; up && up !== flow; up = up.parentElement) {
        if (chosen.has(up)) outer.add(up);
      }
    }
    return touched.filter((el) => !outer.has(el));
  }

  /** The child of the flow the selection starts in. */
  topBlock(): Node | null {
    const range = this.range();
    if (!range) return null;
    const flow = this.host.flow;
    const start = range.startContainer;
    if (start === flow) return flow.childNodes[range.startOffset] ?? flow.lastChild;
    return flowChildOf(flow, start);
  }

  elementAtCaret(): Element | null {
    const range = this.range();
    if (!range) return null;
    const flow = this.host.flow;
    const start = range.startContainer;
    if (start === flow) {
      return flow.children[range.startOffset] ?? flow.lastElementChild;
    }
    let node: Node = start;
    const child = start instanceof Element ? start.childNodes[range.startOffset] : undefined;
    if (child) {
      node = child;
      while (node.firstChild && !(node instanceof HTMLImageElement) && !(node instanceof HTMLTableElement)) {
        node = node.firstChild;
      }
    }
    if (node.nodeType === Node.TEXT_NODE || (node instanceof Element && node.tagName === 'BR')) {
      return node.parentElement;
    }
    return node instanceof Element ? node : node.parentElement;
  }
}
