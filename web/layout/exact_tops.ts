// Boxes far from the window report their positions only roughly below the
// pixel: the engine maps them into the window in single precision, so past
// 2^19 px a top comes in 1/16 px steps instead of layout's 1/64. A scroller's
// offset is taken off before that rounding, so scrolling the stage to the
// units being read makes their boxes exact at any depth, and costs no layout.
// The scroll is put back in the same task, before anything paints.

// Tops within this distance of the window are read at full precision.
const NEAR = 2 ** 17;

function scrollerOf(el: HTMLElement): HTMLElement | null {
  for (let e = el.parentElement; e; e = e.parentElement) {
    const overflow = getComputedStyle(e).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && e.scrollHeight > e.clientHeight) return e;
  }
  return null;
}

export class ExactTops {
  private readonly zoom: number;
  private readonly scroller: HTMLElement | null;
  private readonly scrolledFrom: number;
  /** The flow's top in the window, worked out from where it was read exactly and the scrolls since. */
  private flowTop: number;

  /** Starts reading tops in `flow`, shown at `zoom`; `end` must follow in the same task. */
  constructor(flow: HTMLElement, zoom: number) {
    this.zoom = zoom;
    this.scroller = scrollerOf(flow);
    this.scrolledFrom = this.scroller?.scrollTop ?? 0;
    this.flowTop = flow.getBoundingClientRect().top;
    if (Math.abs(this.flowTop) > NEAR && this.scrollBy(this.flowTop)) {
      this.flowTop = flow.getBoundingClientRect().top;
    }
  }

  /** Brings a unit `topInFlow` below the flow's top near the window, so its box and its neighbours' read exactly. */
  bring(topInFlow: number): void {
    const approx = this.flowTop + topInFlow * this.zoom;
    if (Math.abs(approx) > NEAR) this.scrollBy(approx);
  }

  /** Where `el` lies below the flow's top, to the fraction of a pixel; `bring` it first. */
  top(el: HTMLElement): number {
    return (el.getBoundingClientRect().top - this.flowTop) / this.zoom;
  }

  /** Puts the scroll back where it was. */
  end(): void {
    if (this.scroller && this.scroller.scrollTop !== this.scrolledFrom) this.scroller.scrollTop = this.scrolledFrom;
  }

  /** Scrolls by about `dy`; false when nothing moved. */
  private scrollBy(dy: number): boolean {
    const scroller = this.scroller;
    if (!scroller) return false;
    const before = scroller.scrollTop;
    scroller.scrollTop = before + Math.round(dy);
    const moved = scroller.scrollTop - before;
    this.flowTop -= moved;
    return moved !== 0;
  }
}
