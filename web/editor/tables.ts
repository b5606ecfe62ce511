// Tables in the flow: the cell at the caret, and Tab moving between cells,
// past the last one into a new row.

/** What table editing needs of its editor. */
export interface TableHost {
  readonly flow: HTMLElement;
  elementAtCaret(): Element | null;
  select(range: Range): void;
  caretTo(element: Element | null | undefined, atEnd?: boolean): void;
  edit<T>(label: string, change: () => T): T | undefined;
}

export function cellAtCaret(host: TableHost): HTMLTableCellElement | null {
  const found = host.elementAtCaret()?.closest<HTMLTableCellElement>('td, th') ?? null;
  return found && host.flow.contains(found) ? found : null;
}

/** Moves the caret `direction` cells on; past the last cell a blank row is added. */
export function moveCell(host: TableHost, direction: number): void {
  const cell = cellAtCaret(host);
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
    host.select(range);
    return;
  }
  const row = cell.closest('tr');
  if (!row) return;
  host.edit('Insert row', () => {
    const copy = row.cloneNode(false) as HTMLTableRowElement;
    for (const c of Array.from(row.cells)) {
      const blank = c.cloneNode(false) as HTMLTableCellElement;
      blank.append(document.createElement('br'));
      copy.append(blank);
    }
    row.after(copy);
    host.caretTo(copy.cells[0]);
  });
}
