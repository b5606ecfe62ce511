// File ▸ Recent: the submenu beside the File menu. It opens by pointer, focus,
// click or arrow key, refills its list on every opening, places its panel on
// whichever side of the menu has room, and forgives a pointer that slips off
// for a moment.

import { displayed, focusStep, focusWithRing } from './menu_focus';
import { byId } from '../../page_elements';

export interface RecentSubmenu {
  /** Closes the submenu; with `returnFocus`, the Recent item takes the focus back. */
  close: (returnFocus: boolean) => void;
}

const CLOSE_DELAY_MS = 150;
const EDGE_PX = 12;
const NARROW_SIDE_PX = 360;

export function createRecentSubmenu(fill: () => Promise<void>, closeMenus: () => void): RecentSubmenu {
  const trigger = byId('recent-trigger');
  const panel = byId('recent-list');
  const submenu = trigger.closest<HTMLElement>('.recent-submenu')!;
  const fileMenu = submenu.closest<HTMLElement>('.menu')!;
  const fileButton = fileMenu.querySelector<HTMLElement>(':scope > .menu-btn')!;

  let closeTimer: number | undefined;
  let filling: Promise<void> = Promise.resolve();
  // Set while the submenu hands the focus back to its trigger, which must not reopen it.
  let returningFocus = false;

  const isOpen = (): boolean => submenu.classList.contains('open');
  const cancelClose = (): void => {
    window.clearTimeout(closeTimer);
    closeTimer = undefined;
  };

  const place = (): void => {
    const box = trigger.getBoundingClientRect();
    const roomRight = window.innerWidth - box.right - EDGE_PX;
    const roomLeft = box.left - EDGE_PX;
    const toLeft = roomRight < NARROW_SIDE_PX && roomLeft > roomRight;
    const room = Math.max(0, toLeft ? roomLeft : roomRight);
    panel.style.minWidth = `${Math.min(560, room)}px`;
    panel.style.maxWidth = `${Math.min(720, room)}px`;
    panel.style.maxHeight = `${Math.max(0, window.innerHeight - 2 * EDGE_PX)}px`;
    const size = panel.getBoundingClientRect();
    // One pixel over the menu's edge, so the two read as joined.
    const left = toLeft ? box.left - size.width + 1 : box.right - 1;
    const top = Math.max(EDGE_PX, Math.min(box.top - 4, window.innerHeight - size.height - EDGE_PX));
    panel.style.left = `${left}px`;
    panel.style.top = `${top}px`;
  };

  const open = (): Promise<void> => {
    if (!fileMenu.classList.contains('open')) return Promise.resolve();
    cancelClose();
    if (!isOpen()) {
      submenu.classList.add('open');
      trigger.setAttribute('aria-expanded', 'true');
      // The entries change the panel's size; a submenu closed meanwhile stays where it is.
      const placeIfOpen = (): void => {
        if (isOpen()) place();
      };
      filling = fill().then(placeIfOpen, placeIfOpen);
    }
    place();
    return filling;
  };

  const close = (returnFocus: boolean): void => {
    cancelClose();
    submenu.classList.remove('open');
    trigger.setAttribute('aria-expanded', 'false');
    if (!returnFocus) return;
    returningFocus = true;
    try {
      trigger.focus();
    } finally {
      returningFocus = false;
    }
  };

  const entries = (): HTMLElement[] =>
    Array.from(panel.querySelectorAll<HTMLButtonElement>('button')).filter((entry) => !entry.disabled);

  submenu.addEventListener('pointerenter', () => void open());
  submenu.addEventListener('pointerleave', () => {
    cancelClose();
    closeTimer = window.setTimeout(() => close(false), CLOSE_DELAY_MS);
  });
  trigger.addEventListener('focus', () => {
    if (!returningFocus) void open();
  });
  trigger.addEventListener('click', (event) => {
    // The File menu stays open around its submenu.
    event.stopPropagation();
    void open();
  });
  window.addEventListener('resize', () => {
    if (isOpen()) place();
  });

  submenu.addEventListener('keydown', (event) => {
    const onTrigger = event.target === trigger;
    const onEntry = !onTrigger && panel.contains(event.target as Node);
    const key = event.key;
    const handled = (): void => {
      event.preventDefault();
      event.stopPropagation();
    };
    if (key === 'ArrowRight' || (onTrigger && (key === 'ArrowDown' || key === 'Enter' || key === ' '))) {
      handled();
      void open().then(() => {
        if (isOpen()) entries()[0]?.focus();
      });
    } else if (onEntry && (key === 'Enter' || key === ' ')) {
      handled();
      (event.target as HTMLElement).closest('button')?.click();
    } else if ((key === 'ArrowLeft' || key === 'Escape') && isOpen()) {
      handled();
      close(true);
    } else if (onEntry && (key === 'ArrowDown' || key === 'ArrowUp' || key === 'Home' || key === 'End')) {
      handled();
      focusStep(entries(), key)?.focus();
    }
  });

  // The File button's own arrows, while its menu is still closed; the menu bar's keys come first otherwise.
  fileMenu.addEventListener('keydown', (event) => {
    if (event.defaultPrevented) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      closeMenus();
      focusWithRing(fileButton);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (!fileMenu.classList.contains('open')) fileButton.click();
      const items = Array.from(fileMenu.querySelectorAll<HTMLButtonElement>('.dropdown button')).filter(
        (item) => !item.disabled && !panel.contains(item) && displayed(item),
      );
      close(false);
      focusStep(items, event.key)?.focus();
    }
  });

  fileMenu.addEventListener('focusout', (event) => {
    const next = event.relatedTarget as Node | null;
    // Only the File menu's own closing: a click on another menu's button is a switch, which that button makes.
    if (fileMenu.classList.contains('open') && (!next || !fileMenu.contains(next))) closeMenus();
  });

  // Moving on to another File item leaves the submenu behind.
  submenu.addEventListener('focusout', (event) => {
    const next = event.relatedTarget as Node | null;
    if (isOpen() && next && fileMenu.contains(next) && !submenu.contains(next)) close(false);
  });

  return { close };
}
