// The page arrangement (vertical, horizontal or grid), remembered across
// restarts in local storage.

import type { PageView, Paginator } from './paginator';

export const PAGE_VIEW_KEY = 'brinmorwrite:page-view';
const PAGE_VIEWS: readonly PageView[] = ['vertical', 'horizontal', 'grid'];

export function isPageView(value: unknown): value is PageView {
  return typeof value === 'string' && (PAGE_VIEWS as readonly string[]).includes(value);
}

/** The stored arrangement; "vertical" when none is stored or storage cannot be read. */
export function readStoredPageView(): PageView {
  try {
    const stored = window.localStorage.getItem(PAGE_VIEW_KEY);
    return isPageView(stored) ? stored : 'vertical';
  } catch {
    return 'vertical';
  }
}

function storePageView(view: PageView): void {
  try {
    window.localStorage.setItem(PAGE_VIEW_KEY, view);
  } catch {
    // Private mode or a full store: the arrangement holds until the page reloads.
  }
}

export interface PageViewEditor {
  zoom: number;
  paginator: Paginator;
  caretY(): number;
  readonly pictures: { placeFrame(): void };
}

export interface PageViewHost {
  editor: PageViewEditor;
  stage: HTMLElement;
  applyZoomAndView: () => void;
  closeMenus: () => void;
}

export interface PageViewControls {
  /** The arrangement in force. */
  pageView: () => PageView;
  setPageView: (view: string) => void;
}

export function installPageView(host: PageViewHost): PageViewControls {
  const { editor, stage } = host;
  const select = document.getElementById('page-view') as HTMLSelectElement | null;
  if (!select) throw new Error('#page-view is missing from the page');
  let current: PageView = 'vertical';

  const setPageView = (view: string): void => {
    if (!isPageView(view)) return;
    const paginator = editor.paginator;
    const caretPage = paginator.pageAt(editor.caretY());
    current = view;
    host.applyZoomAndView();
    editor.pictures.placeFrame();
    select.value = view;
    for (const el of document.querySelectorAll<HTMLElement>('[data-page-view]')) {
      const on = el.dataset.pageView === view;
      el.classList.toggle('checked', on);
      el.setAttribute('aria-pressed', String(on));
    }
    storePageView(view);
    // The caret's page comes to the top left of the view.
    const at = paginator.pagePosition(caretPage);
    stage.scrollLeft = at.x * editor.zoom;
    stage.scrollTop = at.y * editor.zoom;
  };

  select.addEventListener('change', () => setPageView(select.value));
  for (const el of document.querySelectorAll<HTMLElement>('[data-page-view]')) {
    el.addEventListener('click', () => {
      host.closeMenus();
      setPageView(el.dataset.pageView ?? '');
    });
  }

  return { pageView: () => current, setPageView };
}
