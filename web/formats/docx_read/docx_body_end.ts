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

/** The numbered lists whose items `elements` hold, a table style's list among them whatever it shows. */
function numberedListsIn(elements: readonly Element[], ctx: ImportContext): Set<string> {
  const lists = new Set<string>();
  const all = (element: Element, localName: string): Element[] =>
    element.localName === localName ? [element] : Array.from(element.getElementsByTagNameNS(element.namespaceURI, localName));
  for (const element of elements) {
    for (const p of all(element, 'p')) {
      const list = paragraphList(p, ctx);
      if (list?.info.tag === 'ol') lists.add(list.numId);
    }
    for (const table of all(element, 'tbl')) {
      const numId = ctx.styles.merged(valOf(childByLocalName(childByLocalName(table, 'tblPr'), 'tblStyle')) ?? ctx.styles.defaultTable).p.numId;
      if (numId !== undefined) lists.add(numId);
    }
  }
  return lists;
}

/**
 * Whether any of `elements` may hold an item of one of `lists`: a number
 * given directly, or a style (a default one included) that gives one. Read
 * from the markup alone, a paragraph by its own properties, on the safe side.
 */
function mayHoldItems(elements: readonly Element[], lists: ReadonlySet<string>, ctx: ImportContext): boolean {
  const { styles } = ctx;
  const listed = (numId: string | null | undefined): boolean => numId != null && lists.has(numId);
  if (listed(styles.defaults.p.numId) || listed(styles.merged(styles.defaultPara).p.numId) || listed(styles.merged(styles.defaultTable).p.numId)) {
    return true;
  }
  const styleIds = new Set<string>();
  const noteStyle = (element: Element | null): void => {
    const id = valOf(element);
    if (id !== null) styleIds.add(id);
  };
  for (const element of elements) {
    if (element.localName === 'p') {
      const pPr = childByLocalName(element, 'pPr');
      if (listed(valOf(childByLocalName(childByLocalName(pPr, 'numPr'), 'numId')))) return true;
      noteStyle(childByLocalName(pPr, 'pStyle'));
      continue;
    }
    const all = (localName: string): Element[] => Array.from(element.getElementsByTagNameNS(element.namespaceURI, localName));
    if (all('numId').some((id) => listed(valOf(id)))) return true;
    for (const style of [...all('pStyle'), ...all('tblStyle')]) noteStyle(style);
  }
  for (const id of styleIds) if (listed(styles.merged(id).p.numId)) return true;
  return false;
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
  const ends = numberedListsIn(later.slice(at), fresh);
  if ([...ends].some((numId) => sofar.counts.has(numId)) || (ends.size > 0 && mayHoldItems(later.slice(0, at), ends, sofar))) return null;
  const body = fresh.html.createElement('body');
  const blocks = new BlockSequence(fresh);
  for (const element of later.slice(at)) blocks.add(element, body);
  return { start, body };
}
