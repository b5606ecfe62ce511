// Numbered and bulleted paragraphs as nested ul and ol elements: lists nest by
// indent, and numbers carry on across interruptions within one part.
import { readDeclarations, setDeclarations, type ImportContext } from './docx_context';
import type { ListLevelInfo } from './docx_numbering';

/** The only properties a list paragraph's look passes to its li. */
export const LIST_ITEM_PROPERTIES: readonly string[] = ['text-align', 'font-family', 'font-size', 'color', 'line-height'];

export interface ListParagraph {
  readonly numId: string;
  readonly level: number;
  readonly info: ListLevelInfo;
  /** The paragraph's own left indent in twips. */
  readonly indent: number | null;
}

export interface ListFrame {
  readonly list: HTMLUListElement | HTMLOListElement;
  readonly numId: string;
  /** Twips. */
  readonly depth: number;
  item: HTMLLIElement | null;
}

function countsOf(ctx: ImportContext, numId: string): Map<number, number> {
  let counts = ctx.counts.get(numId);
  if (!counts) {
    counts = new Map();
    ctx.counts.set(numId, counts);
  }
  return counts;
}

export function placeListItem(stack: ListFrame[], para: ListParagraph, node: HTMLElement, ctx: ImportContext, parent: Node): void {
  const doc = ctx.html;
  const depth = para.indent ?? para.info.indent ?? (para.level + 1) * 720;
  while ((stack.at(-1)?.depth ?? -Infinity) > depth) stack.pop();
  const innermost = stack.at(-1);
  if (innermost && innermost.depth === depth && (innermost.numId !== para.numId || innermost.list.localName !== para.info.tag)) {
    stack.pop();
  }
  const counts = countsOf(ctx, para.numId);
  const emitted = counts.get(para.level) ?? 0;
  let frame = stack.at(-1);
  if (!frame || frame.depth < depth) {
    const list = doc.createElement(para.info.tag);
    if (para.info.type) list.setAttribute('type', para.info.type);
    const start = para.info.start + emitted;
    if (para.info.tag === 'ol' && start !== 1) list.setAttribute('start', String(start));
    if (frame) {
      if (!frame.item) {
        frame.item = doc.createElement('li');
        frame.list.appendChild(frame.item);
      }
      frame.item.appendChild(list);
    } else {
      parent.appendChild(list);
    }
    frame = { list, numId: para.numId, depth, item: null };
    stack.push(frame);
  }
  for (const level of [...counts.keys()]) if (level > para.level) counts.delete(level);
  counts.set(para.level, emitted + 1);

  const li = doc.createElement('li');
  setDeclarations(
    li,
    readDeclarations(node).filter(([property]) => LIST_ITEM_PROPERTIES.includes(property)),
  );
  li.append(...Array.from(node.childNodes));
  frame.list.appendChild(li);
  frame.item = li;
}
