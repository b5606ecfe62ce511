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

/** The block the caret is at the very start of, or null when it is elsewhere. */
function blockStartedAt(range: Range, flow: HTMLElement): Element | null {
  let block: Node | null = range.startContainer;
  while (block && block.parentNode !== flow) block = block.parentNode;
  if (!(block instanceof Element)) return null;
  const before = document.createRange();
  before.setStart(block, 0);
  before.setEnd(range.startContainer, range.startOffset);
  return before.toString() === '' ? block : null;
}

/**
 * Whether an input over `range` could take the gap away or join blocks
 * across it: a selection reaching over it, or a backward deletion at the
 * start of the block after it.
 */
export function endangersGap(gap: Element, range: Range | null, backward: boolean): boolean {
  if (!range) return false;
  if (!range.collapsed) return range.intersectsNode(gap);
  const flow = gap.parentElement;
  return backward && flow !== null && blockStartedAt(range, flow) === gap.nextElementSibling;
}
