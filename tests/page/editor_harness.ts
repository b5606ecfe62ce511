// A body editor on the page skeleton, without the application around it: the
// page's own script is kept from running, and the application's own
// `createBodyEditor` is built into the page for the test. The wall clock the undo history reads is under the
// test's control (`advance`), so pauses need no real waiting and slow runs
// cannot split a burst.
import type { Page, Route } from '@playwright/test';
import { pageModule } from './fixtures';
import type { Editor } from '../../web/editor/editor';
import type { HistoryEntry } from '../../web/editor/undo_history';

type EditorModule = typeof import('../../web/editor/editor');
type SetupModule = typeof import('../../web/document/page_setup');
type BodyEditorModule = typeof import('../../web/shell/body_editor');

export interface Bench {
  editor: Editor;
  module: EditorModule;
  clock: { now: number };
  events: string[];
}

export interface EditorPageOptions {
  /** Take caretPositionFromPoint away, as WebKitGTK lacks it, so the older caretRangeFromPoint is used. */
  withoutCaretPosition?: boolean;
}

const APP_SCRIPT = /\/assets\/index-.*\.js$/;
const emptyScript = (route: Route) => route.fulfill({ contentType: 'text/javascript', body: '' });

export async function openEditor(page: Page, html = '', options: EditorPageOptions = {}): Promise<void> {
  // Requests are intercepted only for this load. In Chromium, a synchronous
  // core call the editor before made while the next load was under way, with
  // interception on, stalled both until the test's time ran out: so that
  // editor's page is left first, with nothing intercepted.
  await page.goto('about:blank');
  // The application would build its own editor on the same elements.
  await page.route(APP_SCRIPT, emptyScript);
  try {
    await page.goto('/');
  } finally {
    await page.unroute(APP_SCRIPT, emptyScript);
  }
  if (options.withoutCaretPosition) {
    await page.evaluate(() => delete (Document.prototype as { caretPositionFromPoint?: unknown }).caretPositionFromPoint);
  }
  const editorModule = await pageModule<EditorModule>(page, 'web/editor/editor.ts');
  const setupModule = await pageModule<SetupModule>(page, 'web/document/page_setup.ts');
  const bodyModule = await pageModule<BodyEditorModule>(page, 'web/shell/body_editor.ts');
  await page.evaluate(
    ([module, setup, body, html]) => {
      // The clock stands still unless the test moves it: real time spent driving the page never counts.
      const clock = { now: Date.now() };
      Date.now = () => clock.now;
      // The look the application gives the flow: the engine's editing of white space depends on it.
      document.getElementById('doc-style')!.textContent = setup.documentCss('#flow');
      const editor = body.createBodyEditor();
      editor.setGeometry(setup.pageGeometry(setup.DEFAULT_PAGE_SETUP));
      const events: string[] = [];
      for (const name of ['change', 'selection', 'layout', 'mode'] as const) editor.on(name, () => events.push(name));
      editor.load(html, 'Open');
      editor.flow.focus();
      window.bench = { editor, module, clock, events };
    },
    [editorModule, setupModule, bodyModule, html] as const,
  );
}

/** Opens `html` and switches it to plain text as a step of its own, the text box shown and focused. */
export async function openInPlainText(page: Page, html: string): Promise<void> {
  await openEditor(page, html);
  await page.evaluate(() => {
    const editor = window.bench.editor;
    editor.plainInput!.hidden = false;
    editor.setPlainText(true);
    editor.commit('Switch to plain text');
    editor.plainInput!.focus();
  });
}

/** Moves the history's clock on, as if that many milliseconds had passed. */
export async function advance(page: Page, ms: number): Promise<void> {
  await page.evaluate((ms) => (window.bench.clock.now += ms), ms);
}

export interface HistoryView {
  labels: string[];
  index: number;
}

export async function history(page: Page): Promise<HistoryView> {
  return page.evaluate(() => {
    const h = window.bench.editor.history;
    return { labels: h.states.map((e: HistoryEntry) => e.label), index: h.index };
  });
}

export async function flowHtml(page: Page): Promise<string> {
  return page.evaluate(() => window.bench.editor.flow.innerHTML);
}

/** Places the selection by text offsets inside the element found by selector (in the flow). */
export async function selectText(page: Page, selector: string, start: number, end = start): Promise<void> {
  await page.evaluate(
    ([selector, start, end]) => {
      const el = window.bench.editor.flow.querySelector(selector)!;
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      const at = (chars: number): [Node, number] => {
        let left = chars;
        for (let t = walker.nextNode() as Text | null; t; t = walker.nextNode() as Text | null) {
          if (left <= t.length) return [t, left];
          left -= t.length;
        }
        return [el, el.childNodes.length];
      };
      const [a, ao] = at(start);
      walker.currentNode = el;
      const [f, fo] = at(end);
      window.bench.editor.flow.focus();
      document.getSelection()!.setBaseAndExtent(a, ao, f, fo);
    },
    [selector, start, end] as const,
  );
}

/** The selection as text offsets inside the flow: [anchor, focus], or null outside it. */
export async function selectionOffsets(page: Page): Promise<[number, number] | null> {
  return page.evaluate(() => {
    const flow = window.bench.editor.flow;
    const sel = document.getSelection();
    if (!sel?.anchorNode || !sel.focusNode || !flow.contains(sel.anchorNode)) return null;
    const offset = (node: Node, off: number): number => {
      const r = document.createRange();
      r.setStart(flow, 0);
      r.setEnd(node, off);
      return r.toString().length;
    };
    return [offset(sel.anchorNode, sel.anchorOffset), offset(sel.focusNode, sel.focusOffset)];
  });
}
