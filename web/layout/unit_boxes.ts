// The boxes of units as the last pass saw them: exact height and margins.
// A unit that changed inside but kept its box moves nothing after it, to the
// fraction of a pixel; a whole-pixel comparison cannot tell that, and a
// fraction left over shifts where later units round to.

export class UnitBoxes {
  private boxes = new WeakMap<Element, string>();

  /**
   * Measures the unit and keeps what it found. True when its box is the one
   * measured before, false when it differs, null when it was never measured.
   */
  kept(el: HTMLElement): boolean | null {
    const style = getComputedStyle(el);
    const box = `${el.getBoundingClientRect().height} ${style.marginTop} ${style.marginBottom}`;
    const before = this.boxes.get(el);
    this.boxes.set(el, box);
    return before === undefined ? null : before === box;
  }

  /** Something moved units that no change names: no box measured so far can be trusted. */
  forget(): void {
    this.boxes = new WeakMap();
  }
}
