// Neighbouring inline elements of one look joined into one, and neighbouring
// texts into one, in time linear in the nodes.
//
// Both ends matter in WebKit. Inserting a text node there costs time growing
// with the text nodes beside it, so moving the runs' texts one by one into the
// first run, or joining them with normalize(), takes minutes for a paragraph
// of 100,000 runs (measured: 40,000 took 10 s). And a word split across many
// inline elements is broken into lines in time quadratic in them (40,000: 1.5 s
// to lay out), the same word in one text node at once (20 ms). So texts are
// joined before they are inserted, and each element's children are set once.

/** Whether `b`, the element right after `a`, joins `a`. */
export type Mergeable = (a: Element, b: Element) => boolean;

/**
 * Joins, under `root`, each run of neighbouring elements that `mergeable`
 * pairs into its first, then neighbouring texts into one, and drops empty
 * texts: what joining the elements one by one and then `normalize()` give.
 */
export function mergeAdjacentInlines(root: Element, mergeable: Mergeable): void {
  setChildren(root, [], mergeable);
}

/** Whether any of the element's children joins its neighbour or goes. */
function joinsAny(element: Element, mergeable: Mergeable): boolean {
  let previous: Node | null = null;
  for (let node = element.firstChild; node; node = node.nextSibling) {
    if (node instanceof Text) {
      if (node.data === '' || previous instanceof Text) return true;
    } else if (previous instanceof Element && node instanceof Element && mergeable(previous, node)) {
      return true;
    }
    previous = node;
  }
  return false;
}

/** Gives `element` its children joined, `gained` (the children of elements it absorbed) after its own. */
function setChildren(element: Element, gained: readonly Node[], mergeable: Mergeable): void {
  // Most elements join nothing: their children are only looked into.
  if (gained.length === 0 && !joinsAny(element, mergeable)) {
    for (let child = element.firstElementChild; child; child = child.nextElementSibling) setChildren(child, [], mergeable);
    return;
  }
  const own: Node[] = Array.from(element.childNodes);
  const kept = joinSiblings(gained.length > 0 ? own.concat(gained) : own, mergeable);
  if (gained.length === 0 && kept.length === own.length) return;
  element.replaceChildren();
  for (const node of kept) element.appendChild(node);
}

/** The nodes of a sibling run that stay, each joined with what follows it; their own children joined too. */
function joinSiblings(nodes: readonly Node[], mergeable: Mergeable): Node[] {
  const kept: Node[] = [];
  // Made when first needed: most runs join nothing.
  let texts: Map<Text, string[]> | null = null;
  let gained: Map<Element, Node[]> | null = null;
  // An empty text still keeps the elements on its two sides apart.
  let previous: Node | null = null;
  for (const node of nodes) {
    const last = kept[kept.length - 1];
    const joinable = previous !== null && previous === last;
    previous = node;
    if (node instanceof Text) {
      if (node.data === '') continue;
      if (last instanceof Text) {
        texts ??= new Map();
        const pieces = texts.get(last);
        if (pieces) pieces.push(node.data);
        else texts.set(last, [last.data, node.data]);
        previous = last;
        continue;
      }
    } else if (joinable && last instanceof Element && node instanceof Element && mergeable(last, node)) {
      gained ??= new Map();
      let children = gained.get(last);
      if (!children) gained.set(last, (children = []));
      for (const child of Array.from(node.childNodes)) children.push(child);
      previous = last;
      continue;
    }
    kept.push(node);
  }
  if (texts) for (const [text, pieces] of texts) text.data = pieces.join('');
  for (const node of kept) if (node instanceof Element) setChildren(node, gained?.get(node) ?? [], mergeable);
  return kept;
}
