// The printed copy of a document with headers or footers: one sheet per
// screen page holding the blocks that begin on that page. The printer wraps
// text with metrics of its own, so a block may come out a line taller or
// shorter than on screen: the blocks stand in normal flow inside the page's
// text box, each as far below the one before as on screen, so a taller block
// pushes the rest down instead of lying over them, and a page that no longer
// fits is scaled down (`fitPrintedPages`).

import type { LayoutUnit } from './flow_changes';
import { leftInFlow } from './flow_top';
import { pageOfEach } from './page_runs';
import type { RegionPlaceKind, RegionPager } from './page_regions_layout';
import { isList } from './unstacked';

export interface PrintPager extends RegionPager {
  readonly pitch: number;
  units(): LayoutUnit[];
}

/** The HTML a page shows for a kind of box, "" when there is nothing to print. */
export type RegionHtml = (page: number, kind: RegionPlaceKind) => string;

/** A sheet of paper in whole CSS pixels, none beyond the paper's edge. */
export interface PaperPx {
  width: number;
  height: number;
}

/** A list item alone, inside a shallow copy of its list that keeps its number. */
function itemInList(item: HTMLElement, list: HTMLElement): HTMLElement {
  const copy = list.cloneNode(false) as HTMLElement;
  if (copy instanceof HTMLOListElement && list instanceof HTMLOListElement) {
    const start = list.hasAttribute('start') ? list.start : 1;
    copy.start = start + Array.prototype.indexOf.call(list.children, item);
  }
  const clone = item.cloneNode(true) as HTMLElement;
  // The space around the item is its list copy's.
  clone.style.marginTop = '0';
  clone.style.marginBottom = '0';
  copy.append(clone);
  return copy;
}

function printedSheet(paper: PaperPx): HTMLElement {
  const sheet = document.createElement('section');
  sheet.className = 'printed-page';
  sheet.style.width = `${paper.width}px`;
  sheet.style.height = `${paper.height}px`;
  return sheet;
}

/** One sheet per page, of the page's own size unless `paper` is given. */
export function printPages(container: HTMLElement, pager: PrintPager, regionHtml: RegionHtml, paper?: PaperPx): void {
  const geometry = pager.geometry;
  if (!geometry) return;
  const sheetSize = paper ?? { width: geometry.width, height: geometry.height };
  const pitch = pager.pitch;
  const bodies: HTMLElement[] = [];
  for (let page = 0; page < pager.pages; page++) {
    const sheet = printedSheet(sheetSize);
    for (const kind of ['header', 'footer'] as const) {
      const html = regionHtml(page, kind);
      if (html === '') continue;
      const region = document.createElement(kind);
      region.className = 'printed-region';
      region.innerHTML = html;
      region.style.left = `${geometry.left}px`;
      region.style.width = `${geometry.contentWidth}px`;
      if (kind === 'header') region.style.top = `${geometry.header}px`;
      else region.style.bottom = `${geometry.footer}px`;
      sheet.append(region);
    }
    const body = document.createElement('div');
    body.className = 'printed-body';
    body.style.left = `${geometry.left}px`;
    body.style.top = `${geometry.top}px`;
    body.style.width = `${geometry.contentWidth}px`;
    body.style.height = `${geometry.contentHeight}px`;
    sheet.append(body);
    bodies.push(body);
    container.append(sheet);
  }
  // Where the block before on the same page ends, in flow y.
  let page = -1;
  let above = 0;
  const units = pager.units();
  const tops = units.map(({ el }) => pager.topOf(el));
  const pages = pageOfEach(tops, (y) => pager.pageAt(y));
  for (const [k, { el }] of units.entries()) {
    if (el.matches('hr.page-break')) continue;
    const top = tops[k]!;
    const at = pages[k]!;
    const body = bodies[at];
    if (!body) continue;
    if (at !== page) {
      page = at;
      above = at * pitch;
    }
    const list = el.parentElement && el.parentElement !== pager.flow && isList(el.parentElement) ? el.parentElement : null;
    const block = list ?? el;
    const clone = list ? itemInList(el, list) : (el.cloneNode(true) as HTMLElement);
    // From offsets: the screen's zoom and the moves of pages set side by side are no part of the paper.
    clone.style.margin = `${top - above}px 0 0 ${leftInFlow(pager.flow, block)}px`;
    clone.style.width = `${block.offsetWidth}px`;
    body.append(clone);
    above = top + el.offsetHeight;
  }
}

/**
 * Scales down the blocks of each printed page whose text box they overflow,
 * as laid out now: the caller lays the copy out as the printer will.
 */
export function fitPrintedPages(container: HTMLElement): void {
  for (const body of container.querySelectorAll<HTMLElement>('.printed-body')) {
    const room = body.clientHeight;
    const needed = body.scrollHeight;
    if (needed <= room) continue;
    body.style.setProperty('--printed-fit', String(room / needed));
    body.classList.add('printed-fitted');
  }
}
