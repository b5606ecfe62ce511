// The editor's HTML as WordprocessingML block content, for the body and for
// each header or footer. One writer serves a whole export, so relationship
// ids, drawing ids, numbering and section breaks run on across all parts.
import type { PageGeometry, PageSetup } from '../../document/page_setup';
import { pageGeometry } from '../../document/page_setup';
import type { Picture } from './docx_export_pictures';
import { EMU_PER_PX } from '../docx_read/docx_pictures';
import { cssColorToHex, cssLengthToPt, runPropertiesXml, styleFormat, tagFormat, textRun, type RunFormat } from './docx_export_runs';
import { A_NS, mmToTwips, PIC_NS, WP_NS, xmlElement } from './docx_export_xml';

const PX_PER_MM = 96 / 25.4;
const FIRST_WRITER_ID = 10;

export const DOCX_BLOCK_TAGS: ReadonlySet<string> = new Set([
  'P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'LI', 'TABLE', 'BLOCKQUOTE', 'PRE', 'HR', 'SECTION',
  'ARTICLE', 'HEADER', 'FOOTER', 'MAIN', 'NAV', 'ASIDE', 'FIGURE', 'FIGCAPTION', 'DL', 'DT', 'DD', 'ADDRESS',
]);
const HEADING_STYLES: Readonly<Record<string, string>> = {
  H1: 'Heading1', H2: 'Heading2', H3: 'Heading3', H4: 'Heading4', H5: 'Heading4', H6: 'Heading4',
};
const LIST_FORMATS: Readonly<Record<string, string>> = { a: 'lowerLetter', A: 'upperLetter', i: 'lowerRoman', I: 'upperRoman' };
const LINK_SCHEME = /^(https?|mailto|ftp):/i;
const ZERO_WIDTH_SPACE = /\u200B/g;
const RULE_BORDER = '<w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="A6A6A6"/></w:pBdr>';

export interface Relationship {
  id: string;
  type: string;
  target: string;
  external: boolean;
}

export interface OrderedList {
  format: string;
  start: number;
  depth: number;
}

export interface BlockOptions {
  el?: HTMLElement;
  style?: string;
  numPr?: string;
  continued?: boolean;
  depth?: number;
  format?: RunFormat;
}

interface Slot {
  cell: HTMLTableCellElement;
  column: number;
  rowSpan: number;
  colSpan: number;
  top: boolean;
}

interface TableRow {
  cells: HTMLTableCellElement[];
  inHead: boolean;
}

function isCell(element: Element): element is HTMLTableCellElement {
  return element.tagName === 'TD' || element.tagName === 'TH';
}

/**
 * The rows a browser shows, in the order of the table's rows: head rows first, foot
 * rows last. Cells standing outside any row (an HTML parser leaves them so where it
 * stops nesting) get a row of their own, as the table model gives them.
 */
function tableRows(table: HTMLTableElement): TableRow[] {
  const rows: TableRow[] = [];
  const addRows = (children: readonly Element[], inHead: boolean, bodies = false): void => {
    let loose: HTMLTableCellElement[] = [];
    const flush = (): void => {
      if (loose.length > 0) rows.push({ cells: loose, inHead });
      loose = [];
    };
    for (const child of children) {
      if (isCell(child)) {
        loose.push(child);
        continue;
      }
      flush();
      if (child.tagName === 'TR') rows.push({ cells: Array.from((child as HTMLTableRowElement).cells), inHead });
      else if (bodies && child.tagName === 'TBODY') addRows(Array.from(child.children), inHead);
    }
    flush();
  };
  const sections = Array.from(table.children);
  for (const head of sections.filter((child) => child.tagName === 'THEAD')) addRows(Array.from(head.children), true);
  addRows(sections.filter((child) => child.tagName !== 'THEAD' && child.tagName !== 'TFOOT'), false, true);
  for (const foot of sections.filter((child) => child.tagName === 'TFOOT')) addRows(Array.from(foot.children), false);
  return rows;
}

function isBlock(node: Node): node is HTMLElement {
  return node.nodeType === Node.ELEMENT_NODE && DOCX_BLOCK_TAGS.has((node as Element).tagName);
}

function hasBlockChild(element: Element): boolean {
  return Array.from(element.children).some(isBlock);
}

/** Nodes that make a paragraph: an element, or text other than white space and zero-width spaces. */
function holdsContent(nodes: readonly Node[]): boolean {
  return nodes.some((node) =>
    node.nodeType === Node.ELEMENT_NODE || (node.nodeType === Node.TEXT_NODE && /[^\s\u200B]/.test(node.textContent ?? '')),
  );
}

