// Keeps the flow a list of blocks: inline content and text loose at the top
// are wrapped in paragraphs, stray nodes go, marker fonts become styled spans,
// the browser's tab spans become the tabs they hold, and an empty flow gets
// one empty paragraph.

import { BLOCK_TAGS } from '../formats/html_text/sanitize';
import { applyMarks, MARK_SELECTOR, type InlineMark } from './inline_marks';
import { holdsTabSpan, liftSelectionOutOfTabSpans, unwrapTabSpans } from './tab_spans';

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

function holdsMark(node: Node): boolean {
  return node instanceof Element && (node.matches(MARK_SELECTOR) || node.querySelector(MARK_SELECTOR) !== null);
}

function needsMending(node: Node): boolean {
  return holdsMark(node) || holdsTabSpan(node);
}

/**
 * Whether a flow found normal may have stopped being so: typing changes text
 * and adds text nodes, which leave it normal, so most inputs are settled by
 * their few mutation records instead of a walk of the whole flow.
 */
class NormalWatch {
  /** The flow was normal when last looked at, and no change since can have undone that. */
  normal = false;
  private readonly flow: HTMLElement;
  private readonly observer: MutationObserver;

  constructor(flow: HTMLElement) {
    this.flow = flow;
    this.observer = new MutationObserver((records) => this.note(records));
    // Text changes cannot add a block or a marker; new nodes and renamed fonts can.
    this.observer.observe(flow, { childList: true, subtree: true, attributes: true, attributeFilter: ['face'] });
  }

  /** Takes in the changes not yet seen. */
  settle(): void {
    this.note(this.observer.takeRecords());
  }

  private note(records: MutationRecord[]): void {
    for (const record of records) {
      if (!this.normal) return;
      if (record.type === 'attributes') {
        this.normal = !holdsMark(record.target);
      } else if (record.target === this.flow) {
        this.normal =
          this.flow.firstElementChild !== null &&
          [...record.addedNodes].every((node) => node instanceof Element && BLOCK_TAGS.has(node.tagName) && !needsMending(node));
      } else {
        this.normal = ![...record.addedNodes].some(needsMending);
      }
    }
  }
}

const watches = new WeakMap<HTMLElement, NormalWatch>();

export function normalizeFlow(host: NormalizeHost): void {
  const flow = host.flow;
  let watch = watches.get(flow);
  if (!watch) {
    watch = new NormalWatch(flow);
    watches.set(flow, watch);
  }
  watch.settle();
  if (watch.normal) return;
  if (flow.firstElementChild && !flow.querySelector(MARK_SELECTOR) && !holdsTabSpan(flow) && onlyBlocksAtTop(flow)) {
    watch.normal = true;
    return;
  }

  liftSelectionOutOfTabSpans(flow);
  host.selection.keep(() => {
    applyMarks(flow, host.marks);
    unwrapTabSpans(flow);
    wrapLooseContent(flow);
    if (!flow.firstElementChild) flow.insertAdjacentHTML('beforeend', EMPTY_PARAGRAPH);
  });
  // What was just mended is looked at again in full next time.
  watch.settle();
}
