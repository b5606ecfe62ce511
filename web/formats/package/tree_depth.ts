// How deep a tree nests, found without recursion: the trees measured here are
// the ones too deep to walk recursively.

/** Whether elements below `root` nest more than `limit` levels deep. */
export function nestsDeeperThan(root: Element, limit: number): boolean {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
  let depth = 0;
  for (;;) {
    if (walker.firstChild()) {
      depth += 1;
      if (depth > limit) return true;
      continue;
    }
    while (!walker.nextSibling()) {
      if (!walker.parentNode()) return false;
      depth -= 1;
    }
  }
}
