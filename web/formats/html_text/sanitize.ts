import { mergeAdjacentInlines } from '../../document/inline_merge';
import { boundNestedFontSizes, boundSizeAttributes, boundStyle } from './page_reach';
import { isScriptUrl } from './url_policy';

// Cleaning of foreign HTML (opened files, Word bodies, pasted or dropped content,
// agent input).
//
// Callers hand in a root that lives in an inert document (DOMParser,
// createHTMLDocument): inside the live page, attributes such as onerror would fire
// before they could be removed.

export const BLOCK_TAGS: ReadonlySet<string> = new Set([
  'P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'LI', 'TABLE', 'THEAD', 'TBODY',
  'TFOOT', 'TR', 'TD', 'TH', 'BLOCKQUOTE', 'PRE', 'HR', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER',
  'MAIN', 'NAV', 'ASIDE', 'FIGURE', 'FIGCAPTION', 'DL', 'DT', 'DD',
]);

export const UNSAFE_ELEMENTS =
  'script, style, link, meta, title, base, iframe, frame, frameset, object, embed, applet, form, ' +
  'input, button, select, textarea, noscript, template, canvas, video, audio, svg, math';

export const FRAGMENT_MARKER = '<span data-brinmorwrite-fragment></span>';
export const FRAGMENT_ATTRIBUTE = 'data-brinmorwrite-fragment';

const KEPT_CLASSES: ReadonlySet<string> = new Set(['title', 'subtitle', 'page-break', 'section-break']);

// The editor applies fonts through font elements of this family; foreign HTML
// must not be able to smuggle such elements in and have the editor turn them into
// whatever style it happens to hold under that index.
const MARKER_FAMILY = 'daviridurodoviru';

const COLLAPSIBLE_RUN = /[ \t\r\n]+/g;
const BLANK_TEXT = /^[ \t\r\n]*$/;
const ASCII_BLANK = /^[ \t\n\f\r]*$/;

export interface SanitizeOptions {
  collapse?: boolean;
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function unwrapElement(element: Element): void {
  element.replaceWith(...Array.from(element.childNodes));
}

function isElement(node: Node): node is Element {
  return node.nodeType === Node.ELEMENT_NODE;
}

function isText(node: Node): node is Text {
  return node.nodeType === Node.TEXT_NODE;
}

function isBoundaryElement(element: Element): boolean {
  return BLOCK_TAGS.has(element.tagName) || element.tagName === 'BR';
}

function preservesWhitespace(text: Text, root: Node): boolean {
  for (let node = text.parentElement; node; node = node.parentElement) {
    if (node.tagName === 'PRE') return true;
    const style = node.getAttribute('style');
    if (style !== null && (style.includes('white-space: pre') || style.includes('white-space:pre'))) {
      return true;
    }
    if (node === root) break;
  }
  return false;
}

// What a reader meets next on one side of a text node, within its line: a block
// boundary (or BR), collapsible white space, or something visible. Empty inline
// elements are looked through, as the browser does when it collapses white space.
type Side = 'boundary' | 'space' | 'solid';

function sideWithin(node: Node, root: Node, backwards: boolean): Side | null {
  if (isText(node)) {
    if (node.data === '') return null;
    if (preservesWhitespace(node, root)) return 'solid';
    // Text before the current node is already collapsed; text after it is not yet,
    // and a blank run there will be dropped because it follows a space.
    if (backwards) return node.data.endsWith(' ') ? 'space' : 'solid';
    return BLANK_TEXT.test(node.data) ? null : 'solid';
  }
  if (!isElement(node)) return null;
  if (isBoundaryElement(node)) return 'boundary';
  if (node.tagName === 'IMG') return 'solid';
  const children = Array.from(node.childNodes);
  if (backwards) children.reverse();
  for (const child of children) {
    const side = sideWithin(child, root, backwards);
    if (side) return side;
  }
  return null;
}

function sideOf(text: Text, root: Node, backwards: boolean): Side {
  let current: Node = text;
  for (;;) {
    for (
      let sibling = backwards ? current.previousSibling : current.nextSibling;
      sibling;
      sibling = backwards ? sibling.previousSibling : sibling.nextSibling
    ) {
      const side = sideWithin(sibling, root, backwards);
      if (side) return side;
    }
    const parent = current.parentNode;
    // The root's own edge bounds only the text standing directly in it: a
    // fragment's inline element ends where the pasted text meets the document,
    // so its edge space must stay.
    if (parent === root && current !== text) return 'solid';
    if (!parent || parent === root || !isElement(parent) || BLOCK_TAGS.has(parent.tagName)) {
      return 'boundary';
    }
    current = parent;
  }
}

export function collapseWhitespace(root: Node): void {
  const texts: Text[] = [];
  const walker = (root.ownerDocument ?? (root as Document)).createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node as Text);
  for (const text of texts) {
    if (preservesWhitespace(text, root)) continue;
    let value = text.data.replace(COLLAPSIBLE_RUN, ' ');
    // A space after a boundary or after another collapsible space shows as nothing,
    // even when an inline element's edge lies between them.
    if (value.startsWith(' ') && sideOf(text, root, true) !== 'solid') value = value.slice(1);
    if (value.endsWith(' ') && sideOf(text, root, false) === 'boundary') value = value.slice(0, -1);
    if (value === '') text.remove();
    else if (value !== text.data) text.data = value;
  }
}

