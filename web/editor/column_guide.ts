// The "Columns aligned" guide of a column resize: the dragged boundary snaps
// to column boundaries of other tables in view, and a line with a label shows
// while it lies on one.

import { GRIP_RISE } from './column_grips';

export interface ColumnGuide {
  /** A resize of `table` at boundary `index` (right of that column) begins. */
  start(table: HTMLTableElement, index: number): void;
  /** `x` moved onto a boundary of another table within 5 px, when that lies in [lo, hi]. */
  snap(table: HTMLTableElement, x: number, lo: number, hi: number): number;
  hide(): void;
}

/** What the guide needs of its editor. */
export interface ColumnGuideHost {
  readonly flow: HTMLElement;
  readonly bindings: AbortController;
  on(event: 'layout', callback: () => void): void;
}

const SNAP_DISTANCE = 5;
// A boundary this close counts as aligned when drawing.
const ALIGNED_DISTANCE = 1;

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The stage's box cut to the viewport. */
function visibleStageBox(stage: HTMLElement): Box {
  const box = stage.getBoundingClientRect();
  return {
    left: Math.max(0, box.left),
    top: Math.max(0, box.top),
    right: Math.min(window.innerWidth, box.left + stage.clientWidth),
    bottom: Math.min(window.innerHeight, box.top + stage.clientHeight),
  };
}

function isVisible(box: DOMRect, stage: Box): boolean {
  return (
    box.width > 0 &&
    box.height > 0 &&
    box.left < stage.right &&
    box.right > stage.left &&
    box.top < stage.bottom &&
    box.bottom > stage.top
  );
}

function makeGuide(): { guide: HTMLElement; line: HTMLElement; label: HTMLElement } {
  const guide = document.createElement('div');
  guide.id = 'column-alignment-guide';
  guide.hidden = true;
  guide.setAttribute('aria-hidden', 'true');
  const line = document.createElement('div');
  line.className = 'column-alignment-line';
  const label = document.createElement('div');
  label.className = 'column-alignment-label';
  label.textContent = 'Columns aligned';
  guide.append(line, label);
  document.body.append(guide);
  return { guide, line, label };
}

function place(el: HTMLElement, left: number, top: number, width?: number, height?: number): void {
  el.style.left = `${left}px`;
  el.style.top = `${top}px`;
  if (width !== undefined) el.style.width = `${width}px`;
  if (height !== undefined) el.style.height = `${height}px`;
}

export function installColumnAlignmentGuide(host: ColumnGuideHost, stage: HTMLElement): ColumnGuide {
  const { guide, line, label } = makeGuide();
  let active: { table: HTMLTableElement; index: number } | null = null;

  const nearestBoundary = (table: HTMLTableElement, x: number, tolerance: number): { x: number; box: DOMRect } | null => {
    const stageBox = visibleStageBox(stage);
    if (!isVisible(table.getBoundingClientRect(), stageBox)) return null;
    let best: { x: number; box: DOMRect } | null = null;
    let bestDistance = tolerance;
    for (const other of Array.from(host.flow.querySelectorAll('table'))) {
      if (other === table || table.contains(other) || other.contains(table)) continue;
      const box = other.getBoundingClientRect();
      if (!isVisible(box, stageBox)) continue;
      const cells = Array.from(other.rows[0]?.cells ?? []).slice(0, -1);
      for (const cell of cells) {
        const right = cell.getBoundingClientRect().right;
        const distance = Math.abs(right - x);
        // Among equal distances the later boundary wins.
        if (right >= stageBox.left && right <= stageBox.right && distance <= bestDistance) {
          best = { x: right, box };
          bestDistance = distance;
        }
      }
    }
    return best;
  };

  const draw = (): void => {
    guide.hidden = true;
    if (!active || !host.flow.contains(active.table)) return;
    const { table, index } = active;
    const cell = table.rows[0]?.cells[index];
    if (!cell) return;
    const near = nearestBoundary(table, cell.getBoundingClientRect().right, ALIGNED_DISTANCE);
    if (!near) return;
    const stageBox = visibleStageBox(stage);
    const tableBox = table.getBoundingClientRect();
    const top = Math.max(stageBox.top, Math.min(tableBox.top, near.box.top));
    const bottom = Math.min(stageBox.bottom, Math.max(tableBox.bottom, near.box.bottom));
    place(guide, stageBox.left, stageBox.top, stageBox.right - stageBox.left, stageBox.bottom - stageBox.top);
    const lineX = near.x - stageBox.left;
    const lineTop = top - stageBox.top;
    place(line, lineX, lineTop, undefined, Math.max(0, bottom - top));
    // Above the grips of the table, which stand on its first row.
    place(
      label,
      Math.max(4, Math.min(stageBox.right - stageBox.left - 108, lineX + 7)),
      Math.max(2, lineTop - 23 - GRIP_RISE),
    );
    guide.hidden = false;
  };

  host.on('layout', draw);
  stage.addEventListener('scroll', draw, { signal: host.bindings.signal });
  window.addEventListener('resize', draw, { signal: host.bindings.signal });

  return {
    start(table, index) {
      active = { table, index };
      draw();
    },
    snap(table, x, lo, hi) {
      const near = nearestBoundary(table, x, SNAP_DISTANCE);
      return near && near.x >= lo && near.x <= hi ? near.x : x;
    },
    hide() {
      active = null;
      guide.hidden = true;
    },
  };
}
