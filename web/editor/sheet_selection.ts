// Selecting text by pressing and dragging on the page sheets around it: the
// margins, the gaps between pages and, in multi-column views, the space
// between blocks. The stage scrolls by itself while the pointer is near or
// past its edges.

import type { LayoutUnit } from '../layout/flow_changes';
import { caretPointAt, type CaretPoint } from './caret_point';
import type { InputState } from './input_state';

/** What the sheet selection needs of the body editor. */
export interface SheetSelectionHost {
  readonly flow: HTMLElement;
  readonly input: InputState;
  readonly history: { seal(): void };
  /** Aborted when the editor goes; the listeners go with it. */
  readonly bindings: AbortController;
  readonly selection: { range(): Range | null; remember(): void };
  readonly pictures: { hide(): void };
  finishTextSelection(): void;
  focus(): void;
}

/** What it needs of the page layout: the sheets pressed on and the units text lies in. */
export interface SheetLayout {
  readonly sheets: HTMLElement;
  readonly stack: HTMLElement;
  units(): readonly LayoutUnit[];
}

// Selecting begins once the pointer is this far from the press.
const DRAG_THRESHOLD = 4;
// Auto-scroll starts this far inside an edge and never moves more per frame.
const SCROLL_ZONE = 24;
const SCROLL_MAX = 24;

/** Pixels the stage scrolls in one frame on one axis, for pointer p and the stage edges lo and hi. */
export function autoScrollStep(p: number, lo: number, hi: number): number {
  if (p < lo + SCROLL_ZONE) return Math.max(-SCROLL_MAX, (p - lo - SCROLL_ZONE) / 3);
  if (p > hi - SCROLL_ZONE) return Math.min(SCROLL_MAX, (p - hi + SCROLL_ZONE) / 3);
  return 0;
}

function clamp(value: number, lo: number, hi: number): number {
  return Math.min(Math.max(value, lo), Math.max(lo, hi));
}

function textNodes(root: Node): Text[] {
  const texts: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node as Text);
  return texts;
}

function startOf(el: Node): CaretPoint {
  const first = textNodes(el)[0];
  return first ? { node: first, offset: 0 } : { node: el, offset: 0 };
}

function endOf(el: Node): CaretPoint {
  const texts = textNodes(el);
  const last = texts[texts.length - 1];
  return last ? { node: last, offset: last.length } : { node: el, offset: el.childNodes.length };
}

/** The text position nearest to a viewport point. */
export function nearestTextPosition(flow: HTMLElement, layout: SheetLayout, x: number, y: number): CaretPoint {
  const direct = caretPointAt(x, y);
  if (direct && flow.contains(direct.node) && direct.node.nodeType === Node.TEXT_NODE) return direct;

  let best: { el: HTMLElement; box: DOMRect } | null = null;
  let bestDistance = Infinity;
  for (const unit of layout.units()) {
    if (unit.el.localName === 'hr') continue;
    const box = unit.el.getBoundingClientRect();
    const dx = Math.max(box.left - x, 0, x - box.right);
    const dy = Math.max(box.top - y, 0, y - box.bottom);
    const distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = { el: unit.el, box };
    }
  }
  if (!best) return endOf(flow);

  const { el, box } = best;
  if (y < box.top) return startOf(el);
  if (y >= box.bottom) return endOf(el);
  const inside = caretPointAt(clamp(x, box.left + 0.5, box.right - 0.5), clamp(y, box.top + 0.5, box.bottom - 0.5));
  if (inside && flow.contains(inside.node)) return inside;
  return x > box.right ? endOf(el) : startOf(el);
}

export function installSheetSelection(editor: SheetSelectionHost, layout: SheetLayout): void {
  const flow = editor.flow;
  const signal = editor.bindings.signal;

  layout.sheets.addEventListener(
    'mousedown',
    (press) => {
      if (press.button !== 0) return;
      press.preventDefault();
      const stage = layout.stack.closest<HTMLElement>('#stage');
      const selection = document.getSelection();
      const extend = press.shiftKey && editor.selection.range() !== null && selection?.anchorNode;
      const anchor: CaretPoint =
        extend && selection?.anchorNode
          ? { node: selection.anchorNode, offset: selection.anchorOffset }
          : nearestTextPosition(flow, layout, press.clientX, press.clientY);

      editor.history.seal();
      editor.pictures.hide();
      editor.focus();

      let selecting = false;
      let pointer = { x: press.clientX, y: press.clientY };
      let frame: number | null = null;
      const ending = new AbortController();

      const stageBox = (): { left: number; top: number; right: number; bottom: number } =>
        stage?.getBoundingClientRect() ?? { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };

      const extendTo = (): void => {
        const box = stageBox();
        const x = clamp(pointer.x, box.left + 1, box.right - 1);
        const y = clamp(pointer.y, box.top + 1, box.bottom - 1);
        const focus = nearestTextPosition(flow, layout, x, y);
        document.getSelection()?.setBaseAndExtent(anchor.node, anchor.offset, focus.node, focus.offset);
        editor.selection.remember();
      };

      const scrollStep = (): void => {
        frame = requestAnimationFrame(scrollStep);
        if (!stage) return;
        const box = stage.getBoundingClientRect();
        const dx = autoScrollStep(pointer.x, box.left, box.right);
        const dy = autoScrollStep(pointer.y, box.top, box.bottom);
        if (dx === 0 && dy === 0) return;
        const { scrollLeft, scrollTop } = stage;
        stage.scrollLeft = scrollLeft + dx;
        stage.scrollTop = scrollTop + dy;
        if (stage.scrollLeft !== scrollLeft || stage.scrollTop !== scrollTop) extendTo();
      };

      const begin = (): void => {
        selecting = true;
        editor.input.selectingText = true;
        extendTo();
        frame = requestAnimationFrame(scrollStep);
      };

      const end = (): void => {
        ending.abort();
        if (frame !== null) cancelAnimationFrame(frame);
        frame = null;
        if (selecting) editor.finishTextSelection();
      };

      const options = { signal: AbortSignal.any([ending.signal, signal]) };
      window.addEventListener(
        'mousemove',
        (move) => {
          if ((move.buttons & 1) === 0) {
            end();
            return;
          }
          pointer = { x: move.clientX, y: move.clientY };
          if (selecting) extendTo();
          else if (Math.hypot(pointer.x - press.clientX, pointer.y - press.clientY) >= DRAG_THRESHOLD) begin();
        },
        options,
      );
      window.addEventListener('mouseup', end, options);
      window.addEventListener('blur', end, options);

      if (press.shiftKey) begin();
    },
    { signal },
  );
}
