// A row of grips above the table holding the caret: a click selects a column
// (the caret goes into it, so column-wise actions act on it), a drag or
// Alt+Arrow moves it. Drawn from the layout on scroll, resize, the editor's
// events and every zoom or arrangement change; nothing is measured while no
// table holds the caret.

import { isUniform } from './table_columns';

/** What the column grips need of the body editor. */
export interface ColumnGripsHost {
  readonly flow: HTMLElement;
  readonly bindings: AbortController;
  readonly history: { seal(): void };
  on(event: 'selection' | 'layout' | 'change', callback: () => void): void;
  readonly tables: { cell(): HTMLTableCellElement | null };
  readonly columns: { move(table: HTMLTableElement, from: number, to: number): boolean };
  readonly pictures: { hide(): void };
  readonly selection: { caretTo(element: Element | null | undefined, atEnd?: boolean): void };
  finishTextSelection(): void;
  focus(): void;
  updateSelection(): void;
}

/** What the application calls when the pages are arranged or scaled anew. */
export interface ColumnControls {
  /** Places the grips again in the next frame, once the new view is scaled and scrolled, before it is painted. */
  redrawAfterView(): void;
}

// A grip drag starts moving once the pointer is this far from the press.
const MOVE_THRESHOLD = 4;
// Grips stand this far above the first row, where the space above the table allows.
export const GRIP_RISE = 15;
// A drop counts while the pointer is within this margin around the table.
const DROP_MARGIN = 24;

const GRIP_ICON =
  '<svg viewBox="0 0 20 12" width="20" height="12" aria-hidden="true">' +
  '<path d="M1 6h18M1 6l4-4M1 6l4 4M19 6l-4-4M19 6l-4 4" fill="none" stroke="currentColor" stroke-width="1.5"/></svg>';

interface ColumnMove {
  table: HTMLTableElement;
  from: number;
  pressX: number;
  pressY: number;
  pointerId: number;
  grip: HTMLButtonElement;
  /** Where the column would land: 0 to the number of columns, or none outside the table. */
  slot: number | null;
  moving: boolean;
}

function part(className: string): HTMLElement {
  const el = document.createElement('div');
  el.className = className;
  return el;
}

function place(el: HTMLElement, left: number, top: number, width: number | null, height: number): void {
  el.style.left = `${left}px`;
  el.style.top = `${top}px`;
  if (width !== null) el.style.width = `${width}px`;
  el.style.height = `${height}px`;
}

function makeGrip(index: number): HTMLButtonElement {
  const grip = document.createElement('button');
  grip.type = 'button';
  grip.className = 'column-grip';
  grip.dataset.column = String(index);
  grip.title = `Column ${index + 1}: click to select, drag to move`;
  grip.setAttribute('aria-label', `Select and move column ${index + 1}`);
  grip.innerHTML = GRIP_ICON;
  return grip;
}

function firstRowCells(table: HTMLTableElement): HTMLTableCellElement[] {
  return Array.from(table.rows[0]?.cells ?? []);
}

/**
 * The bottom of what stands right above the table: the nearest earlier element
 * of the table, or of one of its containers, that takes up room (cells beside
 * a nested table's cell do not count, the row above does). None when that
 * element does not lie over the table, as on an earlier page or column.
 */
function bottomAbove(table: HTMLTableElement, flow: HTMLElement, rowTop: number, left: number, right: number): number | null {
  for (let node: Element = table; node !== flow && node.parentElement; node = node.parentElement) {
    if (node instanceof HTMLTableCellElement) continue;
    for (let before = node.previousElementSibling; before; before = before.previousElementSibling) {
      const box = before.getBoundingClientRect();
      // Page breaks and empty elements hold no text.
      if (box.height === 0) continue;
      return box.bottom <= rowTop && box.right > left && box.left < right ? box.bottom : null;
    }
  }
  return null;
}

/** What the grips show and what a press on one is doing: shared by the drawing and the input. */
interface GripState {
  shownTable: HTMLTableElement | null;
  grips: HTMLButtonElement[];
  selected: { table: HTMLTableElement; index: number } | null;
  move: ColumnMove | null;
}

/** The layer over the stage and its parts. */
interface GripLayer {
  layer: HTMLElement;
  selectionBox: HTMLElement;
  dropMarker: HTMLElement;
  gripRow: HTMLElement;
}

function createGripLayer(): GripLayer {
  const layer = document.createElement('div');
  layer.id = 'table-column-controls';
  layer.hidden = true;
  const selectionBox = part('column-selection');
  const dropMarker = part('column-drop-marker');
  const gripRow = part('column-grips');
  layer.append(selectionBox, dropMarker, gripRow);
  document.body.append(layer);
  return { layer, selectionBox, dropMarker, gripRow };
}

