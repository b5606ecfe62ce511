// Tables: the grid as column shares, merged cells as spans, and the table style's
// properties handed to the paragraphs inside.
import { readDeclarations, setDeclarations, type Declarations, type ImportContext } from './docx_context';
import { LIST_ITEM_PROPERTIES } from './docx_lists';
import { attributeByLocalName, childByLocalName, childElements, hexColor, numberAttribute, valOf } from './word_xml';

/** Converts the blocks of `container` into `parent`; tables hand their cells to it. */
export type BlockConverter = (container: Element, ctx: ImportContext, parent: Node) => void;

function round(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  return Math.round(value * factor) / factor;
}

/** Children with that local name, also those inside content controls. */
function childrenThroughSdt(element: Element, localName: string): Element[] {
  const found: Element[] = [];
  for (const child of childElements(element)) {
    if (child.localName === localName) found.push(child);
    else if (child.localName === 'sdt') {
      const content = childByLocalName(child, 'sdtContent');
      if (content) found.push(...childrenThroughSdt(content, localName));
    }
  }
  return found;
}

function isBorderless(tblPr: Element | null, styleBorders: Element | null): boolean {
  const own = childByLocalName(tblPr, 'tblBorders');
  const borders = own && own.children.length > 0 ? own : styleBorders;
  if (!borders) return true;
  return childElements(borders).every((border) => {
    const val = valOf(border);
    return val === 'nil' || val === 'none';
  });
}

function applyGrid(table: HTMLTableElement, tbl: Element, ctx: ImportContext): void {
  const widths = childElements(childByLocalName(tbl, 'tblGrid') ?? tbl, 'gridCol').map((col) => numberAttribute(col, 'w') ?? 0);
  const total = widths.reduce((sum, w) => sum + w, 0);
  if (widths.length === 0 || total <= 0) return;
  const colgroup = ctx.html.createElement('colgroup');
  for (const w of widths) {
    const col = ctx.html.createElement('col');
    col.setAttribute('style', `width: ${round((w / total) * 100, 2)}%`);
    colgroup.appendChild(col);
  }
  table.appendChild(colgroup);
  const declarations: Declarations = [['table-layout', 'fixed']];
  if (total < 0.95 * ctx.contentWidth) declarations.push(['width', `${round((total / ctx.contentWidth) * 100, 1)}%`]);
  setDeclarations(table, declarations);
}

// A cell holding one plain paragraph shows that paragraph's look itself.
function unwrapSingleParagraph(td: HTMLTableCellElement): void {
  const only = td.firstElementChild;
  if (td.childElementCount !== 1 || !only || only.tagName !== 'P') return;
  if (Array.from(only.attributes).some((a) => a.name !== 'style')) return;
  const declarations = readDeclarations(only);
  if (declarations.some(([property]) => !LIST_ITEM_PROPERTIES.includes(property))) return;
  setDeclarations(td, [...readDeclarations(td), ...declarations]);
  only.replaceWith(...Array.from(only.childNodes));
}

export function convertTable(tbl: Element, ctx: ImportContext, convertBlocks: BlockConverter): HTMLTableElement {
  const doc = ctx.html;
  const table = doc.createElement('table');
  applyGrid(table, tbl, ctx);
  const tblPr = childByLocalName(tbl, 'tblPr');
  const styleId = valOf(childByLocalName(tblPr, 'tblStyle')) ?? ctx.styles.defaultTable;
  const borderless = isBorderless(tblPr, ctx.styles.tableBorders(styleId));
  const outer = ctx.table;
  ctx.table = ctx.styles.merged(styleId);
  try {
    const tbody = doc.createElement('tbody');
    // Cells that started a vertical merge, by grid column.
    const merges = new Map<number, HTMLTableCellElement>();
    for (const row of childrenThroughSdt(tbl, 'tr')) {
      const tr = doc.createElement('tr');
      let column = numberAttribute(childByLocalName(childByLocalName(row, 'trPr'), 'gridBefore'), 'val') ?? 0;
      for (const cell of childrenThroughSdt(row, 'tc')) {
        const tcPr = childByLocalName(cell, 'tcPr');
        const span = Math.max(1, numberAttribute(childByLocalName(tcPr, 'gridSpan'), 'val') ?? 1);
        const vMerge = childByLocalName(tcPr, 'vMerge');
        const merge = vMerge ? (valOf(vMerge) ?? 'continue') : null;
        const started = merges.get(column);
        if (merge === 'continue' && started) {
          started.rowSpan += 1;
          column += span;
          continue;
        }
        const td = doc.createElement('td');
        if (span > 1) td.colSpan = span;
        const declarations: Declarations = [];
        const fill = hexColor(attributeByLocalName(childByLocalName(tcPr, 'shd'), 'fill'));
        if (fill) declarations.push(['background-color', fill]);
        if (borderless) declarations.push(['border-style', 'none']);
        setDeclarations(td, declarations);
        convertBlocks(cell, ctx, td);
        unwrapSingleParagraph(td);
        if (merge === 'restart') merges.set(column, td);
        else merges.delete(column);
        column += span;
        tr.appendChild(td);
      }
      tbody.appendChild(tr);
    }
    table.appendChild(tbody);
  } finally {
    ctx.table = outer;
  }
  return table;
}
