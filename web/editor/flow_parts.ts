// The flow's HTML as one part per top-level child, kept between calls and
// serialised again only for the children changed since: their concatenation
// is exactly the flow's innerHTML, and a history step then costs what it
// changed. Restoring a snapshot puts back only the children that differ.
// A child holding a large data address (a picture) is a list of pieces with
// the address as a piece of its own, the very string its attribute holds, so
// every entry that serialises the child again shares it instead of a copy.

import { asideImages } from '../document/marked_html';
import type { ChildChanges, FlowChildChanges } from './flow_child_changes';

/** One child's share of the flow's HTML: a string, or pieces to concatenate. */
export type FlowPart = string | readonly string[];
/** Concatenated, the parts are the flow's innerHTML. */
export type FlowParts = readonly FlowPart[];

// Stands for a shared address while the rest of the child is serialised; the
// check below falls back where the child holds it already. A Latin-1 mark
// keeps the pieces, and the HTML joined from them, in one byte a character.
const SOURCE_MARK = '\u0001';

let inertDocument: Document | null = null;

/** The element's outerHTML with each shared address a piece of its own, or null when it holds none. */
function serializeWithSources(element: Element): readonly string[] | null {
  const images = asideImages(element);
  if (images.length === 0) return null;
  // A copy in a document without a window: its pictures never load, and its attributes share their strings.
  inertDocument ??= document.implementation.createHTMLDocument('');
  const copy = inertDocument.importNode(element, true);
  const copies = asideImages(copy);
  for (const img of copies) img.setAttribute('src', SOURCE_MARK);
  const between = copy.outerHTML.split(SOURCE_MARK);
  if (copies.length !== images.length || between.length !== images.length + 1) return null;
  const pieces: string[] = [between[0]!];
  for (const [i, img] of images.entries()) pieces.push(img.getAttribute('src')!, between[i + 1]!);
  return pieces;
}

/** The parts concatenated: the HTML they stand for. */
export function joinParts(parts: FlowParts): string {
  return parts.flat().join('');
}

const TEXT_ESCAPES: Record<string, string> = { '&': '&amp;', '\u00a0': '&nbsp;', '<': '&lt;', '>': '&gt;' };

/** A child's share of its parent's innerHTML (the parent being an ordinary element such as the flow). */
function serializeChild(node: Node): FlowPart {
  if (node instanceof Element) return serializeWithSources(node) ?? node.outerHTML;
  if (node.nodeType === Node.TEXT_NODE) return (node.nodeValue ?? '').replace(/[&\u00a0<>]/g, (c) => TEXT_ESCAPES[c]!);
  if (node.nodeType === Node.COMMENT_NODE) return `<!--${node.nodeValue ?? ''}-->`;
  return '';
}

/** Elements of one tag whose attributes, in order, are the same: only their child nodes tell them apart. */
function sameShell(a: Node, b: Node): boolean {
  if (!(a instanceof Element) || !(b instanceof Element) || a.tagName !== b.tagName) return false;
  // A template's contents are not among its child nodes.
  if (a.localName === 'template') return false;
  if (a.namespaceURI !== b.namespaceURI || a.attributes.length !== b.attributes.length) return false;
  for (let i = 0; i < a.attributes.length; i++) {
    const x = a.attributes[i]!;
    const y = b.attributes[i]!;
    if (x.name !== y.name || x.value !== y.value || x.namespaceURI !== y.namespaceURI) return false;
  }
  return true;
}

/** Whether two part lists concatenate to the same HTML; compares only what lies between their shared ends. */
export function sameHtml(a: FlowParts, b: FlowParts): boolean {
  if (a === b) return true;
  const { head, tail } = sharedEnds(a, b);
  const middle = (parts: FlowParts, end: number): FlowParts => parts.slice(head, end);
  const [ours, theirs] = [middle(a, a.length - tail), middle(b, b.length - tail)];
  return htmlLength(ours) === htmlLength(theirs) && joinParts(ours) === joinParts(theirs);
}

function samePart(a: FlowPart | undefined, b: FlowPart | undefined): boolean {
  if (a === b) return true;
  if (typeof a === 'string' || typeof b === 'string' || a === undefined || b === undefined) return false;
  return a.length === b.length && a.every((piece, i) => piece === b[i]);
}

