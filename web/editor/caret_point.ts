// The caret position under a viewport point. WebKitGTK has no
// caretPositionFromPoint, only the older caretRangeFromPoint.

export interface CaretPoint {
  node: Node;
  offset: number;
}

export function caretPointAt(x: number, y: number): CaretPoint | null {
  const doc = document as Document & { caretPositionFromPoint?: Document['caretPositionFromPoint'] };
  if (typeof doc.caretPositionFromPoint === 'function') {
    const position = doc.caretPositionFromPoint(x, y);
    return position ? { node: position.offsetNode, offset: position.offset } : null;
  }
  const range = document.caretRangeFromPoint?.(x, y);
  return range ? { node: range.startContainer, offset: range.startOffset } : null;
}
