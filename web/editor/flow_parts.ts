// The flow's HTML as one string per top-level child, kept between calls and
// serialised again only for the children changed since: their concatenation
// is exactly the flow's innerHTML, and a history step then costs what it
// changed. Restoring a snapshot puts back only the children that differ.

/** Concatenated, the parts are the flow's innerHTML. */
export type FlowParts = readonly string[];

const TEXT_ESCAPES: Record<string, string> = { '&': '&amp;', '\u00a0': '&nbsp;', '<': '&lt;', '>': '&gt;' };

/** A child's share of its parent's innerHTML (the parent being an ordinary element such as the flow). */
function serializeChild(node: Node): string {
  if (node instanceof Element) return node.outerHTML;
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
  return a.slice(head, a.length - tail).join('') === b.slice(head, b.length - tail).join('');
}

/** Identical leading and trailing parts, which never overlap. */
function sharedEnds(a: FlowParts, b: FlowParts): { head: number; tail: number } {
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head += 1;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) {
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
    for (const part of parts) length += part.length;
    lengths.set(parts, length);
  }
  return length;
}

export class FlowSerializer {
  private readonly flow: HTMLElement;
  private readonly observer: MutationObserver;
  private readonly known = new WeakMap<Node, string>();

  constructor(flow: HTMLElement) {
    this.flow = flow;
    this.observer = new MutationObserver((records) => this.forget(records));
    this.observer.observe(flow, { childList: true, subtree: true, characterData: true, attributes: true });
  }

  parts(): string[] {
    this.forget(this.observer.takeRecords());
    const parts: string[] = [];
    for (let node = this.flow.firstChild; node; node = node.nextSibling) {
      let part = this.known.get(node);
      if (part === undefined) {
        part = serializeChild(node);
        this.known.set(node, part);
      }
      parts.push(part);
    }
    return parts;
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
    const fragment = range.createContextualFragment(target.slice(head, target.length - tail).join(''));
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

  private forget(records: MutationRecord[]): void {
    for (const record of records) {
      if (record.target === this.flow) {
        // A child taken out may change while away and come back.
        for (const node of record.removedNodes) this.known.delete(node);
        continue;
      }
      let top: Node | null = record.target;
      while (top && top.parentNode !== this.flow) top = top.parentNode;
      // A node no longer under the flow: the record of its removal names the child it left.
      if (top) this.known.delete(top);
    }
  }
}
