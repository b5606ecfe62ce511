// The page's start-up, in the order it runs: the body editor and the views
// around it, the action table with the controls and document flows it runs,
// an empty document, the recovery of unsaved work, then the connection to the
// program. Each phase takes the records of the phases before it; a part that
// calls one made after it gets a slot, set where that part is made.

import { installAutomationApi, type AutomationCall } from '../automation/api';
import type { Editor, PageLayout } from '../editor/editor';
import { PageRegions } from '../editor/page_regions';
import { sanitizeFragment } from '../formats/html_text/sanitize';
import { htmlToText, textToHtml } from '../formats/html_text/text_format';
import { MAX_TEXT_DOCUMENT_BYTES, requireTextBytesWithin } from '../document/document_limits';
import { requireHtmlFileWithin, requireHtmlWithin } from '../formats/html_text/html_limits';
import { createDraftAutosave, createDraftStorageWarning, recoverDraft } from '../storage/drafts';
import { readHtml, writeHtml } from '../formats/html_text/html_format';
import { restoreWordSource, snapshotWordSource } from '../formats/word_preservation/word_preservation_snapshot';
import { VERSION_LABEL } from '../document/version';
import { DEFAULT_PAGE_SETUP, MARGIN_PRESETS, PAGE_SIZES, documentCss } from '../document/page_setup';
import { readStoredPageView, installPageView, type PageViewControls } from '../layout/page_view';
import { byId } from '../page_elements';
import { installPageSetupControls, type PageSetupControls } from '../layout/setup_apply';
import { PageSpacingGuides } from '../layout/spacing_guides';
import { installZoom, type ZoomControls } from '../layout/zoom';
import type { ActionTable } from './menus/actions';
import { wireActions } from './menus/actions';
import { editActions } from './menus/edit_actions';
import { fileActions } from './menus/file_actions';
import { createBodyEditor } from './body_editor';
import { caretScrollScheduler } from './chrome/caret_scroll';
import { installColourPopover } from './chrome/colour_popover';
import { installCursors } from './chrome/cursors';
import { createDiscardChecks } from './document/discard_check';
import { createDocumentFiles, type DocumentFiles } from './document/document_files';
import { browserMemory } from './document/document_memory';
import { createDocumentState, type DocumentState } from './document/document_state';
import { installDrops } from './document/drops';
import { messageOf } from './chrome/error_text';
import { installExitHandler } from './document/exit_handler';
import { installLeaveGuard } from './document/leave_guard';
import { createFlowState, type FlowState } from './document/flow_state';
import { formatActions } from './menus/format_actions';
import { helpActions } from './menus/help_actions';
import { insertActions } from './menus/insert_actions';
import { layoutActions } from './menus/layout_actions';
import { tableActions } from './menus/table_actions';
import { viewActions } from './menus/view_actions';
import { createHistoryPanel } from './chrome/history_panel';
import { HTML_PAGE_LOOK } from './document/html_page_look';
import { createLoadDocument, type LoadDocument } from './document/load_document';
import { installMenuKeys } from './menus/menu_keys';
import { installMenus, refreshTableItems } from './menus/menus';
import { installDialogMnemonics } from './menus/mnemonics';
import { destroyWindow, inDesktopShell, invokeNative, listen, onCloseRequested } from './native/native_shell';
import { createNotify, type Notify } from './chrome/notify';
import { createOpenFlows, type OpenFlows } from './document/open_flow';
import { installPrinting } from './document/print';
import { fillRecentList, openRecent, type RecentListHost } from './document/recent_list';
import { createRecentSubmenu } from './menus/recent_submenu';
import { listenForOpenFiles } from './document/open_files_bridge';
import { confirmWordConversion, createSaveFlow, type SaveDocument } from './document/save_flow';
import { installShortcuts } from './menus/shortcuts';
import { createWordCounter, pagePosition, plainPosition } from './chrome/status_bar';
import { installInsertDialogs, type InsertDialogs } from './chrome/table_dialog';
import { installTextMode, type TextMode } from './document/text_mode';
import { updateTitle as writeTitle } from './document/title';
import { installToolbar, type Toolbar } from './chrome/toolbar';
import { installWindowFocus } from './chrome/window_focus';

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

