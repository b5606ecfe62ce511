// Column widths of tables: percentages in a colgroup over a fixed layout, only
// for uniform tables (every row as many cells as the first, nothing merged),
// and the operations on them: one column's width, equal widths, moving a column.

import type { FlowSelection } from './flow_selection';
import { setStyleProperty } from './inline_marks';

/** A column keeps at least this many pixels, unless that is more than an equal share. */
export const MIN_COLUMN_PX = 24;

export interface ColumnContext {
  table: HTMLTableElement;
  widths: number[];
  /** The cell's column. */
  index: number;
  /** The smallest width a column may get, in percent. */
  min: number;
}

/** What the column operations need of their editor. */
export interface TableColumnsHost {
  readonly flow: HTMLElement;
  readonly selection: Pick<FlowSelection, 'caretTo'>;
  readonly tables: { cell(): HTMLTableCellElement | null };
  focus(): void;
  edit<T>(label: string, change: () => T): T | undefined;
}

/** Every row holds as many cells as the first, none of them merged. */
export function isUniform(table: HTMLTableElement): boolean {
  const rows = Array.from(table.rows);
  const count = rows[0]?.cells.length ?? 0;
  if (count === 0) return false;
  return rows.every(
    (row) => row.cells.length === count && Array.from(row.cells).every((c) => c.colSpan === 1 && c.rowSpan === 1),
  );
}

/** The rendered widths of the first row's cells as percentages of their sum; null when not uniform. */
export function columnPercentWidths(table: HTMLTableElement): number[] | null {
  if (!isUniform(table)) return null;
  const widths = Array.from(table.rows[0]!.cells, (c) => c.getBoundingClientRect().width);
  const sum = widths.reduce((a, b) => a + b, 0);
  return sum > 0 ? widths.map((w) => (w / sum) * 100) : null;
}

/** Writes the widths (normalised to 100 %) as the table's colgroup and fixes its layout. */
export function applyColumnWidths(table: HTMLTableElement, widths: readonly number[]): void {
  const sum = widths.reduce((a, b) => a + b, 0);
  for (const child of Array.from(table.children)) {
    if (child.tagName === 'COLGROUP' || child.tagName === 'COL') child.remove();
  }
  const group = document.createElement('colgroup');
  for (const width of widths) {
    const col = document.createElement('col');
    col.style.setProperty('width', `${(width / sum) * 100}%`);
    group.append(col);
  }
  if (table.caption) table.caption.after(group);
  else table.prepend(group);
  table.style.setProperty('table-layout', 'fixed');
  for (const row of Array.from(table.rows)) {
    for (const cell of Array.from(row.cells)) {
      cell.removeAttribute('width');
      setStyleProperty(cell, 'width', '');
    }
  }
}

export function columnWidthContext(cell: HTMLTableCellElement | null): ColumnContext | null {
  const table = cell?.closest('table');
  if (!cell || !table) return null;
  const widths = columnPercentWidths(table);
  if (!widths) return null;
  const layoutWidth = table.offsetWidth;
  const min = Math.min(100 / widths.length, layoutWidth > 0 ? (MIN_COLUMN_PX / layoutWidth) * 100 : Infinity);
  return { table, widths, index: cell.cellIndex, min };
}

/**
 * Column `index` set to `percent` (held so every column keeps its minimum);
 * the others keep their shares above the minimum, scaled to fill the rest.
 */
export function widthsWithColumn(widths: readonly number[], index: number, percent: number, min: number): number[] {
  const n = widths.length;
  const set = Math.min(Math.max(percent, min), 100 - min * (n - 1));
  const excess = widths.map((w, j) => (j === index ? 0 : Math.max(0, w - min)));
  const total = excess.reduce((a, b) => a + b, 0);
  const rest = 100 - set - min * (n - 1);
  return widths.map((_, j) => {
    if (j === index) return set;
    return min + (total > 0 ? (rest * excess[j]!) / total : rest / (n - 1));
  });
}

function moved<T>(items: readonly T[], from: number, to: number): T[] {
  const copy = [...items];
  const [item] = copy.splice(from, 1);
  copy.splice(to, 0, item!);
  return copy;
}

/** The column-width tools of one editor. */
export class TableColumns {
  private readonly host: TableColumnsHost;

  constructor(host: TableColumnsHost) {
    this.host = host;
  }

  /** Sets the width of the caret's column, the others sharing what is left; false outside a uniform table. */
  setWidth(percent: number): boolean {
    const host = this.host;
    host.focus();
    const context = columnWidthContext(host.tables.cell());
    if (!context || !Number.isFinite(percent) || context.widths.length < 2) return false;
    const { table, widths, index, min } = context;
    host.edit('Column width', () => applyColumnWidths(table, widthsWithColumn(widths, index, percent, min)));
    return true;
  }

  equalWidths(): boolean {
    const host = this.host;
    host.focus();
    const context = columnWidthContext(host.tables.cell());
    if (!context) return false;
    const { table, widths } = context;
    host.edit('Equal column widths', () => applyColumnWidths(table, widths.map(() => 1)));
    return true;
  }

  move(table: HTMLTableElement, from: number, to: number): boolean {
    const host = this.host;
    if (!host.flow.contains(table) || !Number.isInteger(from) || !Number.isInteger(to)) return false;
    const widths = columnPercentWidths(table);
    if (!widths) return false;
    const n = widths.length;
    if (from < 0 || to < 0 || from >= n || to >= n || from === to) return false;
    host.edit('Move column', () => {
      for (const row of Array.from(table.rows)) row.replaceChildren(...moved(Array.from(row.cells), from, to));
      applyColumnWidths(table, moved(widths, from, to));
      host.selection.caretTo(table.rows[0]?.cells[to]);
    });
    return true;
  }
}
