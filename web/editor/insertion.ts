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

function isHeading(el: Element): boolean {
  return /^H[1-6]$/.test(el.tagName);
}

/** Text or a picture or table: what a line break alone is not. */
function holdsText(node: Element | DocumentFragment): boolean {
  return (node.textContent ?? '') !== '' || node.querySelector('img, table') !== null;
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

// Elements whose children are rows, cells or items, and the rule: a caret
// among them has no text to join, and whatever is put there is no content of
// theirs (a parser moves text in a table out in front of it).
const FRAME_TAGS: ReadonlySet<string> = new Set(['TABLE', 'THEAD', 'TBODY', 'TFOOT', 'TR', 'COLGROUP', 'UL', 'OL', 'DL', 'HR']);
const FRAME_PARTS = 'td, th, caption, li, dt, dd';

function isFrame(node: Node | null | undefined): node is Element {
  return node instanceof Element && FRAME_TAGS.has(node.tagName);
}

/** The outermost frame of the chain of frames that holds `node` directly. */
function outerFrame(node: Node, flow: HTMLElement): Element | null {
  let frame: Element | null = null;
  for (let at: Node | null = node; at !== flow && isFrame(at); at = at.parentNode) frame = at;
  return frame;
}

function emptyParagraphBeside(frame: Element, after: boolean): Range {
  const paragraph = document.createElement('p');
  paragraph.append(document.createElement('br'));
  if (after) frame.after(paragraph);
  else frame.before(paragraph);
  const range = document.createRange();
  range.setStart(paragraph, 0);
  return range;
}

/**
 * Where a collapsed caret that has no text to join lands: in the flow itself,
 * at the start of the block after it (at the end of the last one past them
 * all); between a frame's cells or items, at the start of the one after it;
 * before a frame's first part, after its last, or in a rule, in a new empty
 * paragraph before or after the frame. Answers null for a caret that can stay.
 */
function landing(flow: HTMLElement, range: Range): Range | null {
  const { startContainer: container, startOffset: offset } = range;
  if (container === flow) {
    const child = flow.childNodes[offset];
    const block = child instanceof Element ? child : flow.lastElementChild;
    if (!block) return null;
    const atEnd = block !== child;
    if (isFrame(block)) return emptyParagraphBeside(block, atEnd);
    const caret = document.createRange();
    caret.selectNodeContents(block);
    caret.collapse(!atEnd);
    return caret;
  }
  const frame = outerFrame(container, flow);
  if (!frame) return null;
  const parts = Array.from(frame.querySelectorAll(FRAME_PARTS));
  const next = parts.find((part) => range.comparePoint(part, 0) > 0);
  if (!next || next === parts[0]) return emptyParagraphBeside(frame, !next);
  const caret = document.createRange();
  caret.setStart(next, 0);
  return caret;
}

/** Moves a collapsed caret that has no text to join to where content can go; answers whether it moved. */
function landCaret(host: InsertionHost): boolean {
  const range = host.selection.range();
  if (!range?.collapsed) return false;
  // Deleting a selection of everything can leave the flow without a block to insert into.
  if (range.startContainer === host.flow && !host.flow.firstElementChild) {
    host.flow.insertAdjacentHTML('beforeend', EMPTY_PARAGRAPH);
  }
  const caret = landing(host.flow, range);
  if (!caret) return false;
  caret.collapse(true);
  host.selection.select(caret);
  return true;
}

/** Types one line at the caret, with the formatting there, where content can go. */
export function insertTextAt(host: InsertionHost, text: string): void {
  landCaret(host);
  host.exec('insertText', text);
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
    if (landCaret(host)) continue;
    const container = range.startContainer;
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
    const rest = tail.extractContents();
    // A heading split at its end goes on as a paragraph, as Enter there does.
    const after = isHeading(before) && !holdsText(rest) ? document.createElement('p') : (before.cloneNode(false) as Element);
    after.append(rest);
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