/** The body editor and what is drawn around it, before any action is wired. */
export interface AppViews {
  editor: Editor;
  doc: DocumentState;
  notify: Notify;
  stage: HTMLElement;
  pageRegions: PageRegions;
  /** The editor being typed in: the body's, or a header's or footer's. */
  currentEditor: () => Editor<PageLayout>;
  updateTitle: () => void;
  updatePosition: () => void;
  scheduleWordCount: () => void;
  closeMenus: () => void;
  closePopover: () => void;
  /** Running inside the program's window, not a plain browser. */
  desktop: boolean;
  /** What File ▸ Recent does with an entry: the open flows, made with the actions, set it. */
  recent: { open: RecentListHost['openRecent'] };
}

/** The action table and the controls and document flows it runs. */
export interface AppActions {
  actions: ActionTable;
  flowState: FlowState;
  loadDocument: LoadDocument;
  openFlows: OpenFlows;
  setupControls: PageSetupControls;
  pageViewControls: PageViewControls;
  zoom: ZoomControls;
  toolbar: Toolbar;
  textMode: TextMode;
  /** Tells once that drafts can no longer be kept. */
  draftStorageLost: () => void;
}

export function startApp(): void {
  const views = buildViews();
  const parts = installActions(views);
  showNewDocument(views, parts);
  const recovery = recoverUnsavedWork(views, parts);
  // The debug global, without waiting for the recovery.
  const serialize = documentSerializer(views);
  const { editor, doc, pageRegions } = views;
  window.__brinmorwrite = { editor, doc, actions: parts.actions, serialize, setZoom: parts.zoom.setZoom, pageRegions };
  // After the recovery, whatever its outcome.
  void settleWithin(recovery, DRAFT_RECOVERY_LIMIT_MS).then((outcome) => {
    if (!outcome.ok) console.error('Draft recovery', outcome.error);
    connectProgram(views, parts, serialize);
  });
}

/** The document's look, the body editor, the header and footer boxes, the status bar and title, the menus. */
function buildViews(): AppViews {
  // The document's look for the body and for header and footer box contents, then the pointer size.
  byId('doc-style').textContent = `${documentCss('#flow')}\n${documentCss('.page-region-content')}`;
  installCursors();

  const stage = byId('stage');
  const editor = createBodyEditor();
  const doc = createDocumentState();
  const notify = createNotify(byId('status-msg'));
  // A paste, drop or new paragraph past the size limits is refused in the editor, the body's or a
  // header's or footer's; the person hears why here.
  editor.onRefusal(notify);
  // Its selection and return are listened to once the toolbar and the caret scrolling are made.
  const pageRegions = new PageRegions(editor, {
    strip: byId('region-strip'),
    label: byId('region-editing-label'),
    scope: byId('region-editing-scope'),
    done: byId('region-done'),
    onChange: () => editor.emit('change'),
    onRefusal: notify,
  });
  const currentEditor = (): Editor<PageLayout> => pageRegions.editingEditor;
  const desktop = inDesktopShell();

  // Status bar and title.
  const titleEl = byId('doc-title');
  const statusPage = byId('status-page');
  const updateTitle = (): void => writeTitle(doc, editor.history.dirty, titleEl);
  // Written only when it changes: the same text again is a layout of the status bar for nothing.
  const showPosition = (position: string): void => {
    if (statusPage.textContent !== position) statusPage.textContent = position;
  };
  const updatePosition = (): void => {
    if (editor.plainText) {
      const input = byId<HTMLTextAreaElement>('plain-text');
      showPosition(plainPosition(input.value, input.selectionStart));
      return;
    }
    const paginator = editor.paginator;
    if (!paginator.geometry) return;
    // A count still growing as a load is placed would name a page total the document does not have.
    if (!paginator.pagesKnown) {
      showPosition('');
      return;
    }
    const page = pageRegions.activePage ?? paginator.pageAt(editor.caretY());
    showPosition(pagePosition(page + 1, paginator.pages));
  };
  // A document taking in the rest of its load is counted once that is in.
  const scheduleWordCount = createWordCounter(() => (editor.partial ? null : editor.wordCount()), byId('status-words'));

  // The Recent submenu, the menus' keyboard and the dialogs' letters, then the menus by mouse,
  // which close the Recent submenu as it closes them.
  const recent: AppViews['recent'] = { open: () => {} };
  const menus = { closeMenus: (): void => {} };
  const fillRecent = (): Promise<void> =>
    fillRecentList(byId('recent-list'), { closeMenus: menus.closeMenus, openRecent: (entry) => recent.open(entry) });
  const recentSubmenu = createRecentSubmenu(fillRecent, () => menus.closeMenus());
  installMenuKeys(() => menus.closeMenus(), () => currentEditor().focus());
  installDialogMnemonics();
  menus.closeMenus = installMenus(document, {
    beforeOpen: () => {
      refreshTableItems(document, currentEditor().tables.cell() !== null);
      void fillRecent();
    },
    closeRecent: () => recentSubmenu.close(false),
  }).closeMenus;
  const { closePopover } = installColourPopover({ currentEditor });
  for (const el of document.querySelectorAll<HTMLElement>('dialog [data-close]')) {
    el.addEventListener('click', () => el.closest('dialog')?.close());
  }
  for (const heading of document.querySelectorAll<HTMLElement>('.panel-toggle')) {
    heading.addEventListener('click', () => heading.closest('.collapsible')?.classList.toggle('collapsed'));
  }

  const { closeMenus } = menus;
  return {
    editor,
    doc,
    notify,
    stage,
    pageRegions,
    currentEditor,
    updateTitle,
    updatePosition,
    scheduleWordCount,
    closeMenus,
    closePopover,
    desktop,
    recent,
  };
}

