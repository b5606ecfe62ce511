// Tables in the flow: the cell at the caret, inserting a table, rows and
// columns in and out, and Tab moving between cells, past the last one into a
// new row.

import type { DocumentSize } from '../document/document_limits';
import type { FlowSelection } from './flow_selection';
import { applyColumnWidths, columnPercentWidths } from './table_columns';

export type TableAction = 'row-above' | 'row-below' | 'col-left' | 'col-right' | 'row-delete' | 'col-delete' | 'table-delete';

/** What table editing needs of its editor. */
export interface TableHost {
  readonly flow: HTMLElement;
  readonly selection: Pick<FlowSelection, 'elementAtCaret' | 'topBlock' | 'select' | 'caretTo'>;
  edit<T>(label: string, change: () => T): T | undefined;
  /** Throws, as a paste past the size limits is refused, when the flow with `added` would be past them. */
  requireRoomFor(added: DocumentSize): void;
}

const ACTION_LABELS: Readonly<Record<TableAction, string>> = {
  'row-above': 'Insert row',
  'row-below': 'Insert row',
  'col-left': 'Insert column',
  'col-right': 'Insert column',
  'row-delete': 'Delete row',
  'col-delete': 'Delete column',
  'table-delete': 'Delete table',
};

function holdingLineBreak<T extends HTMLElement>(element: T): T {
  element.append(document.createElement('br'));
  return element;
}

/** The same element and attributes, merged rows excepted, holding one line break. */
function blankCopy(cell: HTMLTableCellElement): HTMLTableCellElement {
  const blank = cell.cloneNode(false) as HTMLTableCellElement;
  blank.removeAttribute('rowspan');
  return holdingLineBreak(blank);
}

/** What a blank copy of the row adds: the row, and its cells each holding a line break. */
function blankRowSize(row: HTMLTableRowElement): DocumentSize {
  const cells = row.cells.length;
  return { blocks: 1 + cells, elements: 1 + 2 * cells, pictureBytes: 0 };
}

/** What a blank column at `index` adds: a cell, holding a line break, in every row that has one there. */
function blankColumnSize(table: HTMLTableElement, index: number): DocumentSize {
  const cells = Array.from(table.rows).filter((row) => cellAt(row, index)).length;
  return { blocks: cells, elements: 2 * cells, pictureBytes: 0 };
}

function blankRow(row: HTMLTableRowElement): HTMLTableRowElement {
  const copy = row.cloneNode(false) as HTMLTableRowElement;
  copy.append(...Array.from(row.cells, blankCopy));
  return copy;
}

/** The row's cell at `index`, or its last when it has fewer. */
function cellAt(row: HTMLTableRowElement | undefined, index: number): HTMLTableCellElement | undefined {
  if (!row) return undefined;
  return row.cells[Math.min(index, row.cells.length - 1)];
}

function isBlankParagraph(node: Node | null): node is HTMLParagraphElement {
  return (
    node instanceof HTMLParagraphElement && (node.textContent ?? '').trim() === '' && !node.querySelector('img')
  );
}

/** The table tools of one editor. */
export class Tables {
  private readonly host: TableHost;

  constructor(host: TableHost) {
    this.host = host;
  }

  insert(rows: number, columns: number): void {
    const host = this.host;
    // The table, its body, rows and cells, and the paragraph that may follow it; each cell and that paragraph hold a line break.
    const blocks = 3 + rows * (columns + 1);
    host.requireRoomFor({ blocks, elements: blocks + rows * columns + 1, pictureBytes: 0 });
    host.edit('Insert table', () => {
      const table = document.createElement('table');
      const body = table.createTBody();
      for (let r = 0; r < rows; r += 1) {
        const row = body.insertRow();
        for (let c = 0; c < columns; c += 1) row.append(holdingLineBreak(document.createElement('td')));
      }
      const block = host.selection.topBlock();
      if (isBlankParagraph(block)) block.replaceWith(table);
      else if (block?.parentNode === host.flow) (block as ChildNode).after(table);
      else host.flow.append(table);
      // Text can always be written below a table.
      if (!table.nextSibling) table.after(holdingLineBreak(document.createElement('p')));
      host.selection.caretTo(table.rows[0]?.cells[0]);
    });
  }

