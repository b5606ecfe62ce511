// HTML that another program offers on the clipboard, or drags in, reaches the
// page only after WebKit has laid it out on a blank page of its own and
// written it out again: every top-level element then carries that page's
// inherited look as inline style (black text, normal weight, start alignment
// and the like). That look is no formatting of the other program's; left in,
// it would paint pasted headings black over the document's own styles.

import { FRAGMENT_ATTRIBUTE } from './sanitize';

/** The blank page's look as WebKit writes it out; a value the other program set differs and stays. */
const BLANK_PAGE_LOOK: Readonly<Record<string, string>> = {
  'caret-color': 'rgb(0, 0, 0)',
  color: 'rgb(0, 0, 0)',
  'font-family': '-webkit-standard',
  'font-size': 'medium',
  'font-style': 'normal',
  'font-variant-caps': 'normal',
  'font-weight': '400',
  'letter-spacing': 'normal',
  orphans: 'auto',
  'text-align': 'start',
  'text-indent': '0px',
  'text-transform': 'none',
  'white-space': 'normal',
  widows: 'auto',
  'word-spacing': '0px',
  '-webkit-tap-highlight-color': 'rgba(0, 0, 0, 0.4)',
  '-webkit-text-stroke-width': '0px',
  'text-decoration': 'none',
  // Written on the span that holds loose text.
  display: 'inline',
  float: 'none',
};

function dropBlankPageLook(element: HTMLElement): boolean {
  const style = element.style;
  let dropped = false;
  for (const [property, value] of Object.entries(BLANK_PAGE_LOOK)) {
    if (style.getPropertyValue(property) !== value) continue;
    style.removeProperty(property);
    dropped = true;
  }
  if (dropped && style.length === 0) element.removeAttribute('style');
  return dropped;
}

/**
 * Clipboard or drag HTML without the look WebKit adds to its top-level
 * elements. HTML copied in this editor never passes through that rewriting and
 * comes back unchanged.
 */
export function withoutInterchangeStyle(html: string): string {
  if (!html) return html;
  const doc = new DOMParser().parseFromString(html, 'text/html');
  if (doc.querySelector(`[${FRAGMENT_ATTRIBUTE}]`)) return html;
  let changed = false;
  for (const element of Array.from(doc.body.children)) {
    if (element instanceof HTMLElement && element.hasAttribute('style')) changed = dropBlankPageLook(element) || changed;
  }
  return changed ? doc.body.innerHTML : html;
}