/** The controls around the document, the document flows, the action table, then the events that keep them current. */
function installActions(views: AppViews): AppActions {
  const flowState = createFlowState();
  const files = createDocumentFiles({ desktop: views.desktop, invoke: invokeNative });
  const controls = installControls(views);
  const flows = installDocumentFlows(views, controls, flowState, files);
  const actions = installActionTable(views, controls, flows);
  const draftStorageLost = keepViewsCurrent(views, controls, flows, actions);
  const { loadDocument, openFlows, textMode } = flows;
  const { setupControls, pageViewControls, zoom, toolbar } = controls;
  return {
    actions,
    flowState,
    loadDocument,
    openFlows,
    setupControls,
    pageViewControls,
    zoom,
    toolbar,
    textMode,
    draftStorageLost,
  };
}

/** The controls around the document, made before the flows and actions that use them. */
interface DocumentControls {
  toolbar: Toolbar;
  insertDialogs: InsertDialogs;
  setupControls: PageSetupControls;
  pageViewControls: PageViewControls;
  zoom: ZoomControls;
  guides: PageSpacingGuides;
  closeSpacingGuides: () => void;
}

/** The toolbar, the Insert dialogs, the page setup, zoom and arrangement controls and the spacing guides. */
function installControls(views: AppViews): DocumentControls {
  const { editor, doc, notify, stage, pageRegions, currentEditor, closeMenus } = views;
  // The toolbar, the Insert table dialog and picture chooser, then the page setup, zoom and arrangement
  // controls and the spacing guides. The setup controls and the zoom redraw the guides, which apply their
  // drags through the setup controls, and the arrangement applies the zoom: the guides and the zoom are
  // made after the controls that call them.
  const toolbar = installToolbar({ currentEditor });
  const insertDialogs = installInsertDialogs({ currentEditor });
  let spacingGuides: PageSpacingGuides | null = null;
  let applyView = (): void => {};
  const setupControls = installPageSetupControls({
    doc,
    editor,
    closeMenus,
    notify,
    beforeBodyGeometry: (geometry) => pageRegions.setBaseGeometry(geometry),
    afterBodyGeometry: () => spacingGuides?.render(),
    showSpacingGuides: () => spacingGuides?.show(),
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
      spacingGuides?.render();
      editor.columnControls?.redrawAfterView();
    },
  });
  applyView = zoom.applyZoomAndView;
  const guides = new PageSpacingGuides(editor, {
    panel: byId('page-box'),
    fields: byId('spacing-fields'),
    done: byId('spacing-done'),
    message: byId('spacing-message'),
    getSetup: () => doc.setup,
    apply: setupControls.setSetup,
    onDone: () => currentEditor().focus(),
  });
  spacingGuides = guides;
  const closeSpacingGuides = (): void => {
    if (guides.open) guides.close();
  };
  return { toolbar, insertDialogs, setupControls, pageViewControls, zoom, guides, closeSpacingGuides };
}

/** The document's flows: plain-text mode, saving, the discard and exit checks, loading and opening. */
interface DocumentFlows {
  /** What the flows share across their waits for the person. */
  flowState: FlowState;
  textMode: TextMode;
  saveDocument: SaveDocument;
  exit: () => void;
  loadDocument: LoadDocument;
  openFlows: OpenFlows;
}

