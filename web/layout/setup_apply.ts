// Applying a page setup to the open document, and the Layout menu's and the
// Page box's controls for it. `setSetup` is the only writer of the setup in
// force; a change marks the document unsaved but is not an undo step.

import {
  canonicalSetup,
  MARGIN_PRESETS,
  PAGE_SIZES,
  pageGeometry,
  resolveMargins,
  type PageGeometry,
  type PageSetup,
} from '../document/page_setup';
import { byId } from '../page_elements';

const MARGINS_REFUSED = 'Leave at least 20 mm for the document text.';

export interface SetSetupOptions {
  /** A user's or an agent's change (true) rather than a document being loaded. */
  dirty?: boolean;
  /** The patch is the whole new setup instead of changes to the one in force. */
  replace?: boolean;
}

export interface PageSetupHost {
  doc: { setup: PageSetup };
  editor: { setGeometry(geometry: PageGeometry): void; history: { markDirty(): void } };
  closeMenus: () => void;
  notify: (message: string) => void;
  /** Header and footer boxes take the new geometry before the body does. */
  beforeBodyGeometry?: (geometry: PageGeometry) => void;
  /** Redraws what sits on the pages after the body was laid out again (spacing guides). */
  afterBodyGeometry?: () => void;
  /** Keeps a copy of unsaved work; the setup change is unsaved work. */
  scheduleDraftSave?: () => void;
  /** Where custom margins are entered. */
  showSpacingGuides?: () => void;
}

export interface PageSetupControls {
  setSetup: (patch: Partial<PageSetup>, options?: SetSetupOptions) => boolean;
  syncPageControls: () => void;
}

function copySetup(setup: Partial<PageSetup>): Partial<PageSetup> {
  const copy = { ...setup };
  if (copy.customMargins) copy.customMargins = { ...copy.customMargins };
  return copy;
}

/** Custom margins count only when they leave the least text area; otherwise a preset stands in. */
function customMarginsInvalid(setup: PageSetup): boolean {
  return setup.margins === 'custom' && 'name' in resolveMargins(setup);
}

function button(attribute: string, value: string, text: string): HTMLButtonElement {
  const el = document.createElement('button');
  el.type = 'button';
  el.setAttribute(attribute, value);
  el.textContent = text;
  return el;
}

function option(value: string, text: string): HTMLOptionElement {
  const el = document.createElement('option');
  el.value = value;
  el.textContent = text;
  return el;
}

/** Fills the size and margin lists, wires every control and returns the operations. */
export function installPageSetupControls(host: PageSetupHost): PageSetupControls {
  const sizeMenu = byId('size-menu');
  const marginsMenu = byId('margins-menu');
  const sizeSelect = byId<HTMLSelectElement>('page-size');
  const orientationSelect = byId<HTMLSelectElement>('page-orientation');
  const marginsSelect = byId<HTMLSelectElement>('page-margins');

  for (const [key, size] of Object.entries(PAGE_SIZES)) {
    sizeMenu.append(button('data-size', key, `${size.name}  (${size.w} × ${size.h} mm)`));
    sizeSelect.append(option(key, size.name));
  }
  for (const [key, preset] of Object.entries(MARGIN_PRESETS)) {
    marginsMenu.append(button('data-margins', key, preset.name));
    marginsSelect.append(option(key, preset.name));
  }
  marginsSelect.append(option('custom', 'Custom'));

  const syncPageControls = (): void => {
    const { size, orientation, margins } = host.doc.setup;
    for (const el of document.querySelectorAll<HTMLElement>('[data-size]')) {
      el.classList.toggle('checked', el.dataset.size === size);
    }
    for (const el of document.querySelectorAll<HTMLElement>('[data-margins]')) {
      el.classList.toggle('checked', el.dataset.margins === margins);
    }
    for (const el of document.querySelectorAll<HTMLElement>('[data-orientation]')) {
      el.classList.toggle('checked', el.dataset.orientation === orientation);
    }
    sizeSelect.value = size;
    orientationSelect.value = orientation;
    marginsSelect.value = margins;
  };

  const setSetup = (patch: Partial<PageSetup>, { dirty = true, replace = false }: SetSetupOptions = {}): boolean => {
    host.closeMenus();
    const next = { ...(replace ? {} : copySetup(host.doc.setup)), ...copySetup(patch) } as PageSetup;
    if (customMarginsInvalid(next)) {
      if (dirty) {
        host.notify(MARGINS_REFUSED);
        syncPageControls();
        return false;
      }
      // A document being opened is shown as well as it can be, without a complaint.
      next.margins = 'normal';
    }
    if (next.margins !== 'custom') delete next.customMargins;
    host.doc.setup = canonicalSetup(next);
    syncPageControls();

    const geometry = pageGeometry(host.doc.setup);
    host.beforeBodyGeometry?.(geometry);
    host.editor.setGeometry(geometry);
    host.afterBodyGeometry?.();

    if (dirty) {
      host.editor.history.markDirty();
      host.scheduleDraftSave?.();
    }
    return true;
  };

  sizeMenu.addEventListener('click', (event) => {
    const el = (event.target as Element).closest<HTMLElement>('[data-size]');
    if (el?.dataset.size) setSetup({ size: el.dataset.size });
  });
  marginsMenu.addEventListener('click', (event) => {
    const el = (event.target as Element).closest<HTMLElement>('[data-margins]');
    if (el?.dataset.margins) setSetup({ margins: el.dataset.margins });
  });
  for (const el of document.querySelectorAll<HTMLElement>('[data-orientation]')) {
    el.addEventListener('click', () => {
      if (el.dataset.orientation) setSetup({ orientation: el.dataset.orientation });
    });
  }
  sizeSelect.addEventListener('change', () => setSetup({ size: sizeSelect.value }));
  orientationSelect.addEventListener('change', () => setSetup({ orientation: orientationSelect.value }));
  marginsSelect.addEventListener('change', () => {
    if (marginsSelect.value === 'custom') {
      // Custom margins are entered in the spacing guides; the list keeps showing those in force.
      syncPageControls();
      host.showSpacingGuides?.();
      return;
    }
    setSetup({ margins: marginsSelect.value });
  });

  return { setSetup, syncPageControls };
}