/** Identical leading and trailing parts, which never overlap. */
function sharedEnds(a: FlowParts, b: FlowParts): { head: number; tail: number } {
  let head = 0;
  while (head < a.length && head < b.length && samePart(a[head], b[head])) head += 1;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && samePart(a[a.length - 1 - tail], b[b.length - 1 - tail])) {
    tail += 1;
  }
  return { head, tail };
}

const lengths = new WeakMap<FlowParts, number>();

/** The length of the concatenated HTML, remembered per list. */
export function htmlLength(parts: FlowParts): number {
  let length = lengths.get(parts);
  if (length === undefined) {
    length = 0;
    for (const part of parts) length += typeof part === 'string' ? part.length : part.reduce((sum, piece) => sum + piece.length, 0);
    lengths.set(parts, length);
  }
  return length;
}

export class FlowSerializer {
  private readonly flow: HTMLElement;
  private readonly changes: FlowChildChanges;
  private readonly known = new WeakMap<Node, FlowPart>();
  // The parts joined, kept until the flow changes: reading the HTML again (a
  // draft, a save, an agent's check) then makes no new copy of a picture.
  private joined: string | null = null;
  // The last parts and each child's place in them: while the flow keeps its
  // children, a change takes new parts for the changed children alone.
  private last: FlowParts | null = null;
  private places = new Map<Node, number>();
  private readonly changed = new Set<Node>();

  constructor(changes: FlowChildChanges) {
    this.flow = changes.flow;
    this.changes = changes;
    changes.follow((batch) => this.forget(batch));
  }

  /** The same list as long as the flow does not change; never changed once returned. */
  parts(): FlowParts {
    this.changes.flush();
    const last = this.last && this.updated(this.last);
    if (last) return last;
    const parts: FlowPart[] = [];
    const places = new Map<Node, number>();
    for (let node = this.flow.firstChild; node; node = node.nextSibling) {
      places.set(node, parts.length);
      parts.push(this.partOf(node));
    }
    this.changed.clear();
    this.last = parts;
    this.places = places;
    return parts;
  }

  /** The last parts with the changed children's taken again, or null when a changed node is no child in its place. */
  private updated(last: FlowParts): FlowParts | null {
    if (this.changed.size === 0) return last;
    const parts = [...last];
    for (const node of this.changed) {
      const place = this.places.get(node);
      if (place === undefined || node.parentNode !== this.flow) return null;
      parts[place] = this.partOf(node);
    }
    this.changed.clear();
    this.last = parts;
    return parts;
  }

  private partOf(node: Node): FlowPart {
    let part = this.known.get(node);
    if (part === undefined) {
      part = serializeChild(node);
      this.known.set(node, part);
    }
    return part;
  }

  html(): string {
    const parts = this.parts();
    this.joined ??= joinParts(parts);
    return this.joined;
  }

  /**
   * Makes the flow's HTML the parts' concatenation, replacing only the
   * children between the ends that already match, so the children kept are
   * the same nodes and a repagination starts at the first one replaced.
   */
  restore(target: FlowParts): void {
    const present = this.parts();
    const { head, tail } = sharedEnds(present, target);
    if (head === present.length && head === target.length) return;
    const nodes = [...this.flow.childNodes].slice(head, present.length - tail);
    const range = document.createRange();
    range.selectNodeContents(this.flow);
    // Parsed with the flow as context, as its innerHTML would be.
    const fragment = range.createContextualFragment(joinParts(target.slice(head, target.length - tail)));
    const parsed = [...fragment.childNodes];
    if (parsed.length === nodes.length && parsed.every((node, k) => sameShell(node, nodes[k]!))) {
      // Inserting or removing a child restyles every later sibling its rules
      // select by position, so children keep their places and take new contents.
      for (const [k, node] of parsed.entries()) (nodes[k] as Element).replaceChildren(...node.childNodes);
      return;
    }
    const after = this.flow.childNodes[present.length - tail] ?? null;
    for (const node of nodes) node.remove();
    this.flow.insertBefore(fragment, after);
  }

  private forget({ changed, entered, left }: ChildChanges): void {
    this.joined = null;
    // Children came or went: the places are no longer known.
    if (entered.length > 0 || left.length > 0) this.last = null;
    // A child taken out may change while away and come back.
    for (const node of left) this.known.delete(node);
    for (const node of changed) {
      this.known.delete(node);
      this.changed.add(node);
    }
  }
}
