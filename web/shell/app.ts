// The page's top level: creates the body editor and the document record,
// wires the status bar, the title, the action table, the page setup, zoom and
// arrangement controls, and runs the start-up sequence once.

import { installAutomationApi, type AutomationCall } from '../automation/api';
import { Editor, htmlToText, type PageLayout } from '../editor/editor';
import { PageRegions } from '../editor/page_regions';
import { sanitizeFragment, textToHtml } from '../formats/html_text/sanitize';
import { installSheetSelection } from '../editor/sheet_selection';
import {
  MAX_TEXT_DOCUMENT_BYTES,
  requireHtmlWithin,
  requireLinesWithin,
  requireTextBytesWithin,
} from '../document/document_limits';
import { createDraftAutosave, createDraftStorageWarning, recoverDraft } from '../storage/drafts';
import { readHtml, writeHtml } from '../formats/html_text/html_format';
import { restoreWordSource, snapshotWordSource } from '../formats/word_preservation/word_preservation_snapshot';
import { VERSION_LABEL } from '../document/version';
import { DEFAULT_PAGE_SETUP, MARGIN_PRESETS, PAGE_SIZES, documentCss } from '../document/page_setup';
import { readStoredPageView, installPageView } from '../layout/page_view';
import { byId } from '../page_elements';
import { MARGINS_REFUSED, installPageSetupControls } from '../layout/setup_apply';
import { PageSpacingGuides } from '../layout/spacing_guides';
import { installZoom } from '../layout/zoom';
import type { ActionTable } from './actions';
import { wireActions } from './actions';
import { caretScrollScheduler } from './caret_scroll';
import { installColourPopover } from './colour_popover';
import { installCursors } from './cursors';
import { createDiscardChecks } from './discard_check';
import { createDocumentFiles } from './document_files';
import { browserMemory } from './document_memory';
import { createDocumentState, type DocumentState } from './document_state';
import { installDrops } from './drops';
import { messageOf } from './error_text';
import { installExitHandler } from './exit_handler';
import { installLeaveGuard } from './leave_guard';
import { createFlowState } from './flow_state';
import { formatActions } from './format_actions';
import { helpActions } from './help_actions';
import { createHistoryPanel } from './history_panel';
import { HTML_PAGE_LOOK } from './html_page_look';
import { createLoadDocument } from './load_document';
import { installMenuKeys } from './menu_keys';
import { createMenuPaste } from './menu_paste';
import { installMenus, refreshTableItems } from './menus';
import { installDialogMnemonics } from './mnemonics';
import { destroyWindow, inDesktopShell, invokeNative, listen, onCloseRequested } from './native_shell';
import { createNotify } from './notify';
import { createOpenFlows } from './open_flow';
import { installPrinting } from './print';
import { fillRecentList, openRecent } from './recent_list';
import { createRecentSubmenu } from './recent_submenu';
import { listenForOpenFiles } from './open_files_bridge';
import { confirmWordConversion, createSaveFlow } from './save_flow';
import { installShortcuts } from './shortcuts';
import { createWordCounter, pagePosition, plainPosition } from './status_bar';
import { installInsertDialogs } from './table_dialog';
import { installTextMode } from './text_mode';
import { updateTitle as writeTitle } from './title';
import { installToolbar } from './toolbar';
import { installWindowFocus } from './window_focus';

/** Draft recovery gets this long; automation and file opening start after it either way. */
export const DRAFT_RECOVERY_LIMIT_MS = 5000;

export interface DebugGlobal {
  editor: Editor;
  doc: DocumentState;
  actions: ActionTable;
  /** The current document as the text of a standalone HTML file. */
  serialize: () => string;
  setZoom: (zoom: number) => void;
  pageRegions: PageRegions;
  /** Set once the automation interface is installed. */
  call?: AutomationCall;
}