function isInlineContent(node: Node): boolean {
  return node.nodeType === Node.TEXT_NODE || (node.nodeType === Node.ELEMENT_NODE && !isBlock(node));
}

function positiveNumber(text: string | null): number | undefined {
  const value = Number(text);
  return text !== null && text.trim() !== '' && Number.isFinite(value) && value !== 0 ? value : undefined;
}

function twentieths(points: number | undefined): number | undefined {
  return points === undefined ? undefined : Math.round(points * 20);
}

/** Only the attributes with a value. */
function defined(attributes: Record<string, number | string | undefined>): Record<string, number | string> {
  return Object.fromEntries(Object.entries(attributes).filter(([, v]) => v !== undefined)) as Record<string, number | string>;
}

export class DocxBodyWriter {
  readonly geometry: PageGeometry;
  readonly contentWidth: number;
  readonly pictures: ReadonlyMap<string, Picture>;
  readonly rels: Relationship[] = [];
  readonly lists: OrderedList[] = [];
  drawingId = 0;
  sectionBreaks = 0;

  constructor(setup: PageSetup, pictures: ReadonlyMap<string, Picture>) {
    this.geometry = pageGeometry(setup);
    this.contentWidth = mmToTwips(this.geometry.contentWidth / PX_PER_MM);
    this.pictures = pictures;
  }

  rel(type: string, target: string, external = false): string {
    const id = `rId${this.rels.length + FIRST_WRITER_ID}`;
    this.rels.push({ id, type, target, external });
    return id;
  }

  blocks(container: Element, options: BlockOptions = {}): string {
    let out = '';
    let group: Node[] = [];
    const flush = (): void => {
      if (holdsContent(group)) out += this.paragraph(group, options);
      group = [];
    };
    for (const node of Array.from(container.childNodes)) {
      if (isBlock(node)) {
        flush();
        out += this.block(node, options);
      } else if (isInlineContent(node)) {
        group.push(node);
      }
    }
    flush();
    return out;
  }

  block(element: HTMLElement, options: BlockOptions): string {
    const children = Array.from(element.childNodes);
    switch (element.tagName) {
      case 'UL':
      case 'OL':
        return this.list(element, options.depth ?? 0, options.format ?? {});
      case 'TABLE':
        return this.table(element as HTMLTableElement, options.format);
      case 'HR':
        if (element.classList.contains('section-break')) {
          const index = this.sectionBreaks;
          this.sectionBreaks += 1;
          return `<w:p><w:pPr><w:sectPr data-brinmor-section="${index}"/></w:pPr></w:p>`;
        }
        if (element.classList.contains('page-break')) return '<w:p><w:r><w:br w:type="page"/></w:r></w:p>';
        return `<w:p><w:pPr>${RULE_BORDER}</w:pPr></w:p>`;
      case 'BLOCKQUOTE':
        return hasBlockChild(element)
          ? this.blocks(element, { ...options, style: 'Quote' })
          : this.paragraph(children, { ...options, style: 'Quote', el: element });
      case 'PRE':
        return this.paragraph(children, { ...options, el: element, format: { ...options.format, font: 'Consolas' } });
      default:
        return hasBlockChild(element) ? this.blocks(element, options) : this.paragraph(children, { ...options, el: element });
    }
  }

  paragraph(nodes: readonly Node[], options: BlockOptions): string {
    const el = options.el;
    const style =
      (el && HEADING_STYLES[el.tagName]) ??
      (el?.classList.contains('title') ? 'Title' : el?.classList.contains('subtitle') ? 'Subtitle' : undefined) ??
      options.style ??
      (options.numPr || options.continued ? 'ListParagraph' : undefined);
    let props = style ? xmlElement('w:pStyle', { 'w:val': style }) : '';
    props += options.numPr ?? '';
    if (el) props += this.#paragraphLook(el, options);
    const format = styleFormat(el?.style, options.format ?? {});
    // A paragraph's background is its shading, not its runs'.
    delete format.bg;
    const content = nodes.map((node) => this.inline(node, format)).join('');
    return `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}${content}</w:p>`;
  }

