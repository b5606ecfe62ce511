// The engine alone on the benches' flow, the figure our pagination and our
// document loads are held against: the same paragraphs, the document's own
// look and the page's text width, parsed and laid out once in a plain block
// with no paginator, no editor and no core call, then laid out again at a
// letter page's text width, the engine's share of a page size change. The
// window's page is cleared first, so nothing of ours is laid out beside it.

import { DEFAULT_PAGE_SETUP, documentCss, pageGeometry } from '../web/document/page_setup';
import { paragraphs } from './paragraphs.mjs';

export interface BareLayout {
  paragraphs: number;
  /** Setting the flow's HTML: parsing and building its nodes. */
  parseMs: number;
  /** The first layout of the parsed flow: style and layout of every block. */
  layoutMs: number;
  /** The flow laid out again at the text width of a letter page: every line wrapped anew. */
  rewrapMs: number;
  /** The flow's height in pages of the default setup's text height. */
  pages: number;
}

export function runBareLayout(size: number): BareLayout {
  const geometry = pageGeometry(DEFAULT_PAGE_SETUP);
  const html = paragraphs(size);
  document.body.replaceChildren();
  for (const sheet of document.querySelectorAll('style, link[rel="stylesheet"]')) sheet.remove();
  const look = document.createElement('style');
  look.textContent = `${documentCss('#bare-flow')}\n#bare-flow { width: ${geometry.contentWidth}px; }`;
  document.head.append(look);
  const flow = document.createElement('div');
  flow.id = 'bare-flow';
  document.body.append(flow);
  void flow.offsetHeight;

  const start = performance.now();
  flow.innerHTML = html;
  const parsed = performance.now();
  const height = flow.offsetHeight;
  const laidOut = performance.now();
  flow.style.width = `${pageGeometry({ ...DEFAULT_PAGE_SETUP, size: 'letter' }).contentWidth}px`;
  void flow.offsetHeight;
  const rewrapped = performance.now();
  return {
    paragraphs: size,
    parseMs: parsed - start,
    layoutMs: laidOut - parsed,
    rewrapMs: rewrapped - laidOut,
    pages: Math.ceil(height / geometry.contentHeight),
  };
}

globalThis.brinmorBareLayout = runBareLayout;
