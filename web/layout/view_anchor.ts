// What the person looks at stays where it is in the window while placing
// moves the units under it: the caret when it is in sight, else the first
// unit in sight, is brought back to the same height by scrolling the stage.
// Pages in a single column only, where units lie in the order they flow.

import { boxesAbove } from './exact_tops';
import type { LayoutUnit } from './flow_changes';

/** Where the caret lies in the window, or null when the selection is not in `flow`. */
function caretTop(flow: HTMLElement): number | null {
  const selection = document.getSelection();
  const node = selection?.focusNode;
  if (!selection || !node || !flow.contains(node)) return null;
  const range = document.createRange();
  range.setStart(node, selection.focusOffset);
  // An empty line has no text box; the element holding the caret stands in.
  const box = range.getClientRects()[0] ?? (node instanceof Element ? node : node.parentElement)?.getBoundingClientRect();
  return box ? box.top : null;
}

/** The first unit whose box reaches below `top`, found by halving: the units lie top to bottom. */
function firstBelow(units: readonly LayoutUnit[], top: number): HTMLElement | null {
  let low = 0;
  let high = units.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (units[mid]!.el.getBoundingClientRect().bottom <= top) low = mid + 1;
    else high = mid;
  }
  return units[low]?.el ?? null;
}

/**
 * What was in sight over a flow's stage, and where in the window: brought
 * back there after each move of the units, to the same target each time so
 * that rounded scrolls do not add up.
 */
export class ViewAnchor {
  private readonly scroller: HTMLElement;
  private readonly read: () => number | null;
  private readonly target: number;
  private scrolled: number;

  private constructor(scroller: HTMLElement, read: () => number | null, target: number) {
    this.scroller = scroller;
    this.read = read;
    this.target = target;
    this.scrolled = scroller.scrollTop;
  }

  /** The caret when it is in sight over `flow`'s stage, else the first of `units` in sight; null with no stage. */
  static take(flow: HTMLElement, units: readonly LayoutUnit[]): ViewAnchor | null {
    const { scroller } = boxesAbove(flow);
    if (!scroller) return null;
    const view = scroller.getBoundingClientRect();
    const caret = caretTop(flow);
    if (caret !== null && caret >= view.top && caret < view.bottom) {
      return new ViewAnchor(scroller, () => caretTop(flow), caret);
    }
    const unit = firstBelow(units, view.top);
    if (!unit) return null;
    return new ViewAnchor(scroller, () => (unit.isConnected ? unit.getBoundingClientRect().top : null), unit.getBoundingClientRect().top);
  }

  /** False once the stage was scrolled since the anchor last put it back: what is in sight is someone else's choice. */
  holds(): boolean {
    return this.scroller.scrollTop === this.scrolled;
  }

  /** Scrolls the stage so the anchored point is back where it was in the window. */
  restore(): void {
    const at = this.read();
    if (at !== null && at !== this.target) this.scroller.scrollTop += at - this.target;
    this.scrolled = this.scroller.scrollTop;
  }
}
