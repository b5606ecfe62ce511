// The page's top level: creates the body editor and the document record,
// wires the status bar, the title, the action table, the page setup, zoom and
// arrangement controls, and runs the start-up sequence once.

import { installAutomationApi, type AutomationCall } from '../automation/api';
import { Editor, htmlToText } from '../editor/editor';
import { sanitizeFragment, textToHtml } from '../formats/sanitize';
import { installSheetSelection } from '../editor/sheet_selection';
import { DEFAULT_PAGE_SETUP, MARGIN_PRESETS, PAGE_SIZES, documentCss } from '../layout/page_setup';
import { readStoredPageView, installPageView } from '../layout/page_view';
import { MARGINS_REFUSED, installPageSetupControls } from '../layout/setup_apply';
import { installZoom } from '../layout/zoom';
import type { ActionTable } from './actions';
import { wireActions } from './actions';
import { createDocumentState, type DocumentState } from './document_state';
import { inDesktopShell, invokeNative } from './native_shell';
import { createNotify } from './notify';
import { installShortcuts } from './shortcuts';
import { createWordCounter, pagePosition, plainPosition } from './status_bar';
import { updateTitle as writeTitle } from './title';
import { VERSION_LABEL } from './version';
import { takeOverWindowClose } from './window_close';

/** Draft recovery gets this long; automation and file opening start after it either way. */
export const DRAFT_RECOVERY_LIMIT_MS = 5000;

export interface DebugGlobal {
  editor: Editor;
  doc: DocumentState;
  actions: ActionTable;
  setZoom: (zoom: number) => void;
  /** Set once the automation interface is installed. */
  call?: AutomationCall;
}

declare global {
  interface Window {
    __brinmorwrite?: DebugGlobal;
  }
}

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`#${id} is missing from the page`);
  return el as T;
}

type Settled = { ok: true } | { ok: false; error: unknown };

/** Waits for `work` to settle, but no longer than `ms`: later steps must run even if it never does. */
export function settleWithin(work: Promise<unknown>, ms: number): Promise<Settled> {
  return new Promise((resolve) => {
    const timer = window.setTimeout(
      () => resolve({ ok: false, error: new Error(`not finished after ${ms / 1000} s`) }),
      ms,
    );
    work.then(
      () => resolve({ ok: true }),
      (error: unknown) => resolve({ ok: false, error }),
    ).finally(() => window.clearTimeout(timer));
  });
}

