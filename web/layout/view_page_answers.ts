// The page of the view at a point, asked in a form that repeats. Along a row
// of pages the page at a point can only stay or move on as the point moves
// right, so when the core names one page both far left and far right of a
// height, every point at that height is on it: the caret moving along a line
// then asks the core nothing new, where the exact point was a new question at
// every keystroke. Pages side by side are asked about at the point itself.

import { coreViewPageAt, type ViewPages } from '../core/core';

// Far past either side of any view.
const FAR = 2 ** 30;

/** The core's `view_page_at` answer for the point (x, y). */
export function viewPageAt(x: number, y: number, ...view: ViewPages): number {
  if (view[0] === 1 && Math.abs(x) < FAR) {
    const left = coreViewPageAt(-FAR, y, ...view);
    if (coreViewPageAt(FAR, y, ...view) === left) return left;
  }
  return coreViewPageAt(x, y, ...view);
}