  #paragraphLook(el: HTMLElement, options: BlockOptions): string {
    const style = el.style;
    let out = '';
    const fill = el.tagName === 'TD' || el.tagName === 'TH' ? undefined : cssColorToHex(style.backgroundColor);
    if (fill) out += xmlElement('w:shd', { 'w:val': 'clear', 'w:color': 'auto', 'w:fill': fill });
    const spacing: Record<string, number | string | undefined> = {
      'w:before': twentieths(cssLengthToPt(style.marginTop)),
      'w:after': twentieths(cssLengthToPt(style.marginBottom)),
      ...this.#lineSpacing(style.lineHeight),
    };
    const spacingAttributes = defined(spacing);
    if (Object.keys(spacingAttributes).length > 0) out += xmlElement('w:spacing', spacingAttributes);
    let left = options.numPr ? undefined : twentieths(cssLengthToPt(style.marginLeft));
    if (options.continued && !options.numPr && style.marginLeft === '') left = 720 * ((options.depth ?? 0) + 1);
    const indent = cssLengthToPt(style.textIndent);
    const ind = defined({
      'w:left': left,
      'w:right': twentieths(cssLengthToPt(style.marginRight)),
      'w:hanging': indent !== undefined && indent < 0 ? Math.round(-indent * 20) : undefined,
      'w:firstLine': indent !== undefined && indent >= 0 ? Math.round(indent * 20) : undefined,
    });
    if (Object.keys(ind).length > 0) out += xmlElement('w:ind', ind);
    const align = style.textAlign;
    const jc = align === 'center' ? 'center' : align === 'right' || align === 'end' ? 'right' : align === 'justify' ? 'both' : undefined;
    if (jc) out += xmlElement('w:jc', { 'w:val': jc });
    return out;
  }

  #lineSpacing(lineHeight: string): Record<string, number | string> {
    const text = lineHeight.trim();
    if (/^[\d.]+$/.test(text) && Number.isFinite(Number(text))) {
      return { 'w:line': Math.round(Number(text) * 240), 'w:lineRule': 'auto' };
    }
    const percent = /^([\d.]+)%$/.exec(text);
    if (percent && Number.isFinite(Number(percent[1]))) {
      return { 'w:line': Math.round(Number(percent[1]) * 2.4), 'w:lineRule': 'auto' };
    }
    const points = text === '' ? undefined : cssLengthToPt(text);
    return points === undefined ? {} : { 'w:line': Math.round(points * 20), 'w:lineRule': 'exact' };
  }

  inline(node: Node, format: RunFormat): string {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = (node.textContent ?? '').replace(ZERO_WIDTH_SPACE, '');
      return text
        .split(/([\t\n])/)
        .filter((piece) => piece !== '')
        .map((piece) =>
          piece === '\t'
            ? `<w:r>${runPropertiesXml(format)}<w:tab/></w:r>`
            : piece === '\n'
              ? `<w:r>${runPropertiesXml(format)}<w:br/></w:r>`
              : textRun(piece, format),
        )
        .join('');
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return '';
    const element = node as HTMLElement;
    if (element.tagName === 'BR') return '<w:r><w:br/></w:r>';
    if (element.tagName === 'IMG') return this.image(element as HTMLImageElement);
    const inner = tagFormat(element, format);
    const href = element.tagName === 'A' ? (element.getAttribute('href') ?? '') : '';
    const children = Array.from(element.childNodes);
    if (LINK_SCHEME.test(href)) {
      const id = this.rel('hyperlink', href, true);
      const runs = children.map((child) => this.inline(child, { ...inner, link: true })).join('');
      return `<w:hyperlink r:id="${id}">${runs}</w:hyperlink>`;
    }
    return children.map((child) => this.inline(child, inner)).join('');
  }

  image(img: HTMLImageElement): string {
    const picture = this.pictures.get(img.getAttribute('src') ?? '');
    if (!picture) return '';
    if (picture.id === undefined) {
      const k = this.rels.filter((rel) => rel.type === 'image').length + 1;
      picture.id = this.rel('image', `media/image${k}.${picture.ext}`);
    }
    const styledWidth = cssLengthToPt(img.style.width);
    let width =
      positiveNumber(img.getAttribute('width')) ??
      (styledWidth !== undefined ? styledWidth / 0.75 : undefined) ??
      picture.width;
    let height = positiveNumber(img.getAttribute('height')) ?? (width * picture.height) / picture.width;
    if (width > this.geometry.contentWidth) {
      // A narrowed picture keeps its proportions.
      height *= this.geometry.contentWidth / width;
      width = this.geometry.contentWidth;
    }
    const cx = Math.round(width * EMU_PER_PX);
    const cy = Math.round(height * EMU_PER_PX);
    this.drawingId += 1;
    const id = this.drawingId;
    const name = `Picture ${id}`;
    const extent = `<wp:extent cx="${cx}" cy="${cy}"/><wp:effectExtent l="0" t="0" r="0" b="0"/>`;
    const graphic =
      `<wp:docPr id="${id}" name="${name}"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>` +
      `<a:graphic><a:graphicData uri="${PIC_NS}"><pic:pic><pic:nvPicPr><pic:cNvPr id="${id}" name="${name}"/><pic:cNvPicPr/></pic:nvPicPr>` +
      `<pic:blipFill><a:blip r:embed="${picture.id}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>` +
      `<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>` +
      '</pic:pic></a:graphicData></a:graphic>';
    const float = img.style.cssFloat;
    const placed =
      float === 'left' || float === 'right'
        ? `<wp:anchor distT="0" distB="0" distL="114300" distR="114300" simplePos="0" relativeHeight="${id}" behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1">` +
          '<wp:simplePos x="0" y="0"/>' +
          `<wp:positionH relativeFrom="column"><wp:align>${float}</wp:align></wp:positionH>` +
          '<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>' +
          `${extent}<wp:wrapSquare wrapText="bothSides"/>${graphic}</wp:anchor>`
        : `<wp:inline distT="0" distB="0" distL="0" distR="0">${extent}${graphic}</wp:inline>`;
    return `<w:r><w:drawing xmlns:wp="${WP_NS}" xmlns:a="${A_NS}" xmlns:pic="${PIC_NS}">${placed}</w:drawing></w:r>`;
  }

  list(element: HTMLElement, depth: number, format: RunFormat): string {
    let numId = 1;
    if (element.tagName === 'OL') {
      this.lists.push({
        format: LIST_FORMATS[element.getAttribute('type') ?? ''] ?? 'decimal',
        start: positiveNumber(element.getAttribute('start')) ?? 1,
        depth,
      });
      numId = this.lists.length + 1;
    }
    const numPr = `<w:numPr><w:ilvl w:val="${Math.min(depth, 8)}"/><w:numId w:val="${numId}"/></w:numPr>`;
    let out = '';
    // Text standing in the list itself, outside any item, is shown too.
    let loose: Node[] = [];
    const flushLoose = (): void => {
      if (holdsContent(loose)) out += this.paragraph(loose, { depth, format });
      loose = [];
    };
    for (const node of Array.from(element.childNodes)) {
      if (isInlineContent(node)) {
        loose.push(node);
        continue;
      }
      flushLoose();
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      const child = node as HTMLElement;
      if (child.tagName !== 'LI') {
        out += this.block(child, { depth, format });
        continue;
      }
      const item: BlockOptions = { numPr, depth: depth + 1, format, el: child };
      const nodes = Array.from(child.childNodes);
      const firstBlock = nodes.findIndex(isBlock);
      const head = firstBlock < 0 ? nodes : nodes.slice(0, firstBlock);
      const rest = firstBlock < 0 ? [] : nodes.slice(firstBlock);
      const headHolds = head.some((n) => n.nodeType === Node.ELEMENT_NODE || (n.nodeType === Node.TEXT_NODE && /\S/.test(n.textContent ?? '')));
      const first = rest[0] as HTMLElement | undefined;
      if (headHolds || !first) {
        out += this.paragraph(head, item) + this.restOfItem(rest, depth, format, child);
      } else if (first.tagName === 'UL' || first.tagName === 'OL' || first.tagName === 'TABLE' || hasBlockChild(first)) {
        // A list, a table or a block of blocks is no paragraph's content: the number stands alone above it.
        out += this.paragraph([], item) + this.restOfItem(rest, depth, format, child);
      } else {
        out += this.paragraph(Array.from(first.childNodes), item) + this.restOfItem(rest.slice(1), depth, format, child);
      }
    }
    flushLoose();
    return out;
  }

  /** What follows an item's numbered paragraph: its blocks, and the text between and after them as paragraphs of the item. */
  restOfItem(nodes: readonly Node[], depth: number, format: RunFormat, item?: HTMLElement): string {
    let out = '';
    let tail: Node[] = [];
    const flushTail = (): void => {
      if (holdsContent(tail)) out += this.paragraph(tail, { continued: true, depth, format, el: item });
      tail = [];
    };
    for (const node of nodes) {
      if (!isBlock(node)) {
        if (isInlineContent(node)) tail.push(node);
        continue;
      }
      flushTail();
      out +=
        node.tagName === 'UL' || node.tagName === 'OL'
          ? this.list(node, depth + 1, format)
          : this.block(node, { continued: true, depth, format });
    }
    flushTail();
    return out;
  }

  table(element: HTMLTableElement, format: RunFormat = {}): string {
    const rows = tableRows(element);
    const grid: (Slot | undefined)[][] = rows.map(() => []);
    const cells: HTMLTableCellElement[] = [];
    rows.forEach((row, r) => {
      let column = 0;
      for (const cell of row.cells) {
        cells.push(cell);
        while (grid[r]![column]) column += 1;
        // A row span reaches no further than the rows that exist.
        const rowSpan = Math.min(Math.max(1, cell.rowSpan), rows.length - r);
        const colSpan = Math.max(1, cell.colSpan);
        for (let dr = 0; dr < rowSpan; dr += 1) {
          for (let dc = 0; dc < colSpan; dc += 1) {
            grid[r + dr]![column + dc] = { cell, column, rowSpan, colSpan, top: dr === 0 };
          }
        }
        column += colSpan;
      }
    });
    const columns = Math.max(1, ...grid.map((row) => row.length));
    const fraction = /%$/.test(element.style.width) ? parseFloat(element.style.width) / 100 : 1;
    const tableWidth = Math.round(this.contentWidth * (Number.isFinite(fraction) && fraction > 0 ? Math.min(fraction, 1) : 1));
    const weights = this.#columnWeights(element, columns);
    const sum = weights.reduce((a, b) => a + b, 0);
    const widths = weights.map((w) => Math.round((tableWidth * w) / sum));
    const none = cells.length > 0 && cells.every((cell) => cell.style.borderStyle === 'none' || cell.style.border === 'none');
    const border: Record<string, string | number> = none ? { 'w:val': 'nil' } : { 'w:val': 'single', 'w:sz': 6, 'w:space': 0, 'w:color': '000000' };
    const borders = ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map((edge) => xmlElement(`w:${edge}`, border)).join('');
    let out =
      '<w:tbl><w:tblPr>' +
      xmlElement('w:tblW', { 'w:w': tableWidth, 'w:type': 'dxa' }) +
      `<w:tblBorders>${borders}</w:tblBorders><w:tblLayout w:type="fixed"/>` +
      '<w:tblCellMar><w:left w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar>' +
      '<w:tblLook w:val="04A0" w:firstRow="1" w:lastRow="0" w:firstColumn="1" w:lastColumn="0" w:noHBand="0" w:noVBand="1"/>' +
      `</w:tblPr><w:tblGrid>${widths.map((w) => xmlElement('w:gridCol', { 'w:w': w })).join('')}</w:tblGrid>`;
    grid.forEach((slots, r) => {
      const header = rows[r]?.inHead ? '<w:trPr><w:tblHeader/></w:trPr>' : '';
      out += `<w:tr>${header}`;
      for (let column = 0; column < columns; column += 1) {
        const slot = slots[column];
        if (slot && slot.column !== column) continue;
        const span = slot?.colSpan ?? 1;
        let props = xmlElement('w:tcW', { 'w:w': widths.slice(column, column + span).reduce((a, b) => a + b, 0), 'w:type': 'dxa' });
        if (span > 1) props += xmlElement('w:gridSpan', { 'w:val': span });
        if (slot && slot.rowSpan > 1) props += slot.top ? '<w:vMerge w:val="restart"/>' : '<w:vMerge/>';
        const fill = slot ? cssColorToHex(slot.cell.style.backgroundColor) : undefined;
        if (fill) props += xmlElement('w:shd', { 'w:val': 'clear', 'w:color': 'auto', 'w:fill': fill });
        let content =
          slot?.top
            ? this.blocks(slot.cell, { el: slot.cell, format: slot.cell.tagName === 'TH' ? { ...format, b: true } : format })
            : '';
        if (!content.endsWith('</w:p>') && !content.endsWith('<w:p/>')) content += '<w:p/>';
        out += `<w:tc><w:tcPr>${props}</w:tcPr>${content}</w:tc>`;
      }
      out += '</w:tr>';
    });
    // Word tables have no caption: it is written as the paragraphs above the table.
    const caption = element.caption ? this.blocks(element.caption, { format }) : '';
    return `${caption}${out}</w:tbl>`;
  }

  #columnWeights(element: HTMLTableElement, columns: number): number[] {
    const cols: Element[] = [];
    for (const child of Array.from(element.children)) {
      if (child.tagName === 'COL') cols.push(child);
      else if (child.tagName === 'COLGROUP') cols.push(...Array.from(child.children).filter((c) => c.tagName === 'COL'));
    }
    const weights = cols.map((col) => parseFloat((col as HTMLElement).style.width));
    return weights.length === columns && weights.every((w) => w > 0) ? weights : Array<number>(columns).fill(1);
  }
}