export function startApp(): void {
  // 1. The document's look for the body and for header and footer box contents.
  byId('doc-style').textContent = `${documentCss('#flow')}\n${documentCss('.page-region-content')}`;

  // 2. The pointer size joins here with the menus' work (installCursors).

  // 3. The body editor and the document record. The header and footer
  //    controller joins here once it exists.
  const stage = byId('stage');
  const editor = new Editor({
    flow: byId('flow'),
    sheets: byId('sheets'),
    stack: byId('page-stack'),
    pageStyle: byId<HTMLStyleElement>('page-rules'),
    viewStyle: byId<HTMLStyleElement>('page-view-rules'),
    overlay: byId('image-frame'),
    plainInput: byId<HTMLTextAreaElement>('plain-text'),
  });
  // Presses on the body's sheets select its text; header and footer editors have no sheets of their own.
  installSheetSelection(editor, editor.paginator);
  const doc = createDocumentState();
  const notify = createNotify(byId('status-msg'));
  // The header or footer box being edited comes first here once boxes can be edited.
  const currentEditor = (): Editor => editor;
  // Menus open only once the menu bar's work lands; until then there is nothing to close.
  const closeMenus = (): void => {};

  // 4. The Recent submenu, menu keyboard and dialog mnemonics join here with
  //    the menus' work; what the wiring itself owns is installed now.
  for (const el of document.querySelectorAll<HTMLElement>('dialog [data-close]')) {
    el.addEventListener('click', () => el.closest('dialog')?.close());
  }
  for (const heading of document.querySelectorAll<HTMLElement>('.panel-toggle')) {
    heading.addEventListener('click', () => heading.closest('.collapsible')?.classList.toggle('collapsed'));
  }

  // 5. The update check and the donation action join here with the help
  //    dialogs. Until the save-or-discard exit check exists, closing the
  //    window refuses to drop unsaved work.
  takeOverWindowClose({ isDirty: () => editor.history.dirty, notify });

  // Status bar and title.
  const titleEl = byId('doc-title');
  const statusPage = byId('status-page');
  const updateTitle = (): void => writeTitle(doc, editor.history.dirty, titleEl);
  const updatePosition = (): void => {
    if (editor.plainText) {
      const input = byId<HTMLTextAreaElement>('plain-text');
      statusPage.textContent = plainPosition(input.value.slice(0, input.selectionStart));
      return;
    }
    const paginator = editor.paginator;
    if (!paginator.geometry) return;
    statusPage.textContent = pagePosition(paginator.pageAt(editor.caretY()) + 1, paginator.pages);
  };
  const scheduleWordCount = createWordCounter(() => editor.wordCount(), byId('status-words'));

  // 6. The action table. Actions of features still to come join it with them.
  const focusAndRun = (command: string) => (): void => {
    currentEditor().focus();
    document.execCommand(command);
  };
  const showDialog = (id: string) => (): void => byId<HTMLDialogElement>(id).showModal();
  const actions: ActionTable = {
    undo: () => currentEditor().undo(),
    redo: () => currentEditor().redo(),
    cut: focusAndRun('cut'),
    copy: focusAndRun('copy'),
    'select-all': focusAndRun('selectAll'),
    'zoom-in': () => zoom.setZoom(zoom.zoomStep(1)),
    'zoom-out': () => zoom.setZoom(zoom.zoomStep(-1)),
    'zoom-100': () => zoom.setZoom(1),
    'zoom-width': () => zoom.setZoom(zoom.pageWidthZoom()),
    'zoom-page': () => zoom.setZoom(zoom.onePageZoom()),
    'revision-history': showDialog('revision-history-dialog'),
    about: showDialog('about-dialog'),
  };
  wireActions(document, { actions, isPlainText: () => editor.plainText, closeMenus });
  for (const id of ['menubar-undo', 'history-undo']) byId(id).addEventListener('click', () => currentEditor().undo());
  for (const id of ['menubar-redo', 'history-redo']) byId(id).addEventListener('click', () => currentEditor().redo());
  byId('version-badge').textContent = `v${VERSION_LABEL}`;

  // 7. The page setup, zoom and arrangement controls.
  let applyView = (): void => {};
  const setupControls = installPageSetupControls({ doc, editor, closeMenus, notify });
  const pageViewControls = installPageView({
    editor,
    stage,
    closeMenus,
    applyZoomAndView: () => applyView(),
  });
  const zoom = installZoom({
    editor,
    stage,
    zoomBox: byId('zoom-box'),
    stack: byId('page-stack'),
    pageView: pageViewControls.pageView,
  });
  applyView = zoom.applyZoomAndView;

  //    The toolbar, spacing guides, focus listeners, open and save flows,
  //    document-type controls, print copy, draft autosave, leave-page guard
  //    and drops join here with their features. The editor's own events and
  //    the keyboard shortcuts are wired now.
  editor.on('layout', () => {
    zoom.applyZoomAndView();
    updatePosition();
  });
  editor.on('selection', updatePosition);
  editor.on('change', scheduleWordCount);
  // The history panel takes this over once it exists, and updates the title itself.
  editor.history.onChange = updateTitle;
  new ResizeObserver(() => {
    zoom.applyZoomAndView();
    editor.placeImageFrame();
  }).observe(stage, { box: 'border-box' });
  installShortcuts(window, { actions, bodyEditor: editor, currentEditor, closeMenus });

  // 8. The default page setup, without marking anything unsaved.
  setupControls.setSetup({ ...DEFAULT_PAGE_SETUP }, { dirty: false });

  // 9. An empty document.
  editor.load('', 'New document');
  editor.focus();

  // 10. Page width, but never above 100 %.
  zoom.setZoom(Math.min(1, zoom.pageWidthZoom()));

  // 11. The arrangement from the last run.
  pageViewControls.setPageView(readStoredPageView());

  // 12. The toolbar refresh and the document-type controls join here.
  updateTitle();
  scheduleWordCount();

  // 13. Draft recovery (loadDraft) joins here with draft storage; until then there is no draft.
  const recovery: Promise<void> = Promise.resolve();

  // 14. The debug global, without waiting for the recovery.
  window.__brinmorwrite = { editor, doc, actions, setZoom: zoom.setZoom };

  // 15. After the recovery, whatever its outcome: the automation interface, then the open-files bridge.
  void settleWithin(recovery, DRAFT_RECOVERY_LIMIT_MS).then((outcome) => {
    if (!outcome.ok) console.error('Draft recovery', outcome.error);
    // Opening, new documents, export, formatting and tables join the host with their features.
    installAutomationApi({
      editor,
      doc,
      text: { sanitizeFragment, textToHtml, htmlToText },
      pageSetup: {
        sizes: Object.keys(PAGE_SIZES),
        margins: [...Object.keys(MARGIN_PRESETS), 'custom'],
        apply: (choice) => (setupControls.setSetup(choice) ? null : MARGINS_REFUSED),
      },
      setZoom: zoom.setZoom,
      native: inDesktopShell()
        ? { ready: () => invokeNative('automation_ready', {}), reply: (reply) => invokeNative('automation_reply', reply) }
        : null,
      loadDocument: null,
      readHtml: null,
      serialize: null,
      formatting: null,
      tables: null,
    });
    // listenForOpenFiles joins here.
  });
}