export function trimBlankEdges(root: Node): void {
  while (root.firstChild && isText(root.firstChild) && ASCII_BLANK.test(root.firstChild.data)) {
    root.firstChild.remove();
  }
  while (root.lastChild && isText(root.lastChild) && ASCII_BLANK.test(root.lastChild.data)) {
    root.lastChild.remove();
  }
}

function hasMarkerFamily(value: string): boolean {
  return value.toLowerCase().includes(MARKER_FAMILY);
}

function cleanAttributes(element: Element): void {
  for (const { name, value } of Array.from(element.attributes)) {
    const lower = name.toLowerCase();
    const drop =
      lower.startsWith('on') ||
      lower === 'contenteditable' ||
      lower === 'id' ||
      lower.startsWith('data-') ||
      ((lower === 'href' || lower === 'src') && isScriptUrl(value)) ||
      (lower === 'face' && hasMarkerFamily(value));
    if (drop) element.removeAttribute(name);
  }
}

function cleanClasses(element: Element): void {
  const value = element.getAttribute('class');
  if (!value) return;
  const kept = value.split(/\s+/).filter((name) => KEPT_CLASSES.has(name));
  if (kept.length) element.setAttribute('class', kept.join(' '));
  else element.removeAttribute('class');
}

function cleanStyle(element: Element): void {
  if (!element.hasAttribute('style') || !(element instanceof HTMLElement)) return;
  // Rewriting through the style object also drops what the CSS parser does not
  // know, which is how the Word-only "mso-" properties disappear.
  const style = element.style;
  for (const property of Array.from(style)) {
    // Word's own properties, and the browser's: the engine prefixed ones and the
    // caret colour are no formatting of the text.
    if (property.startsWith('mso-') || property.startsWith('-webkit-') || property === 'caret-color') {
      style.removeProperty(property);
    }
  }
  style.removeProperty('position');
  style.removeProperty('white-space');
  if (hasMarkerFamily(style.getPropertyValue('font-family'))) style.removeProperty('font-family');
  boundStyle(style);
  if (style.length === 0) element.removeAttribute('style');
  else element.setAttribute('style', style.cssText);
}

// Elements that only give their text a look. Two neighbours of one look show as
// one; kept apart, thousands of them in one word cost WebKit seconds to break
// into lines.
const TEXT_LOOK_ELEMENTS: ReadonlySet<string> = new Set([
  'SPAN', 'B', 'STRONG', 'I', 'EM', 'U', 'S', 'STRIKE', 'SUP', 'SUB', 'FONT', 'MARK', 'SMALL',
]);
// Styles that look the same split or whole; margins, padding, borders and the
// like would be drawn once instead of twice.
const TEXT_LOOK_PROPERTY = /^(?:color|background-color|font(?:-.*)?|text-decoration(?:-.*)?|letter-spacing|word-spacing|text-transform|vertical-align)$/;

function sameTextLook(a: Element, b: Element): boolean {
  if (a.tagName !== b.tagName || !TEXT_LOOK_ELEMENTS.has(a.tagName) || a.attributes.length !== b.attributes.length) return false;
  for (const { name, value } of Array.from(a.attributes)) if (b.getAttribute(name) !== value) return false;
  return !(a instanceof HTMLElement) || Array.from(a.style).every((property) => TEXT_LOOK_PROPERTY.test(property));
}

export function sanitizeHtml<T extends Element>(root: T, options: SanitizeOptions = {}): T {
  const collapse = options.collapse ?? true;
  for (const element of Array.from(root.querySelectorAll(UNSAFE_ELEMENTS))) element.remove();

  const comments: Comment[] = [];
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_COMMENT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) comments.push(node as Comment);
  for (const comment of comments) comment.remove();

  if (collapse) collapseWhitespace(root);

  for (const element of Array.from(root.querySelectorAll('*'))) {
    if (element.tagName.includes(':')) {
      unwrapElement(element);
      continue;
    }
    const hadMarkerFace = element.tagName === 'FONT' && hasMarkerFamily(element.getAttribute('face') ?? '');
    cleanAttributes(element);
    cleanClasses(element);
    cleanStyle(element);
    boundSizeAttributes(element);
    if (element.attributes.length === 0 && (element.tagName === 'SPAN' || hadMarkerFace)) {
      unwrapElement(element);
    }
  }
  boundNestedFontSizes(root);
  mergeAdjacentInlines(root, sameTextLook);
  return root;
}

export function sanitizeFragment(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const fromEditor = doc.querySelector(`[${FRAGMENT_ATTRIBUTE}]`) !== null;
  sanitizeHtml(doc.body, { collapse: !fromEditor });
  trimBlankEdges(doc.body);
  return doc.body.innerHTML;
}
