// The boxes of units as the last pass saw them: exact height and margins.
// A unit that changed inside but kept its box moves nothing after it, to the
// fraction of a pixel; a whole-pixel comparison cannot tell that, and a
// fraction left over shifts where later units round to.

interface Box {
  /** On screen, so scaled by the zoom. */
  height: number;
  margins: string;
}

// Layout works in 64ths of a pixel, at least 1/256 on screen at the smallest
// zoom; below this a difference in height is the rounding of where the box
// lies in the window.
const SAME_HEIGHT = 1e-3;

function measure(el: HTMLElement): Box {
  const style = getComputedStyle(el);
  return { height: el.getBoundingClientRect().height, margins: `${style.marginTop} ${style.marginBottom}` };
}

export class UnitBoxes {
  private boxes = new WeakMap<Element, Box>();

  /**
   * Measures the unit and keeps what it found. True when its box is the one
   * measured before, false when it differs, null when it was never measured.
   */
  kept(el: HTMLElement): boolean | null {
    const box = measure(el);
    const before = this.boxes.get(el);
    this.boxes.set(el, box);
    if (!before) return null;
    return before.margins === box.margins && Math.abs(before.height - box.height) < SAME_HEIGHT;
  }

  /** Keeps the unit's box as it lies now, when none is kept: the caller knows it unchanged since the last pass. */
  keep(el: HTMLElement): void {
    if (!this.boxes.has(el)) this.boxes.set(el, measure(el));
  }

  /** Something moved units that no change names: no box measured so far can be trusted. */
  forget(): void {
    this.boxes = new WeakMap();
  }
}
