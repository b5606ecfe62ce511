// Content of the flow whose boxes do not simply stack one under another:
// floats, which reach into the blocks after their own; boxes whose display an
// inline style sets; and text or inline elements beside the units, which
// share lines with their neighbours. While the flow holds any, a change to
// one unit may move another unit that no mutation names.

// Floats and display overrides, wherever they sit.
const UNSTACKED_SELECTOR = '[style*="float" i], [style*="display" i], img[align], table[align]';

// Elements whose boxes stack one under another unless a style says otherwise.
const STACKING_TAGS: ReadonlySet<string> = new Set([
  'address', 'article', 'aside', 'blockquote', 'center', 'dd', 'details', 'dialog', 'div', 'dl', 'dt',
  'fieldset', 'figcaption', 'figure', 'footer', 'form', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header',
  'hgroup', 'hr', 'li', 'main', 'menu', 'nav', 'ol', 'p', 'pre', 'section', 'summary', 'table', 'ul',
]);

export function isList(el: Element): boolean {
  return el.localName === 'ul' || el.localName === 'ol';
}

export class UnstackedContent {
  private readonly flow: HTMLElement;
  private readonly nodes = new Set<Node>();

  constructor(flow: HTMLElement) {
    this.flow = flow;
    for (const child of flow.childNodes) this.added(child);
  }

  /** Takes in a node just put into the flow, with everything inside it. */
  added(node: Node): void {
    if (this.unstacked(node)) this.nodes.add(node);
    if (!(node instanceof Element)) return;
    for (const el of node.querySelectorAll(UNSTACKED_SELECTOR)) this.nodes.add(el);
    // The children of a list at the top are units themselves.
    if (node.parentNode === this.flow && isList(node)) {
      for (const child of node.childNodes) if (this.unstacked(child)) this.nodes.add(child);
    }
  }

  /** Takes in an element whose attributes changed. */
  restyled(el: Element): void {
    if (this.unstacked(el)) this.nodes.add(el);
  }

  /** True while the flow holds any such content. */
  any(): boolean {
    for (const node of this.nodes) {
      if (!this.flow.contains(node) || !this.unstacked(node)) this.nodes.delete(node);
    }
    return this.nodes.size > 0;
  }

  private unstacked(node: Node): boolean {
    if (node instanceof Element) {
      return node.matches(UNSTACKED_SELECTOR) || (this.beside(node) && !STACKING_TAGS.has(node.localName));
    }
    return node.nodeType === Node.TEXT_NODE && this.beside(node);
  }

  /** True for a node among the units: a child of the flow or of a list at its top. */
  private beside(node: Node): boolean {
    const parent = node.parentNode;
    return parent === this.flow || (parent instanceof Element && isList(parent) && parent.parentNode === this.flow);
  }
}
