// Keeps the flow a list of blocks: inline content and text loose at the top
// are wrapped in paragraphs, stray nodes go, marker fonts become styled spans,
// and an empty flow gets one empty paragraph.

import { BLOCK_TAGS } from '../formats/html_text/sanitize';
import { applyMarks, MARK_SELECTOR, type InlineMark } from './inline_marks';

/** The content of an empty body. */
export const EMPTY_PARAGRAPH = '<p><br></p>';

/** What normalising needs of its editor. */
export interface NormalizeHost {
  readonly flow: HTMLElement;
  readonly marks: readonly InlineMark[];
  readonly selection: { keep(change: () => void): void };
}

function onlyBlocksAtTop(flow: HTMLElement): boolean {
  for (let node = flow.firstChild; node; node = node.nextSibling) {
    if (!(node instanceof Element && BLOCK_TAGS.has(node.tagName))) return false;
  }
  return true;
}

function wrapLooseContent(flow: HTMLElement): void {
  let paragraph: HTMLElement | null = null;
  for (const node of Array.from(flow.childNodes)) {
    if (node instanceof Element && BLOCK_TAGS.has(node.tagName)) {
      paragraph = null;
    } else if (
      node.nodeType === Node.TEXT_NODE &&
      /^\s*$/.test(node.nodeValue ?? '') &&
      // White space inside loose inline content stays: it separates words.
      !paragraph &&
      flow.childNodes.length > 1
    ) {
      node.remove();
    } else if (!(node instanceof Element) && node.nodeType !== Node.TEXT_NODE) {
      node.remove();
    } else {
      if (!paragraph) {
        paragraph = document.createElement('p');
        flow.insertBefore(paragraph, node);
      }
      paragraph.append(node);
    }
  }
}

export function normalizeFlow(host: NormalizeHost): void {
  const flow = host.flow;
  // Typing runs this on every input: the common case costs one query and one walk of the top level.
  if (flow.firstElementChild && !flow.querySelector(MARK_SELECTOR) && onlyBlocksAtTop(flow)) return;

  host.selection.keep(() => {
    applyMarks(flow, host.marks);
    wrapLooseContent(flow);
    if (!flow.firstElementChild) flow.insertAdjacentHTML('beforeend', EMPTY_PARAGRAPH);
  });
}
