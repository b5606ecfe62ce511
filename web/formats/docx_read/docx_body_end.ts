// A long body's last blocks converted before the blocks between them and the
// first part, for a reader who goes straight to the end. They start at a
// paragraph outside any list, where a conversion in order closes every list
// too, so what it carries into them is only the count of each list's items:
// the end comes first only when no numbered list it opens was counted before.

import { BlockSequence, paragraphList } from './docx_blocks';
import type { ImportContext } from './docx_context';
import { childByLocalName, valOf } from './word_xml';

export interface BodyEnd {
  /** The body child the end starts at: a conversion in order stops before it. */
  start: Element;
  /** The end's blocks, converted. */
  body: HTMLElement;
}

/**
 * The lists whose items `elements` hold; `numbered`: only those whose items
 * show a number. A table style's list always counts, and so, unless
 * `numbered`, does a number the lookup refused: the check stays on the safe side.
 */
function listsIn(elements: readonly Element[], ctx: ImportContext, { numbered }: { numbered: boolean }): Set<string> {
  const lists = new Set<string>();
  const note = (numId: string | null | undefined): void => void (numId && numId !== '0' && lists.add(numId));
  const all = (element: Element, localName: string): Element[] =>
    element.localName === localName ? [element] : Array.from(element.getElementsByTagNameNS(element.namespaceURI, localName));
  for (const element of elements) {
    for (const p of all(element, 'p')) {
      const list = paragraphList(p, ctx);
      if (list && (!numbered || list.info.tag === 'ol')) note(list.numId);
    }
    if (!numbered) for (const id of all(element, 'numId')) note(valOf(id));
    for (const table of all(element, 'tbl')) {
      note(ctx.styles.merged(valOf(childByLocalName(childByLocalName(table, 'tblPr'), 'tblStyle')) ?? ctx.styles.defaultTable).p.numId);
    }
  }
  return lists;
}

/**
 * Converts about the last `count` of `first` and the body children after it,
 * with a context of its own (`fresh`); `sofar` is the context of the
 * conversion in order, which reached `first`. Null when those children would
 * convert otherwise after the ones before them, or when too few are left to
 * be worth it.
 */
export function convertBodyEnd(first: Element, count: number, sofar: ImportContext, fresh: ImportContext): BodyEnd | null {
  const later: Element[] = [];
  for (let element: Element | null = first; element; element = element.nextElementSibling) later.push(element);
  if (later.length <= 2 * count) return null;
  let at = later.length - count;
  while (at < later.length && !(later[at]!.localName === 'p' && paragraphList(later[at]!, fresh) === null)) at += 1;
  const start = later[at];
  if (!start) return null;
  const ends = listsIn(later.slice(at), fresh, { numbered: true });
  if (ends.size > 0) {
    const before = listsIn(later.slice(0, at), sofar, { numbered: false });
    for (const numId of ends) if (sofar.counts.has(numId) || before.has(numId)) return null;
  }
  const body = fresh.html.createElement('body');
  const blocks = new BlockSequence(fresh);
  for (const element of later.slice(at)) blocks.add(element, body);
  return { start, body };
}
