// Boxes far from the window report their positions only roughly below the
// pixel: the engine maps them into the window in single precision, so past
// 2^19 px a top comes in 1/16 px steps instead of layout's 1/64. A scroller's
// offset is taken off before that rounding, so scrolling the stage to the
// units being read makes their boxes exact at any depth, and costs no layout.
// A zoom's scale is applied before the scroll is taken off, and rounds even
// near the window, so it is lifted while reading. Scroll and zoom are put back
// in the same task, before anything paints.

// Tops within this distance of the window are read at full precision.
const NEAR = 2 ** 17;
// Keeps the box transformed, so lifting its scale lays out only its overflow
// (taking the transform off would lay the whole stack out again).
const NO_SCALE = 'scale(1)';

/** The stage that scrolls `el`, and the box between them that scales it. */
export function boxesAbove(el: HTMLElement): { scroller: HTMLElement | null; scaler: HTMLElement | null } {
  let scaler: HTMLElement | null = null;
  for (let e = el.parentElement; e; e = e.parentElement) {
    const style = getComputedStyle(e);
    const overflow = style.overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && e.scrollHeight > e.clientHeight) return { scroller: e, scaler };
    if (scaler === null && style.transform !== 'none') scaler = e;
  }
  return { scroller: null, scaler };
}

export class ExactTops {
  /** The scale of boxes read until `end`: 1 while the zoom is lifted. */
  readonly scale: number;
  private readonly scroller: HTMLElement | null;
  private readonly scrolledFrom: number;
  /** The box whose scale is lifted, and its own transform to put back. */
  private readonly lifted: { box: HTMLElement; transform: string } | null;
  /** The flow's top in the window, worked out from where it was read exactly and the scrolls since. */
  private flowTop: number;

  /** Starts reading tops in `flow`, shown at `zoom`; `end` must follow in the same task. */
  constructor(flow: HTMLElement, zoom: number) {
    const { scroller, scaler } = boxesAbove(flow);
    this.scroller = scroller;
    this.scrolledFrom = scroller?.scrollTop ?? 0;
    // Scaled boxes read off by a little at any depth, so any zoom but 1 is lifted.
    this.lifted = zoom !== 1 && scaler ? { box: scaler, transform: scaler.style.transform } : null;
    if (this.lifted) this.lifted.box.style.transform = NO_SCALE;
    this.scale = this.lifted ? 1 : zoom;
    this.flowTop = flow.getBoundingClientRect().top;
    if (Math.abs(this.flowTop) > NEAR && this.scrollBy(this.flowTop)) {
      this.flowTop = flow.getBoundingClientRect().top;
    }
  }

  /** Brings a unit `topInFlow` below the flow's top near the window, so its box and its neighbours' read exactly. */
  bring(topInFlow: number): void {
    const approx = this.flowTop + topInFlow * this.scale;
    if (Math.abs(approx) > NEAR) this.scrollBy(approx);
  }

  /** Where `el` lies below the flow's top, to the fraction of a pixel; `bring` it first. */
  top(el: HTMLElement): number {
    return (el.getBoundingClientRect().top - this.flowTop) / this.scale;
  }

  /** Puts the zoom and the scroll back as they were. */
  end(): void {
    // The zoom first: lifted, the stage may scroll over less than it did.
    if (this.lifted) this.lifted.box.style.transform = this.lifted.transform;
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
