// Insertion of an HTML fragment at the selection, splicing its paragraphs
// into the paragraph around the caret: the first joins the text before the
// caret, the last the text after it, and blocks pasted inside a table cell or
// a list item stay there.

import type { PixelSize } from '../document/picture_size';
import { fitPicture } from '../formats/html_text/page_reach';
import { BLOCK_TAGS } from '../formats/html_text/sanitize';
import type { FlowSelection } from './flow_selection';
import { EMPTY_PARAGRAPH } from './normalize';

/** What the insertion needs of its editor. */
export interface InsertionHost {
  readonly flow: HTMLElement;
  readonly selection: Pick<FlowSelection, 'range' | 'caretTo' | 'select'>;
  exec(command: string, value?: string | null, styleWithCss?: boolean): boolean;
  /** The page's text area, null before the page geometry is known. */
  pictureBox(): PixelSize | null;
}

function isBlock(node: Node): boolean {
  return node instanceof Element && BLOCK_TAGS.has(node.tagName);
}

function isParagraph(node: Node | undefined): node is HTMLElement {
  return node instanceof Element && node.localName === 'p';
}

function removeLoneBreak(el: Element): void {
  const only = el.childNodes.length === 1 ? el.firstChild : null;
  if (only instanceof Element && only.tagName === 'BR') only.remove();
}

function hasContent(el: Element): boolean {
  return (el.textContent ?? '') !== '' || el.querySelector('img, table, br') !== null;
}

function textBefore(host: Node, node: Node, offset: number): number {
  const range = document.createRange();
  range.setStart(host, 0);
  range.setEnd(node, offset);
  return range.toString().length;
}

function caretAtText(el: Element, chars: number): Range {
  const range = document.createRange();
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  let left = chars;
  for (let text = walker.nextNode() as Text | null; text && left > 0; text = walker.nextNode() as Text | null) {
    if (left <= text.length) {
      range.setStart(text, left);
      return range;
    }
    left -= text.length;
  }
  range.setStart(el, left > 0 ? el.childNodes.length : 0);
  return range;
}

/** An insertion that cannot land is refused, never dropped: its edit then puts the flow back. */
function noPlace(): Error {
  return new Error('The content could not be inserted at the selection');
}

function moveChildren(from: Element, to: Element, atStart: boolean): Node | null {
  const moved = Array.from(from.childNodes);
  if (atStart) to.prepend(...moved);
  else to.append(...moved);
  return moved[moved.length - 1] ?? null;
}

/** `content` is HTML, or nodes already made (a picture's element keeps its loaded image and its one source string). */
function parsed(html: string): Node[] {
  const template = document.createElement('template');
  template.innerHTML = html;
  return Array.from(template.content.childNodes);
}

function picturesIn(nodes: readonly Node[]): Element[] {
  return nodes.flatMap((node) =>
    node instanceof Element ? (node.localName === 'img' ? [node] : Array.from(node.getElementsByTagName('img'))) : [],
  );
}

export function insertHtmlAt(host: InsertionHost, content: string | readonly Node[]): void {
  const { flow } = host;
  if (!host.selection.range()) host.selection.caretTo(flow.lastElementChild, true);
  let range = host.selection.range();
  if (!range) throw noPlace();
  if (!range.collapsed) {
    host.exec('delete');
    range = host.selection.range();
    if (!range) throw noPlace();
  }

  let nodes = typeof content === 'string' ? parsed(content) : [...content];
  if (nodes.length === 0) return;
  const box = host.pictureBox();
  if (box) for (const img of picturesIn(nodes)) fitPicture(img, box);

  // Bounded: each restart moves the caret into a block it has just made or found.
  for (let attempt = 0; attempt < 8; attempt++) {
    range = host.selection.range();
    if (!range) throw noPlace();
    const container = range.startContainer;

    if (container === flow) {
      // Deleting a selection of everything can leave the flow without a block to insert into.
      if (!flow.firstElementChild) flow.insertAdjacentHTML('beforeend', EMPTY_PARAGRAPH);
      const child = flow.childNodes[range.startOffset];
      if (child instanceof Element) host.selection.caretTo(child);
      else host.selection.caretTo(flow.lastElementChild, true);
      continue;
    }

    const local = container instanceof Element ? container : container.parentElement;
    if (!local) return;

    if (!nodes.some(isBlock)) {
      const only = local.childNodes.length === 1 ? local.firstChild : null;
      if (only instanceof Element && only.tagName === 'BR') only.remove();
      const fragment = document.createDocumentFragment();
      fragment.append(...nodes);
      range.insertNode(fragment);
      const after = document.createRange();
      after.setStartAfter(nodes[nodes.length - 1]!);
      after.collapse(true);
      host.selection.select(after);
      return;
    }

    const around = local.closest('td, th, li');
    const owner: Element = around && around !== flow && flow.contains(around) ? around : flow;
    let block: Node = container;
    while (block !== owner && block.parentNode !== owner && block.parentNode) block = block.parentNode;

    if (block === owner || !isBlock(block)) {
      const chars = textBefore(owner, range.startContainer, range.startOffset);
      const wrapper = document.createElement('p');
      wrapper.append(...Array.from(owner.childNodes));
      owner.append(wrapper);
      host.selection.select(caretAtText(wrapper, chars));
      continue;
    }

    const before = block as Element;
    const tail = document.createRange();
    tail.setStart(range.startContainer, range.startOffset);
    tail.setEnd(before, before.childNodes.length);
    const after = before.cloneNode(false) as Element;
    after.append(tail.extractContents());
    before.after(after);
    removeLoneBreak(before);
    removeLoneBreak(after);

    const firstBlock = nodes.findIndex(isBlock);
    const leading = nodes.slice(0, firstBlock);
    nodes = nodes.slice(firstBlock);
    if (leading.length > 0) {
      before.append(...leading);
    } else if (isParagraph(nodes[0]) && isParagraph(before)) {
      moveChildren(nodes[0], before, false);
      nodes = nodes.slice(1);
    }

    let lastMoved: Node | null = null;
    let lastBlock = -1;
    nodes.forEach((node, i) => {
      if (isBlock(node)) lastBlock = i;
    });
    const trailing = nodes.slice(lastBlock + 1);
    nodes = nodes.slice(0, lastBlock + 1);
    if (trailing.length > 0) {
      after.prepend(...trailing);
      lastMoved = trailing[trailing.length - 1]!;
    } else if (nodes.length > 0 && isParagraph(nodes[nodes.length - 1]) && isParagraph(after)) {
      lastMoved = moveChildren(nodes[nodes.length - 1] as Element, after, true);
      nodes = nodes.slice(0, -1);
    }

    after.before(...nodes);

    if (!hasContent(before)) before.remove();
    if (!hasContent(after)) after.replaceChildren(document.createElement('br'));

    const caret = document.createRange();
    if (lastMoved && after.contains(lastMoved)) caret.setStartAfter(lastMoved);
    else caret.setStart(after, 0);
    caret.collapse(true);
    host.selection.select(caret);
    return;
  }
  throw noPlace();
}
