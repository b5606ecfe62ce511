// A long document's first pages paint before the engine lays out the rest:
// its load keeps only the flow's first children in the flow while the pages in
// sight are placed, and the editor takes the others back piece by piece, as it
// takes the rest of a document opened in parts.

import type { MarkedHtml } from '../document/marked_html';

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
}

/** Nodes held out of the flow, given back in pieces of `pieceBlocks()` elements each. */
function heldRest(held: DocumentFragment, pieceBlocks: () => number): FlowRest {
  return {
    advance: () => true,
    takeReady() {
      if (!held.firstChild) return null;
      const piece = document.createDocumentFragment();
      const most = pieceBlocks();
      let elements = 0;
      for (let node = held.firstChild; node && !(node instanceof Element && elements === most); node = held.firstChild) {
        if (node instanceof Element) elements += 1;
        piece.append(node);
      }
      return piece;
    },
    take: () => held,
    takeEnd: (count) => cutEnd(held, count),
    refused: () => {},
  };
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
  return heldRest(range.extractContents(), pieceBlocks);
}

/** The last `count` elements of `nodes` and what follows them, taken out; null when that would leave too little before them to hold back. */
function cutEnd(nodes: DocumentFragment, count: number): DocumentFragment | null {
  if (nodes.childElementCount <= 2 * count) return null;
  const range = document.createRange();
  range.setStartBefore(nodes.children[nodes.childElementCount - count]!);
  range.setEnd(nodes, nodes.childNodes.length);
  return range.extractContents();
}