declare global {
  interface Window {
    __brinmorwrite?: DebugGlobal;
  }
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

  // 2. The pointer size.
  installCursors();

  // 3. The body editor, the document record and the header and footer boxes.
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
  const pageRegions = new PageRegions(editor, {
    strip: byId('region-strip'),
    label: byId('region-editing-label'),
    scope: byId('region-editing-scope'),
    done: byId('region-done'),
    onSelection: () => {
      toolbar.refreshToolbar();
      updatePosition();
    },
    onChange: () => editor.emit('change'),
    onReturn: () => scheduleCaretScroll(),
  });
  const currentEditor = (): Editor<PageLayout> => pageRegions.editingEditor;
  const desktop = inDesktopShell();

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
    const page = pageRegions.activePage ?? paginator.pageAt(editor.caretY());
    statusPage.textContent = pagePosition(page + 1, paginator.pages);
  };
  const scheduleWordCount = createWordCounter(() => editor.wordCount(), byId('status-words'));

  // 4. The Recent submenu, the menus' keyboard and the dialogs' letters, then the menus by mouse.
  //    Reopening a recent file goes through the open flows made further down.
  const fillRecent = (): Promise<void> =>
    fillRecentList(byId('recent-list'), {
      closeMenus,
      openRecent: (entry) =>
        void openRecent(entry, {
          guardedOpen: openFlows.guardedOpen,
          openFile: openFlows.openFile,
          readNativeFile: (handle) => files.readNativeFile(handle),
          notify,
        }),
    });
  const recentSubmenu = createRecentSubmenu(fillRecent, () => closeMenus());
  installMenuKeys(() => closeMenus(), () => currentEditor().focus());
  installDialogMnemonics();
  const { closeMenus } = installMenus(document, {
    beforeOpen: () => {
      refreshTableItems(document, currentEditor().cell() !== null);
      void fillRecent();
    },
    closeRecent: () => recentSubmenu.close(false),
  });
  const { closePopover } = installColourPopover({ currentEditor });
  for (const el of document.querySelectorAll<HTMLElement>('dialog [data-close]')) {
    el.addEventListener('click', () => el.closest('dialog')?.close());
  }
  for (const heading of document.querySelectorAll<HTMLElement>('.panel-toggle')) {
    heading.addEventListener('click', () => heading.closest('.collapsible')?.classList.toggle('collapsed'));
  }

  // 5. The update check and the donation action join here with the help
  //    dialogs. The save and discard checks come first: the exit runs them.
  const flowState = createFlowState();
  const files = createDocumentFiles({ desktop, invoke: invokeNative });
  const textMode = installTextMode({
    editor,
    doc,
    state: flowState,
    updatePosition,
    closeMenus,
    closePopover,
    regions: pageRegions,
    closeSpacingGuides: () => closeSpacingGuides(),
  });
  const saveDocument = createSaveFlow({
    editor,
    regions: pageRegions,
    doc,
    state: flowState,
    files,
    notify,
    updateTitle,
    confirmTextConversion: textMode.confirmTextConversion,
    confirmWordConversion: (source) =>
      confirmWordConversion(byId<HTMLDialogElement>('word-conversion-dialog'), byId('word-conversion-features'), source),
    memory: browserMemory,
  });
  const { confirmDiscard, confirmExit } = createDiscardChecks({
    history: editor.history,
    state: flowState,
    saveDocument,
    dialog: byId<HTMLDialogElement>('discard-dialog'),
    message: byId('discard-message'),
    memory: browserMemory,
  });
  const exit = installExitHandler({ desktop, onCloseRequested, destroyWindow }, confirmExit, notify);

  // 6. The action table. Actions of features still to come join it with them.
  const focusAndRun = (command: string) => (): void => {
    currentEditor().focus();
    document.execCommand(command);
  };
  const showDialog = (id: string) => (): void => byId<HTMLDialogElement>(id).showModal();
  // The page of the box being edited, else the page holding the body's caret.
  const regionPage = (): number => pageRegions.activePage ?? editor.paginator.pageAt(editor.caretY());
  const toggle = (command: string, label: string) => (): void => currentEditor().toggle(command, label);
  const menuPaste = createMenuPaste(currentEditor, notify);
  const printing = installPrinting({ editor, doc, regions: pageRegions });
  const actions: ActionTable = {
    new: () => void openFlows.newDocument(),
    open: () => void openFlows.openFromPicker(),
    save: () => void saveDocument(false),
    'save-as': () => void saveDocument(true),
    print: printing.printDocument,
    exit,
    undo: () => currentEditor().undo(),
    redo: () => currentEditor().redo(),
    cut: focusAndRun('cut'),
    copy: focusAndRun('copy'),
    paste: () => void menuPaste(false),
    'paste-plain': () => void menuPaste(true),
    'select-all': focusAndRun('selectAll'),
    'edit-header': () => void pageRegions.edit('header', regionPage()),
    'edit-footer': () => void pageRegions.edit('footer', regionPage()),
    bold: toggle('bold', 'Bold'),
    italic: toggle('italic', 'Italic'),
    underline: toggle('underline', 'Underline'),
    strike: toggle('strikeThrough', 'Strikethrough'),
    superscript: toggle('superscript', 'Superscript'),
    subscript: toggle('subscript', 'Subscript'),
    'zoom-in': () => zoom.setZoom(zoom.zoomStep(1)),
    'zoom-out': () => zoom.setZoom(zoom.zoomStep(-1)),
    'zoom-100': () => zoom.setZoom(1),
    'zoom-width': () => zoom.setZoom(zoom.pageWidthZoom()),
    'zoom-page': () => zoom.setZoom(zoom.onePageZoom()),
    'page-spacing': () => spacingGuides.show(),
    'revision-history': showDialog('revision-history-dialog'),
    about: showDialog('about-dialog'),
    ...formatActions({ currentEditor, notify, closePopover, showTableDialog: () => insertDialogs.showTableDialog() }),
    ...helpActions({ notify }),
  };
  wireActions(document, { actions, isPlainText: () => editor.plainText, closeMenus });
  for (const id of ['menubar-undo', 'history-undo']) byId(id).addEventListener('click', () => currentEditor().undo());
  for (const id of ['menubar-redo', 'history-redo']) byId(id).addEventListener('click', () => currentEditor().redo());
  byId('version-badge').textContent = `v${VERSION_LABEL}`;

  // 7. The toolbar, the Insert table dialog and picture chooser, then the page setup, zoom and arrangement controls.
  const toolbar = installToolbar({ currentEditor });
  const insertDialogs = installInsertDialogs({ currentEditor });
  let applyView = (): void => {};
  const setupControls = installPageSetupControls({
    doc,
    editor,
    closeMenus,
    notify,
    beforeBodyGeometry: (geometry) => pageRegions.setBaseGeometry(geometry),
    afterBodyGeometry: () => spacingGuides.render(),
    showSpacingGuides: () => spacingGuides.show(),
  });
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
    // Every layout ends here, so the boxes are drawn once per layout and after every zoom or arrangement change.
    afterView: () => {
      pageRegions.render();
      spacingGuides.render();
      editor.columnControls?.redrawAfterView();
    },
  });
  applyView = zoom.applyZoomAndView;

  //    The open flows, over the page setup they apply.
  const loadDocument = createLoadDocument({
    editor,
    regions: pageRegions,
    doc,
    state: flowState,
    setSetup: setupControls.setSetup,
    updateTitle,
    wordNotice: byId('word-notice'),
    stage,
    closeSpacingGuides: () => closeSpacingGuides(),
  });
  const openFlows = createOpenFlows({
    state: flowState,
    files,
    notify,
    loadDocument,
    confirmDiscard,
    shown: () => ({ html: editor.html, setup: doc.setup }),
    memory: browserMemory,
  });
  byId('word-notice-dismiss').addEventListener('click', () => {
    byId('word-notice').hidden = true;
    editor.focus();
  });

  //    The spacing guides, then the focus listeners, leave-page guard, drops,
  //    the editor's own events and the keyboard shortcuts.
  const spacingGuides = new PageSpacingGuides(editor, {
    panel: byId('page-box'),
    fields: byId('spacing-fields'),
    done: byId('spacing-done'),
    message: byId('spacing-message'),
    getSetup: () => doc.setup,
    apply: setupControls.setSetup,
    onDone: () => currentEditor().focus(),
  });
  const closeSpacingGuides = (): void => {
    if (spacingGuides.open) spacingGuides.close();
  };
  installWindowFocus(editor, currentEditor);
  installLeaveGuard(editor.history);
  installDrops({
    flow: editor.flow,
    openDropped: (file) => void openFlows.guardedOpen(() => openFlows.openFile(file)),
  });
  // A keystroke brings a layout and several selection events; the view and
  // the status bar follow them once a frame, with whatever holds by then.
  let frame = 0;
  let viewDue = false;
  const showInNextFrame = (view: boolean) => (): void => {
    viewDue ||= view;
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      if (viewDue) {
        viewDue = false;
        zoom.applyZoomAndView();
      }
      updatePosition();
    });
  };
  const afterLayout = showInNextFrame(true);
  editor.on('layout', afterLayout);
  // Placement finished in idle slices changes the page count and the stack's size after "layout" has passed.
  editor.paginator.onSettled = afterLayout;
  const scheduleCaretScroll = caretScrollScheduler({ currentEditor, stage });
  const positionInNextFrame = showInNextFrame(false);
  editor.on('selection', () => {
    toolbar.refreshToolbar();
    positionInNextFrame();
  });
  editor.on('change', () => {
    toolbar.refreshToolbar();
    scheduleWordCount();
    scheduleCaretScroll();
  });
  const draftStorageLost = createDraftStorageWarning(notify);
  // Every history change, a page-setup change that marks the document unsaved included.
  const scheduleDraft = createDraftAutosave({
    isDirty: () => editor.history.dirty,
    loadGeneration: () => flowState.loadGeneration,
    takeDraft: async () => ({
      name: doc.name,
      format: doc.format,
      wordImport: doc.wordImport,
      lineEnding: doc.lineEnding,
      setup: doc.setup,
      html: editor.html,
      regions: pageRegions.snapshot(),
      wordSource: doc.source ? await snapshotWordSource(doc.source) : null,
    }),
    storageLost: draftStorageLost,
  });
  // The panel's redraw writes the title too.
  const historyPanel = createHistoryPanel({ history: editor.history, updateTitle });
  editor.history.onChange = () => {
    historyPanel.renderHistoryPanel();
    scheduleDraft();
  };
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

  // 12. Title, word count, toolbar and the document-type controls once.
  updateTitle();
  scheduleWordCount();
  toolbar.refreshToolbar();
  textMode.syncTextModeUi();

  // 13. Unsaved work from the last run, unless something was typed first.
  const recovery = recoverDraft({
    isDirty: () => editor.history.dirty,
    restoreSource: restoreWordSource,
    loadDocument: (record, options) => loadDocument({ ...record, title: '', source: record.source ?? undefined }, options),
    markDirty: () => editor.history.markDirty(),
    notify,
    storageLost: draftStorageLost,
  });

  // 14. The debug global, without waiting for the recovery.
  const serialize = (): string =>
    writeHtml(
      { body: editor.html, setup: doc.setup, title: doc.name || 'Untitled', regions: pageRegions.snapshot() },
      HTML_PAGE_LOOK,
    );
  window.__brinmorwrite = { editor, doc, actions, serialize, setZoom: zoom.setZoom, pageRegions };

  // 15. After the recovery, whatever its outcome: the automation interface, then the open-files bridge.
  void settleWithin(recovery, DRAFT_RECOVERY_LIMIT_MS).then((outcome) => {
    if (!outcome.ok) console.error('Draft recovery', outcome.error);
    installAutomationApi({
      editor,
      doc,
      text: { sanitizeFragment, textToHtml, htmlToText },
      limits: {
        requireBytes: (content, refusal) => requireTextBytesWithin(content, MAX_TEXT_DOCUMENT_BYTES, refusal),
        requireHtml: requireHtmlWithin,
        requireLines: requireLinesWithin,
      },
      pageSetup: {
        sizes: Object.keys(PAGE_SIZES),
        margins: [...Object.keys(MARGIN_PRESETS), 'custom'],
        apply: (choice) => (setupControls.setSetup(choice) ? null : MARGINS_REFUSED),
      },
      setZoom: zoom.setZoom,
      native: inDesktopShell()
        ? { ready: () => invokeNative('automation_ready', {}), reply: (reply) => invokeNative('automation_reply', reply) }
        : null,
      // Headers and footers read from an HTML file ride along in the content.
      loadDocument: (content, options) => loadDocument({ regions: null, lineEnding: '\n', ...content }, options),
      readHtml: (text) => readHtml(text, HTML_PAGE_LOOK),
      serialize,
      formatting: editor,
      tables: editor,
    });
    listenForOpenFiles({
      desktop,
      invoke: invokeNative,
      listen,
      openPaths: openFlows.openPaths,
      reportError: (error) => notify(`Could not open the file: ${messageOf(error)}`),
    }).catch((error: unknown) => notify(`File opening unavailable: ${messageOf(error)}`));
  });
}