  /**
   * Changes the caret's table; false when the caret is in none. Throws,
   * changing nothing, when new rows or columns would leave the document past
   * the size limits.
   */
  change(action: TableAction): boolean {
    const host = this.host;
    const cell = this.cell();
    const row = cell?.parentElement;
    const table = cell?.closest('table');
    if (!cell || !(row instanceof HTMLTableRowElement) || !table) return false;
    const index = cell.cellIndex;
    if (action === 'row-above' || action === 'row-below') host.requireRoomFor(blankRowSize(row));
    if (action === 'col-left' || action === 'col-right') host.requireRoomFor(blankColumnSize(table, index));
    const widths = table.style.tableLayout === 'fixed' ? columnPercentWidths(table) : null;
    let newWidths = widths;

    const removeTable = (): void => {
      const paragraph = holdingLineBreak(document.createElement('p'));
      table.replaceWith(paragraph);
      host.selection.caretTo(paragraph);
    };

    host.edit(ACTION_LABELS[action], () => {
      switch (action) {
        case 'row-above':
          row.before(blankRow(row));
          break;
        case 'row-below':
          row.after(blankRow(row));
          break;
        case 'col-left':
        case 'col-right':
          for (const r of Array.from(table.rows)) {
            const at = cellAt(r, index);
            if (!at) continue;
            if (action === 'col-left') at.before(blankCopy(at));
            else at.after(blankCopy(at));
          }
          if (widths) {
            const half = (widths[index] ?? 0) / 2;
            newWidths = [...widths];
            newWidths.splice(index, 1, half, half);
          }
          break;
        case 'row-delete': {
          const rows = Array.from(table.rows);
          if (rows.length <= 1) {
            removeTable();
            break;
          }
          const at = rows.indexOf(row);
          const next = rows[at + 1] ?? rows[at - 1];
          row.remove();
          host.selection.caretTo(cellAt(next, index));
          break;
        }
        case 'col-delete':
          for (const r of Array.from(table.rows)) cellAt(r, index)?.remove();
          if (!table.querySelector('td, th')) {
            removeTable();
            break;
          }
          newWidths = widths ? widths.filter((_, i) => i !== index) : null;
          host.selection.caretTo(cellAt(row, index));
          break;
        case 'table-delete':
          removeTable();
          break;
      }
      if (newWidths && newWidths.length > 0 && host.flow.contains(table)) applyColumnWidths(table, newWidths);
    });
    return true;
  }

  /** The cell holding the caret, in this editor's flow. */
  cell(): HTMLTableCellElement | null {
    const host = this.host;
    const found = host.selection.elementAtCaret()?.closest<HTMLTableCellElement>('td, th') ?? null;
    return found && host.flow.contains(found) ? found : null;
  }

  /** Moves the caret `direction` cells on; past the last cell a blank row is added, or refused as `change` refuses one. */
  moveCell(direction: number): void {
    const host = this.host;
    const cell = this.cell();
    const table = cell?.closest('table');
    if (!cell || !table) return;
    const cells = Array.from(table.querySelectorAll<HTMLTableCellElement>('td, th')).filter(
      (c) => c.closest('table') === table,
    );
    const target = cells.indexOf(cell) + direction;
    if (target < 0) return;
    const next = cells[target];
    if (next) {
      const range = document.createRange();
      range.selectNodeContents(next);
      host.selection.select(range);
      return;
    }
    const row = cell.closest('tr');
    if (!row) return;
    host.requireRoomFor(blankRowSize(row));
    host.edit('Insert row', () => {
      // Shallow copies keep every attribute, merged rows included.
      const copy = row.cloneNode(false) as HTMLTableRowElement;
      for (const c of Array.from(row.cells)) copy.append(holdingLineBreak(c.cloneNode(false) as HTMLTableCellElement));
      row.after(copy);
      host.selection.caretTo(copy.cells[0]);
    });
  }
}
