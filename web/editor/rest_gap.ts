// Where the middle of a long load goes when its end came in first: an
// uneditable page break between the blocks in the flow, which the middle's
// pieces go in front of and which leaves once the middle is in. As a break it
// starts the end on a page of its own, so each piece moves the end's pages by
// whole pages, which the view takes back to the pixel. Nothing that reads the
// document as a whole ever sees it: those readers take the middle first.

const GAP_ATTRIBUTE = 'data-rest-gap';

export function makeGap(): HTMLElement {
  const gap = document.createElement('hr');
  gap.className = 'page-break';
  gap.setAttribute(GAP_ATTRIBUTE, '');
  gap.contentEditable = 'false';
  return gap;
}

/** `block` when the caret is at its very start, else null. */
function startedAt(range: Range, block: Element | null): Element | null {
  if (!block) return null;
  const before = document.createRange();
  before.setStart(block, 0);
  before.setEnd(range.startContainer, range.startOffset);
  return before.toString() === '' ? block : null;
}

/**
 * Whether an input over `range` could take the gap away or join blocks
 * across it: a selection reaching over it, or a backward deletion at the
 * start of the block after it. `block` is the flow's block the caret is in.
 */
export function endangersGap(gap: Element, range: Range | null, block: Element | null, backward: boolean): boolean {
  if (!range) return false;
  if (!range.collapsed) return range.intersectsNode(gap);
  return backward && gap.parentElement !== null && startedAt(range, block) === gap.nextElementSibling;
}