/** The save, discard, load and open flows over the controls; File ▸ Recent reopens through them. */
function installDocumentFlows(
  views: AppViews,
  controls: DocumentControls,
  flowState: FlowState,
  files: DocumentFiles,
): DocumentFlows {
  const { editor, doc, notify, stage, pageRegions } = views;
  const { updateTitle, updatePosition, closeMenus, desktop } = views;
  const { setupControls, closeSpacingGuides } = controls;
  // The save and discard checks come before the exit, which runs them.
  const textMode = installTextMode({
    editor,
    doc,
    state: flowState,
    updatePosition,
    closeMenus,
    closePopover: views.closePopover,
    notify,
    regions: pageRegions,
    closeSpacingGuides,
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

  // The open flows, over the page setup they apply; File ▸ Recent reopens through them.
  const loadDocument = createLoadDocument({
    editor,
    regions: pageRegions,
    doc,
    state: flowState,
    setSetup: setupControls.setSetup,
    updateTitle,
    wordNotice: byId('word-notice'),
    stage,
    closeSpacingGuides,
  });
  const openFlows = createOpenFlows({
    state: flowState,
    files,
    notify,
    loadDocument,
    confirmDiscard,
    shown: () => ({ html: editor.loadedHtml(), setup: doc.setup }),
    memory: browserMemory,
  });
  views.recent.open = (entry) =>
    void openRecent(entry, {
      guardedOpen: openFlows.guardedOpen,
      openFile: openFlows.openFile,
      readNativeFile: (handle) => files.readNativeFile(handle),
      notify,
    });
  byId('word-notice-dismiss').addEventListener('click', () => {
    byId('word-notice').hidden = true;
    editor.focus();
  });
  return { flowState, textMode, saveDocument, exit, loadDocument, openFlows };
}

/** The action table, menu by menu, wired to every `data-action` element. */
function installActionTable(views: AppViews, controls: DocumentControls, flows: DocumentFlows): ActionTable {
  const { editor, doc, notify, pageRegions, currentEditor, closeMenus } = views;
  // The action table. Actions of features still to come join it with them.
  const printing = installPrinting({ editor, doc, regions: pageRegions });
  const actions: ActionTable = {
    ...fileActions({ openFlows: flows.openFlows, saveDocument: flows.saveDocument, printing, exit: flows.exit }),
    ...editActions({ currentEditor, notify }),
    ...insertActions({
      currentEditor,
      bodyEditor: editor,
      regions: pageRegions,
      closePopover: views.closePopover,
      showTableDialog: () => controls.insertDialogs.showTableDialog(),
    }),
    ...formatActions({ currentEditor }),
    ...tableActions({ currentEditor, notify }),
    ...layoutActions({ spacingGuides: controls.guides }),
    ...viewActions({ zoom: controls.zoom }),
    ...helpActions({ notify }),
  };
  wireActions(document, { actions, isPlainText: () => editor.plainText, closeMenus });
  for (const id of ['menubar-undo', 'history-undo']) {
    byId(id).addEventListener('click', () => currentEditor().history.undo());
  }
  for (const id of ['menubar-redo', 'history-redo']) {
    byId(id).addEventListener('click', () => currentEditor().history.redo());
  }
  byId('version-badge').textContent = `v${VERSION_LABEL}`;
  return actions;
}

/** The focus listeners, leave-page guard, drops, the editor's own events, drafts and the keyboard shortcuts; returns the draft storage warning. */
function keepViewsCurrent(
  views: AppViews,
  controls: DocumentControls,
  flows: DocumentFlows,
  actions: ActionTable,
): () => void {
  const { editor, doc, notify, stage, pageRegions, currentEditor } = views;
  const { updateTitle, updatePosition, closeMenus } = views;
  const { zoom, toolbar } = controls;
  const { openFlows, flowState } = flows;
  // The focus listeners, leave-page guard, drops, the editor's own events and the keyboard shortcuts.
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
  editor.paginator.on('settled', afterLayout);
  const scheduleCaretScroll = caretScrollScheduler({ currentEditor, stage });
  const positionInNextFrame = showInNextFrame(false);
  pageRegions.on('selection', () => {
    toolbar.refreshInNextFrame();
    updatePosition();
  });
  pageRegions.on('return', scheduleCaretScroll);
  editor.on('selection', () => {
    toolbar.refreshInNextFrame();
    positionInNextFrame();
  });
  editor.on('change', () => {
    toolbar.refreshInNextFrame();
    views.scheduleWordCount();
    scheduleCaretScroll();
  });
  const draftStorageLost = createDraftStorageWarning(notify);
  // Every history change, a page-setup change that marks the document unsaved included.
  const scheduleDraft = createDraftAutosave({
    isDirty: () => editor.history.dirty,
    loadGeneration: () => flowState.loadGeneration,
    takeDraft: async () => {
      // Taking the rest of a long load in at once would hold the person's next key.
      await editor.whenWhole();
      return {
        name: doc.name,
        format: doc.format,
        wordImport: doc.wordImport,
        lineEnding: doc.lineEnding,
        setup: doc.setup,
        html: editor.html,
        regions: pageRegions.snapshot(),
        wordSource: doc.source ? await snapshotWordSource(doc.source) : null,
      };
    },
    storageLost: draftStorageLost,
  });
  // The panel's redraw writes the title too.
  const historyPanel = createHistoryPanel({ history: editor.history, updateTitle });
  editor.history.on('change', () => {
    historyPanel.renderHistoryPanel();
    scheduleDraft();
  });
  new ResizeObserver(() => {
    zoom.applyZoomAndView();
    editor.pictures.placeFrame();
  }).observe(stage, { box: 'border-box' });
  installShortcuts(window, { actions, bodyEditor: editor, currentEditor, closeMenus });
  return draftStorageLost;
}

/** An empty document in the default page setup, at page width, in the last run's arrangement. */
function showNewDocument(views: AppViews, parts: AppActions): void {
  const { editor } = views;
  const { setupControls, zoom } = parts;
  // The default page setup, without marking anything unsaved.
  setupControls.setSetup({ ...DEFAULT_PAGE_SETUP }, { dirty: false });
  editor.load('', 'New document');
  editor.focus();
  // Page width, but never above 100 %.
  zoom.setZoom(Math.min(1, zoom.pageWidthZoom()));
  parts.pageViewControls.setPageView(readStoredPageView());
  // Title, word count, toolbar and the document-type controls once.
  views.updateTitle();
  views.scheduleWordCount();
  parts.toolbar.refreshToolbar();
  parts.textMode.syncTextModeUi();
}

/** Unsaved work from the last run, unless something was typed first. */
function recoverUnsavedWork(views: AppViews, parts: AppActions): Promise<unknown> {
  const { editor } = views;
  const { loadDocument } = parts;
  return recoverDraft({
    isDirty: () => editor.history.dirty,
    restoreSource: restoreWordSource,
    loadDocument: (record, options) => loadDocument({ ...record, title: '', source: record.source ?? undefined }, options),
    markDirty: () => editor.history.markDirty(),
    notify: views.notify,
    storageLost: parts.draftStorageLost,
  });
}

/** The current document as the text of a standalone HTML file. */
function documentSerializer({ editor, doc, pageRegions }: AppViews): () => string {
  return () =>
    writeHtml(
      { body: editor.html, setup: doc.setup, title: doc.name || 'Untitled', regions: pageRegions.snapshot() },
      HTML_PAGE_LOOK,
    );
}

/** The automation interface, then the files the program hands over. */
function connectProgram(views: AppViews, parts: AppActions, serialize: () => string): void {
  const { editor, doc, notify } = views;
  const { setupControls, zoom, loadDocument } = parts;
  installAutomationApi({
    editor,
    doc,
    text: { sanitizeFragment, textToHtml, htmlToText },
    limits: {
      requireBytes: (content, refusal) => requireTextBytesWithin(content, MAX_TEXT_DOCUMENT_BYTES, refusal),
      // The body it would become, beside the headers and footers that stay.
      requireHtml: (html, refusal) => requireHtmlWithin(html, refusal, views.pageRegions.storiesSize(null)),
      requireHtmlFile: requireHtmlFileWithin,
    },
    pageSetup: {
      sizes: Object.keys(PAGE_SIZES),
      margins: [...Object.keys(MARGIN_PRESETS), 'custom'],
      apply: (choice) => {
        setupControls.setSetup(choice);
      },
    },
    setZoom: zoom.setZoom,
    native: inDesktopShell()
      ? { ready: () => invokeNative('automation_ready', {}), reply: (reply) => invokeNative('automation_reply', reply) }
      : null,
    // Headers and footers read from an HTML file ride along in the content.
    loadDocument: (content, options) => loadDocument({ regions: null, lineEnding: '\n', ...content }, options),
    readHtml: (text) => readHtml(text, HTML_PAGE_LOOK),
    serialize,
    formatting: editor.formatting,
    tables: editor.tables,
  });
  listenForOpenFiles({
    desktop: views.desktop,
    invoke: invokeNative,
    listen,
    openPaths: parts.openFlows.openPaths,
    reportError: (error) => notify(`Could not open the file: ${messageOf(error)}`),
  }).catch((error: unknown) => notify(`File opening unavailable: ${messageOf(error)}`));
}
