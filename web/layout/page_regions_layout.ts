// Where header and footer boxes sit on the pages, where section breaks fall,
// and how far the body's margins must widen so that every box fits. Positions
// are worked out once per page, for both of its boxes.

import type { PageGeometry } from '../document/page_setup';

export type RegionPlaceKind = 'header' | 'footer';

/** What the boxes need of the paginator. */
export interface RegionPager {
  readonly geometry: PageGeometry | null;
  readonly pages: number;
  readonly flow: HTMLElement;
  readonly stack: HTMLElement;
  pagePosition(index: number): { x: number; y: number };
  pageAt(y: number): number;
  topOf(el: HTMLElement): number;
}

/** A box's place in the stack; a header hangs from `top`, a footer stands on `bottom`. */
export interface RegionPlace {
  left: number;
  width: number;
  top: number | null;
  bottom: number | null;
  maxHeight: number;
}

/** Room kept between a box and the body text, in pixels. */
export const REGION_GAP = 8;

/** For each `hr.section-break` in document order, the first page after it. */
export function sectionBreakPages(pager: RegionPager): number[] {
  return Array.from(pager.flow.querySelectorAll<HTMLElement>('hr.section-break'), (hr) => pager.pageAt(pager.topOf(hr)) + 1);
}

/** The header and footer distances: the setup's, not those of a widened geometry. */
function regionDistances(base: PageGeometry | null, geometry: PageGeometry): Record<RegionPlaceKind, number> {
  const from = base ?? geometry;
  return { header: from.header, footer: from.footer };
}

/** Both boxes of one page; `stackHeight` is read once per drawing by the caller. */
export function regionPlaces(
  pager: RegionPager,
  geometry: PageGeometry,
  base: PageGeometry | null,
  page: number,
  stackHeight: number,
): Record<RegionPlaceKind, RegionPlace> {
  const { x, y } = pager.pagePosition(page);
  const d = regionDistances(base, geometry);
  const left = x + geometry.left;
  const width = geometry.contentWidth;
  return {
    header: { left, width, top: y + d.header, bottom: null, maxHeight: Math.max(0, geometry.top - d.header - REGION_GAP) },
    footer: {
      left,
      width,
      top: null,
      bottom: stackHeight - y - geometry.height + d.footer,
      maxHeight: Math.max(0, geometry.bottom - d.footer - REGION_GAP),
    },
  };
}

/**
 * The body geometry that gives the tallest header and footer room, never
 * more than a third of the page each (or the setup's margin when that is
 * larger), or null when the geometry in force already matches. `heights`
 * are the boxes' content heights.
 */
export function widenedGeometry(
  base: PageGeometry,
  current: PageGeometry,
  heights: Record<RegionPlaceKind, number>,
): PageGeometry | null {
  const third = base.height / 3;
  const top = Math.min(Math.max(base.top, base.header + heights.header + REGION_GAP), Math.max(base.top, third));
  const bottom = Math.min(
    Math.max(base.bottom, base.footer + heights.footer + REGION_GAP),
    Math.max(base.bottom, third),
  );
  if (Math.abs(top - current.top) <= 0.5 && Math.abs(bottom - current.bottom) <= 0.5) return null;
  return { ...base, top, bottom, contentHeight: base.height - top - bottom };
}
