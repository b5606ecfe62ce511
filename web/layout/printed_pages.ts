// The printed copy of a document with headers or footers: one fixed-size
// page per screen page, each block placed where the paginator put it, so
// that the paper shows the same pages with their own header and footer.

import type { LayoutUnit } from './flow_changes';
import { leftInFlow } from './flow_top';
import type { RegionPlaceKind, RegionPager } from './page_regions_layout';
import { isList } from './unstacked';

export interface PrintPager extends RegionPager {
  readonly pitch: number;
  units(): LayoutUnit[];
}

/** The HTML a page shows for a kind of box, "" when there is nothing to print. */
export type RegionHtml = (page: number, kind: RegionPlaceKind) => string;

function placed<T extends HTMLElement>(el: T, left: number, top: number, width: number): T {
  el.style.position = 'absolute';
  el.style.left = `${left}px`;
  el.style.top = `${top}px`;
  el.style.width = `${width}px`;
  el.style.margin = '0';
  return el;
}

/** A list item alone, inside a shallow copy of its list that keeps its number. */
function itemInList(item: HTMLElement, list: HTMLElement): HTMLElement {
  const copy = list.cloneNode(false) as HTMLElement;
  if (copy instanceof HTMLOListElement && list instanceof HTMLOListElement) {
    const start = list.hasAttribute('start') ? list.start : 1;
    copy.start = start + Array.prototype.indexOf.call(list.children, item);
  }
  copy.append(item.cloneNode(true));
  return copy;
}

export function printPages(container: HTMLElement, pager: PrintPager, regionHtml: RegionHtml): void {
  const geometry = pager.geometry;
  if (!geometry) return;
  const pitch = pager.pitch;
  const sheets: HTMLElement[] = [];
  for (let page = 0; page < pager.pages; page++) {
    const sheet = document.createElement('section');
    sheet.className = 'printed-page';
    sheet.style.width = `${geometry.width}px`;
    sheet.style.height = `${geometry.height}px`;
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
    sheets.push(sheet);
    container.append(sheet);
  }
  for (const { el } of pager.units()) {
    if (el.matches('hr.page-break')) continue;
    const top = pager.topOf(el);
    const page = pager.pageAt(top);
    const sheet = sheets[page];
    if (!sheet) continue;
    const list = el.parentElement && el.parentElement !== pager.flow && isList(el.parentElement) ? el.parentElement : null;
    const block = list ?? el;
    // From offsets: the screen's zoom and the moves of pages set side by side are no part of the paper.
    const left = leftInFlow(pager.flow, block);
    const clone = list ? itemInList(el, list) : (el.cloneNode(true) as HTMLElement);
    sheet.append(placed(clone, geometry.left + left, geometry.top + top - page * pitch, block.offsetWidth));
  }
}
