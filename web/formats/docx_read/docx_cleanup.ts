// Tidying a converted part: page breaks lifted out of the blocks they were typed
// in, and neighbouring runs of the same look joined; and the check that the part
// nests no deeper than HTML can hold.
import { mergeAdjacentInlines as mergeInlines } from '../../document/inline_merge';
import { nestsDeeperThan } from '../package/tree_depth';

const BREAKABLE_BLOCKS = 'p, h1, h2, h3, h4, blockquote, li, td';
const MERGEABLE = new Set(['span', 'b', 'i', 'u', 's', 'sup', 'sub']);
// HTML parsers stop nesting elements at about 512 levels, and the editor parses the
// converted HTML again wherever it takes it in (WebKit's fragment parser even stalls
// on tables at that depth). Lists nest by indent, not by the XML's depth, so the
// converted part is measured itself; this leaves room for what wraps it.
const MAX_HTML_DEPTH = 400;
const DAMAGED = 'The Word document is damaged';

/** Refuses a converted part nested deeper than the editor can take in. */
export function checkNesting(body: HTMLElement): void {
  if (nestsDeeperThan(body, MAX_HTML_DEPTH)) throw new Error(DAMAGED);
}

function isEmptyHalf(element: Element): boolean {
  return element.textContent === '' && !element.querySelector('img');
}

/** Splits the block around each page-break rule inside it; inside list items and cells the rule goes. */
export function hoistPageBreaks(body: HTMLElement): void {
  for (const rule of Array.from(body.querySelectorAll('hr.page-break'))) {
    if (!body.contains(rule)) continue; // went with an empty half of an earlier split
    const block = rule.parentElement?.closest(BREAKABLE_BLOCKS);
    if (!block || !body.contains(block)) continue;
    if (block.localName === 'li' || block.localName === 'td') {
      rule.remove();
      continue;
    }
    const range = block.ownerDocument.createRange();
    range.setStartAfter(rule);
    range.setEnd(block, block.childNodes.length);
    const rest = block.cloneNode(false) as Element;
    rest.appendChild(range.extractContents());
    rule.remove();
    block.after(rule, rest);
    if (isEmptyHalf(block)) block.remove();
    if (isEmptyHalf(rest)) rest.remove();
  }
}

function sameLook(a: Element, b: Element): boolean {
  return a.localName === b.localName && MERGEABLE.has(a.localName) && a.getAttribute('style') === b.getAttribute('style');
}

/** Joins neighbouring formatting elements of the same tag and style, then neighbouring texts. */
export function mergeAdjacentInlines(element: Element): void {
  mergeInlines(element, sameLook);
}
