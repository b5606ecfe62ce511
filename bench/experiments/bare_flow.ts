// The flow alone on a bare page, for the experiments' own ways of placing it:
// the document's look at the real page width, and an empty `page-rules` sheet
// after the look and any sheets of the experiment's own.

import { DEFAULT_PAGE_SETUP, documentCss, pageGeometry } from '../../web/document/page_setup';

export function bareFlow(ownSheets: HTMLStyleElement[] = []): { flow: HTMLElement; sheet: CSSStyleSheet } {
  for (const id of ['page-rules', 'page-view-rules', 'page-stack']) document.getElementById(id)?.remove();
  document.body.innerHTML =
    '<div style="position:relative"><div id="page-stack" style="position:relative"><div id="flow" contenteditable="true" style="position:absolute"></div></div></div>';
  const look = document.createElement('style');
  look.textContent = documentCss('#flow');
  const styleEl = document.createElement('style');
  styleEl.id = 'page-rules';
  document.head.append(look, ...ownSheets, styleEl);
  const flow = document.getElementById('flow')!;
  flow.style.width = `${pageGeometry(DEFAULT_PAGE_SETUP).contentWidth}px`;
  return { flow, sheet: styleEl.sheet! };
}