function hideLayer(view: GripLayer, state: GripState): void {
  view.layer.hidden = true;
  state.selected = null;
}

/** Places the grips, the chosen column's box and the drop marker over the table holding the caret, or hides them. */
function drawGrips(host: Pick<ColumnGripsHost, 'flow' | 'tables'>, stage: HTMLElement, view: GripLayer, state: GripState): void {
  const table = state.move?.table ?? host.tables.cell()?.closest('table') ?? null;
  if (!table) {
    hideLayer(view, state);
    return;
  }
  const cells = firstRowCells(table);
  if (
    !host.flow.contains(table) ||
    !isUniform(table) ||
    cells.length < 2 ||
    document.querySelector('dialog[open]') !== null
  ) {
    hideLayer(view, state);
    return;
  }
  if (table !== state.shownTable || state.grips.length !== cells.length) {
    state.shownTable = table;
    state.grips = cells.map((_, i) => makeGrip(i));
    view.gripRow.replaceChildren(...state.grips);
    state.selected = null;
  }
  view.layer.hidden = false;
  const stageBox = stage.getBoundingClientRect();
  const originX = stageBox.left + stage.clientLeft;
  const originY = stageBox.top + stage.clientTop;
  place(view.layer, originX, originY, stage.clientWidth, stage.clientHeight);

  const boxes = cells.map((c) => c.getBoundingClientRect());
  const tableBox = table.getBoundingClientRect();
  const rowTop = boxes[0]!.top - originY;
  const tableBottom = tableBox.bottom - originY;
  // Text just above the table (a paragraph's last line sits closer than the grips' height) keeps its letters:
  // the grips shrink into the space left.
  const above = bottomAbove(table, host.flow, boxes[0]!.top, tableBox.left, tableBox.right);
  const rise = above === null ? GRIP_RISE : Math.max(0, Math.min(GRIP_RISE, boxes[0]!.top - above));
  boxes.forEach((box, i) => {
    const grip = state.grips[i]!;
    const width = Math.max(1, Math.min(32, box.width - 4));
    place(grip, box.left + box.width / 2 - width / 2 - originX, rowTop - rise, width, Math.max(0, rise - 1));
    grip.setAttribute('aria-pressed', String(state.selected?.table === table && state.selected.index === i));
  });

  const chosen = state.selected?.table === table ? boxes[state.selected.index] : undefined;
  view.selectionBox.hidden = !chosen;
  if (chosen) place(view.selectionBox, chosen.left - originX, rowTop, chosen.width, tableBottom - rowTop);

  const slot = state.move?.moving ? state.move.slot : null;
  view.dropMarker.hidden = slot === null;
  if (slot !== null) {
    const x = slot < boxes.length ? boxes[slot]!.left : boxes[boxes.length - 1]!.right;
    // The marker's width is the stylesheet's.
    place(view.dropMarker, x - originX, rowTop - GRIP_RISE, null, tableBottom - rowTop + GRIP_RISE);
  }
}

/** What a grip press needs: where its column may land, and the column's selection and move. */
interface GripDragHost {
  stage: HTMLElement;
  layer: HTMLElement;
  state: GripState;
  selectColumn: (table: HTMLTableElement, index: number) => void;
  moveColumn: (table: HTMLTableElement, from: number, to: number) => boolean;
  seal: () => void;
  redraw: () => void;
}

function gripOf(event: Event): HTMLButtonElement | null {
  return event.target instanceof Element ? event.target.closest<HTMLButtonElement>('.column-grip') : null;
}

