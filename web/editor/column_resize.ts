// Dragging the boundary between two table columns. Widths are always computed
// from those at the press, so rounding never accumulates; a cancelled drag
// puts the table back exactly as it was and records nothing.

import { installColumnAlignmentGuide, type ColumnGuideHost } from './column_guide';
import { captureSelection, restoreSelection } from './selection_path';
import type { SelectionPath } from './selection_path';
import { applyColumnWidths, columnPercentWidths, isUniform, MIN_COLUMN_PX } from './table_columns';

/** What the column resize needs of the body editor. */
export interface ColumnResizeHost extends ColumnGuideHost {
  readonly zoom: number;
  readonly history: { seal(): void };
  readonly pictures: { hide(): void };
  readonly selection: { caretTo(element: Element | null | undefined, atEnd?: boolean): void };
  finishTextSelection(): void;
  focus(): void;
  updateSelection(): void;
  relayout(): void;
  commit(label: string): void;
}

// A pointer this close to a cell's edge grabs the boundary there.
const EDGE_DISTANCE = 5;

interface BoundaryHit {
  cell: HTMLTableCellElement;
  table: HTMLTableElement;
  /** The boundary lies right of this column. */
  index: number;
}

interface ResizeState extends BoundaryHit {
  widths: number[];
  pressX: number;
  pointerId: number;
  boundaryX: number;
  tableWidth: number;
  html: string;
  style: string | null;
  selection: SelectionPath | null;
  moved: boolean;
}

/** The inner column boundary under the pointer, if any. */
function hitTest(flow: HTMLElement, event: PointerEvent): BoundaryHit | null {
  const target = event.target instanceof Element ? event.target : null;
  const cell = target?.closest<HTMLTableCellElement>('td, th');
  const table = cell?.closest('table');
  if (!cell || !table || !flow.contains(cell)) return null;
  const box = cell.getBoundingClientRect();
  let index: number;
  if (Math.abs(event.clientX - box.left) <= EDGE_DISTANCE) index = cell.cellIndex - 1;
  else if (Math.abs(event.clientX - box.right) <= EDGE_DISTANCE) index = cell.cellIndex;
  else return null;
  const columns = table.rows[0]?.cells.length ?? 0;
  return index >= 0 && index < columns - 1 ? { cell, table, index } : null;
}

export function installColumnResize(host: ColumnResizeHost, stage: HTMLElement): void {
  const { flow } = host;
  const signal = host.bindings.signal;
  const guide = installColumnAlignmentGuide(host, stage);
  let state: ResizeState | null = null;

  const end = (keep: boolean): void => {
    const ending = state;
    if (!ending) return;
    state = null;
    guide.hide();
    if (flow.hasPointerCapture(ending.pointerId)) flow.releasePointerCapture(ending.pointerId);
    document.body.classList.remove('resizing-column');
    flow.classList.remove('column-resize');
    if (ending.moved && keep) {
      host.commit('Resize column');
    } else if (ending.moved) {
      ending.table.innerHTML = ending.html;
      if (ending.style === null) ending.table.removeAttribute('style');
      else ending.table.setAttribute('style', ending.style);
      restoreSelection(flow, ending.selection);
      host.relayout();
    }
    host.updateSelection();
  };

  flow.addEventListener('pointermove', (event) => {
    if (state) return;
    const hit = hitTest(flow, event);
    flow.classList.toggle('column-resize', hit !== null && isUniform(hit.table));
  });
  flow.addEventListener('pointerleave', () => {
    if (!state) flow.classList.remove('column-resize');
  });

  flow.addEventListener(
    'pointerdown',
    (event) => {
      if (state || event.button !== 0) return;
      const hit = hitTest(flow, event);
      const widths = hit && columnPercentWidths(hit.table);
      if (!hit || !widths) return;
      event.preventDefault();
      host.finishTextSelection();
      host.pictures.hide();
      host.focus();
      host.selection.caretTo(hit.cell);
      host.updateSelection();
      host.history.seal();
      const boundary = hit.table.rows[0]!.cells[hit.index]!;
      state = {
        ...hit,
        widths,
        pressX: event.clientX,
        pointerId: event.pointerId,
        boundaryX: boundary.getBoundingClientRect().right,
        tableWidth: hit.table.getBoundingClientRect().width,
        html: hit.table.innerHTML,
        style: hit.table.getAttribute('style'),
        selection: captureSelection(flow),
        moved: false,
      };
      flow.setPointerCapture(event.pointerId);
      document.body.classList.add('resizing-column');
      guide.start(hit.table, hit.index);
    },
    { capture: true },
  );

  // The editor's own press handling must not run under a drag.
  flow.addEventListener(
    'mousedown',
    (event) => {
      if (!state) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    { capture: true },
  );

  flow.addEventListener('pointermove', (event) => {
    const s = state;
    if (!s || event.pointerId !== s.pointerId) return;
    const dx = event.clientX - s.pressX;
    if (!s.moved && Math.abs(dx) < 1) return;
    const k = s.index;
    const w = s.widths;
    const pair = w[k]! + w[k + 1]!;
    const width = s.tableWidth;
    const toScreen = (percent: number): number => s.boundaryX + ((percent - w[k]!) / 100) * width;
    // Each of the two keeps MIN_COLUMN_PX of the page unless the pair is narrower than twice that.
    const least = Math.min(pair / 2, ((MIN_COLUMN_PX * host.zoom) / width) * 100);
    let share = Math.min(Math.max(w[k]! + (dx / width) * 100, least), pair - least);
    const unsnapped = toScreen(share);
    const snapped = guide.snap(s.table, unsnapped, toScreen(least), toScreen(pair - least));
    share += ((snapped - unsnapped) / width) * 100;
    const widths = [...w];
    widths[k] = share;
    widths[k + 1] = pair - share;
    applyColumnWidths(s.table, widths);
    s.moved = true;
    host.relayout();
  });

  flow.addEventListener('pointerup', (event) => {
    if (state && event.pointerId === state.pointerId) end(true);
  });
  for (const type of ['pointercancel', 'lostpointercapture'] as const) {
    flow.addEventListener(type, (event) => {
      if (state && event.pointerId === state.pointerId) end(false);
    });
  }
  window.addEventListener('blur', () => end(false), { signal });
  window.addEventListener(
    'keydown',
    (event) => {
      if (!state) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.key === 'Escape') end(false);
    },
    { capture: true, signal },
  );
}
