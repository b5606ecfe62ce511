// The browser's editing wraps every tab it types in a span of its own that
// keeps white space (WebKit's carries the class "Apple-tab-span"). The
// document already keeps white space, and files take a tab for a tab, so such
// a span gives way to the tab characters it holds.

const TAB_SPAN_SELECTOR = 'span[style*="white-space"]';

// The attribute as written: engines expand white-space into longhands, so the style object cannot say it is alone.
const ONLY_KEEPING_WHITE_SPACE = /^\s*white-space\s*:\s*pre\s*;?\s*$/i;

function isTabSpan(element: Element): boolean {
  if (element.localName !== 'span') return false;
  const className = element.getAttribute('class');
  return (
    ONLY_KEEPING_WHITE_SPACE.test(element.getAttribute('style') ?? '') &&
    (className === null || className === 'Apple-tab-span') &&
    element.attributes.length === (className === null ? 1 : 2) &&
    /^\t+$/.test(element.textContent ?? '') &&
    Array.from(element.childNodes).every((node) => node.nodeType === Node.TEXT_NODE)
  );
}

function tabSpansIn(root: ParentNode): Element[] {
  return Array.from(root.querySelectorAll(TAB_SPAN_SELECTOR)).filter(isTabSpan);
}

/** Whether `node` is or holds such a span. */
export function holdsTabSpan(node: Node): boolean {
  return node instanceof Element && (isTabSpan(node) || tabSpansIn(node).length > 0);
}

/**
 * Moves the ends of the selection that lie in such spans to the span's edge
 * (its start from its very start, else its end), into the parent that keeps
 * them when the span goes: a selection kept by its place in the parent's text
 * then comes back beside the same tab.
 */
export function liftSelectionOutOfTabSpans(root: ParentNode): void {
  const selection = document.getSelection();
  if (!selection?.anchorNode || !selection.focusNode) return;
  const spans = tabSpansIn(root);
  const lifted = (node: Node, offset: number): [Node, number] => {
    const span = spans.find((candidate) => candidate.contains(node));
    const parent = span?.parentNode;
    if (!span || !parent) return [node, offset];
    const index = Array.prototype.indexOf.call(parent.childNodes, span) as number;
    const atStart = offset === 0 && (node === span || node === span.firstChild);
    return [parent, atStart ? index : index + 1];
  };
  const anchor = lifted(selection.anchorNode, selection.anchorOffset);
  const focus = lifted(selection.focusNode, selection.focusOffset);
  if (anchor[0] !== selection.anchorNode || focus[0] !== selection.focusNode) selection.setBaseAndExtent(...anchor, ...focus);
}

/** Puts the tabs of every such span in `root` in its place. */
export function unwrapTabSpans(root: ParentNode): void {
  for (const span of tabSpansIn(root)) span.replaceWith(...Array.from(span.childNodes));
}