/** A press on a grip selects its column; a drag moves it. Returns the end of a drag, keeping its drop or not. */
function installGripDrag({ stage, layer, state, selectColumn, moveColumn, seal, redraw }: GripDragHost): (keep: boolean) => void {
  const slotAt = (m: ColumnMove, x: number, y: number): number | null => {
    const box = m.table.getBoundingClientRect();
    const area = stage.getBoundingClientRect();
    const left = Math.max(box.left - DROP_MARGIN, area.left);
    const right = Math.min(box.right + DROP_MARGIN, area.right);
    const top = Math.max(box.top - DROP_MARGIN, area.top);
    const bottom = Math.min(box.bottom + DROP_MARGIN, area.bottom);
    if (x < left || x > right || y < top || y > bottom) return null;
    const cells = firstRowCells(m.table);
    const index = cells.findIndex((c) => {
      const cellBox = c.getBoundingClientRect();
      return cellBox.left + cellBox.width / 2 > x;
    });
    return index === -1 ? cells.length : index;
  };

  const endMove = (keep: boolean): void => {
    const ending = state.move;
    if (!ending) return;
    state.move = null;
    if (ending.grip.hasPointerCapture(ending.pointerId)) ending.grip.releasePointerCapture(ending.pointerId);
    document.body.classList.remove('moving-column');
    const { slot, from, table } = ending;
    if (keep && ending.moving && slot !== null) moveColumn(table, from, slot > from ? slot - 1 : slot);
    redraw();
  };

  layer.addEventListener('pointerdown', (event) => {
    const grip = gripOf(event);
    if (!grip || event.button !== 0 || state.move || !state.shownTable) return;
    event.preventDefault();
    const from = Number(grip.dataset.column);
    selectColumn(state.shownTable, from);
    seal();
    state.move = {
      table: state.shownTable,
      from,
      pressX: event.clientX,
      pressY: event.clientY,
      pointerId: event.pointerId,
      grip,
      slot: null,
      moving: false,
    };
    grip.setPointerCapture(event.pointerId);
  });
  layer.addEventListener('pointermove', (event) => {
    const m = state.move;
    if (!m || event.pointerId !== m.pointerId) return;
    if (!m.moving && Math.hypot(event.clientX - m.pressX, event.clientY - m.pressY) < MOVE_THRESHOLD) return;
    m.moving = true;
    document.body.classList.add('moving-column');
    m.slot = slotAt(m, event.clientX, event.clientY);
    redraw();
  });
  layer.addEventListener('pointerup', (event) => {
    if (state.move && event.pointerId === state.move.pointerId) endMove(true);
  });
  for (const type of ['pointercancel', 'lostpointercapture'] as const) {
    layer.addEventListener(type, (event) => {
      if (state.move && event.pointerId === state.move.pointerId) endMove(false);
    });
  }
  return endMove;
}

export function installColumnControls(host: ColumnGripsHost, stage: HTMLElement): ColumnControls {
  const signal = host.bindings.signal;
  const view = createGripLayer();
  const { layer } = view;
  const state: GripState = { shownTable: null, grips: [], selected: null, move: null };

  const redraw = (): void => drawGrips(host, stage, view, state);

  const selectColumn = (table: HTMLTableElement, index: number): void => {
    host.finishTextSelection();
    host.pictures.hide();
    host.focus();
    host.selection.caretTo(firstRowCells(table)[index]);
    state.selected = { table, index };
    host.updateSelection();
    redraw();
  };

  const forget = (): void => {
    if (!state.selected) return;
    state.selected = null;
    redraw();
  };

  const moveColumn = (table: HTMLTableElement, from: number, to: number): boolean => {
    if (!host.columns.move(table, from, to)) return false;
    selectColumn(table, to);
    return true;
  };

  // The editor keeps the focus, and with it the selection.
  layer.addEventListener('mousedown', (event) => event.preventDefault());
  const endMove = installGripDrag({ stage, layer, state, selectColumn, moveColumn, seal: () => host.history.seal(), redraw });
  layer.addEventListener('keydown', (event) => {
    const grip = gripOf(event);
    if (!grip || state.move || !state.shownTable) return;
    const index = Number(grip.dataset.column);
    if (event.altKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) {
      event.preventDefault();
      const to = index + (event.key === 'ArrowLeft' ? -1 : 1);
      if (moveColumn(state.shownTable, index, to)) state.grips[to]?.focus({ preventScroll: true });
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      selectColumn(state.shownTable, index);
    }
  });

  window.addEventListener('blur', () => endMove(false), { signal });
  window.addEventListener(
    'keydown',
    (event) => {
      if (state.move) {
        event.preventDefault();
        event.stopPropagation();
        if (event.key === 'Escape') endMove(false);
        return;
      }
      if (event.key === 'Escape' || (event.target instanceof Node && host.flow.contains(event.target))) forget();
    },
    { capture: true, signal },
  );
  document.addEventListener(
    'pointerdown',
    (event) => {
      if (!(event.target instanceof Node && layer.contains(event.target))) forget();
    },
    { capture: true, signal },
  );
  host.on('change', forget);
  host.on('selection', redraw);
  host.on('layout', redraw);
  stage.addEventListener('scroll', redraw, { signal });
  window.addEventListener('resize', redraw, { signal });
  new ResizeObserver(redraw).observe(stage);
  redraw();

  let frame: number | null = null;
  return {
    redrawAfterView() {
      frame ??= requestAnimationFrame(() => {
        frame = null;
        redraw();
      });
    },
  };
}
