// A long document's first pages paint before the engine lays out the rest:
// its load keeps only the flow's first children in the flow while the pages in
// sight are placed, and the editor takes the others back piece by piece, as it
// takes the rest of a document opened in parts.

import { subtractSizes, type DocumentSize, type SizeBound } from '../document/document_limits';
import type { MarkedHtml } from '../document/marked_html';
import { elementSize } from '../formats/html_text/html_limits';

// Children kept in the flow: more than the pages in sight hold at any usual zoom.
const HEAD_CHILDREN = 300;
// Children a jump to the end brings in ahead of the others, for the same reason.
export const END_CHILDREN = HEAD_CHILDREN;

/** The later blocks of a load that are not yet in the flow, as HTML or as the nodes themselves. */
export interface FlowRest {
  /** Prepares more until the clock passes `until`, or `most` more blocks are prepared; answers whether all is prepared. */
  advance(until: number, most?: number): boolean;
  /** The blocks prepared and not yet taken, which follow what was taken before; null while none can be taken. */
  takeReady(): MarkedHtml | DocumentFragment | null;
  /** Everything not yet taken. */
  take(): MarkedHtml | DocumentFragment;
  /** About the last `count` blocks, taken ahead of the others, which the takes then give without them; null when they cannot come first. */
  takeEnd(count: number): MarkedHtml | DocumentFragment | null;
  /** Told when a take threw: the blocks taken so far must not stay on their own. */
  refused(error: unknown): void;
  /**
   * What the blocks not yet taken come to, their text when asked for, as the
   * flow would count them; none of them comes into the flow. Throws as a take does.
   */
  size(withText: boolean): DocumentSize;
  /** At least what `size` would answer, told without preparing anything; null, or absent, where only `size` tells. */
  bound?(withText: boolean): SizeBound | null;
}

/**
 * Takes the flow's children past the head out of it, to come back in pieces
 * of `pieceBlocks()` elements each; null for a short flow, which stays as it is.
 */
export function detachTail(flow: HTMLElement, pieceBlocks: () => number): FlowRest | null {
  if (flow.childElementCount <= 2 * HEAD_CHILDREN) return null;
  const range = document.createRange();
  range.setStartBefore(flow.children[HEAD_CHILDREN]!);
  range.setEnd(flow, flow.childNodes.length);
  return heldNodes(range.extractContents(), pieceBlocks);
}

/** Blocks held out of the flow as nodes, to come in pieces of `pieceBlocks()` elements each. */
export function heldNodes(tail: DocumentFragment, pieceBlocks: () => number): FlowRest {
  // Counted when first asked for, then less each piece as it goes: no count of the whole again.
  let counted: DocumentSize | null = null;
  const leaving = (gone: DocumentFragment): DocumentFragment => {
    if (counted) counted = subtractSizes(counted, elementSize(gone));
    return gone;
  };
  return {
    advance: () => true,
    takeReady() {
      if (!tail.firstChild) return null;
      const piece = document.createDocumentFragment();
      const most = pieceBlocks();
      let elements = 0;
      for (let node = tail.firstChild; node && !(node instanceof Element && elements === most); node = tail.firstChild) {
        if (node instanceof Element) elements += 1;
        piece.append(node);
      }
      return leaving(piece);
    },
    take() {
      counted = null;
      return tail;
    },
    takeEnd(count) {
      const end = cutEnd(tail, count);
      return end && leaving(end);
    },
    refused: () => {},
    size(withText) {
      counted ??= elementSize(tail);
      return withText ? { ...counted, text: [tail.textContent ?? ''] } : counted;
    },
  };
}

/** The last `count` elements of `nodes` and what follows them, taken out; null when that would leave too little before them to hold back. */
function cutEnd(nodes: DocumentFragment, count: number): DocumentFragment | null {
  if (nodes.childElementCount <= 2 * count) return null;
  const range = document.createRange();
  range.setStartBefore(nodes.children[nodes.childElementCount - count]!);
  range.setEnd(nodes, nodes.childNodes.length);
  return range.extractContents();
}
