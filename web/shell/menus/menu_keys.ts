// The menu bar by keyboard: Alt with a menu's letter opens it, an item's letter
// runs the item, arrows walk the items and the menus, Escape and Tab leave.
// On macOS the shortcut texts are written the Mac way first.

import { displayed, focusStep, focusWithRing } from './menu_focus';
import { isMac, shortcutLabel } from './shortcuts';

/** Keys on the Recent item that its submenu answers itself. */
const RECENT_TRIGGER_KEYS: ReadonlySet<string> = new Set(['ArrowDown', 'ArrowRight', 'Enter', ' ', 'Escape', 'ArrowLeft']);

const LABEL_ATTRIBUTES = ['data-tip', 'title', 'aria-label'] as const;

function macLabels(): void {
  for (const el of document.querySelectorAll('kbd, [data-shortcut-label]')) {
    el.textContent = shortcutLabel(el.textContent ?? '');
  }
  for (const name of LABEL_ATTRIBUTES) {
    for (const el of document.querySelectorAll(`[${name}*="Ctrl+"]`)) {
      el.setAttribute(name, shortcutLabel(el.getAttribute(name) ?? ''));
    }
  }
}

function buttonOf(menu: HTMLElement): HTMLButtonElement {
  return menu.querySelector<HTMLButtonElement>(':scope > .menu-btn')!;
}

export function installMenuKeys(closeMenus: () => void, focusEditor: () => void): void {
  if (isMac()) macLabels();
  const menus = Array.from(document.querySelectorAll<HTMLElement>('.menu')).filter((menu) => buttonOf(menu));
  for (const menu of menus) {
    const button = buttonOf(menu);
    button.setAttribute('aria-haspopup', 'menu');
    button.setAttribute('aria-keyshortcuts', `Alt+${(button.dataset.mnemonic ?? '').toUpperCase()}`);
  }
  const recentTrigger = document.getElementById('recent-trigger');
  const recentList = document.getElementById('recent-list');

  // Menus hidden for plain text are out of reach.
  const visibleMenus = (): HTMLElement[] => menus.filter(displayed);

  const itemsOf = (menu: HTMLElement): HTMLButtonElement[] =>
    Array.from(menu.querySelectorAll<HTMLButtonElement>('.dropdown button')).filter(
      (item) => !item.disabled && displayed(item) && !recentList?.contains(item),
    );

  const openFromKeyboard = (menu: HTMLElement): void => {
    closeMenus();
    const button = buttonOf(menu);
    button.focus();
    button.click();
    itemsOf(menu)[0]?.focus();
  };

  window.addEventListener(
    'keydown',
    (event) => {
      if (event.defaultPrevented || event.isComposing || event.ctrlKey || event.metaKey) return;
      if (document.querySelector('dialog[open]')) return;
      const letter = event.key.toLowerCase();
      const consume = (): void => {
        event.preventDefault();
        event.stopPropagation();
      };

      // The menu bar's letters come before the items' letters.
      if (event.altKey) {
        const menu = visibleMenus().find((candidate) => buttonOf(candidate).dataset.mnemonic === letter);
        if (menu) {
          consume();
          openFromKeyboard(menu);
          return;
        }
      }

      const open = menus.find((menu) => menu.classList.contains('open'));
      if (!open) return;
      const target = event.target as Node;
      if (recentList?.contains(target)) return;
      if (target === recentTrigger && RECENT_TRIGGER_KEYS.has(event.key)) return;

      const items = itemsOf(open);
      const byLetter = items.find((item) => item.dataset.mnemonic === letter);
      if (byLetter) {
        consume();
        byLetter.focus();
        byLetter.click();
        return;
      }
      switch (event.key) {
        case 'Escape':
          closeMenus();
          focusWithRing(buttonOf(open));
          break;
        case 'Tab':
          closeMenus();
          focusEditor();
          break;
        case 'ArrowLeft':
        case 'ArrowRight': {
          const shown = visibleMenus();
          const at = shown.indexOf(open);
          const next = shown[(at + (event.key === 'ArrowRight' ? 1 : -1) + shown.length) % shown.length];
          if (next) openFromKeyboard(next);
          break;
        }
        case 'ArrowDown':
        case 'ArrowUp':
        case 'Home':
        case 'End':
          focusStep(items, event.key)?.focus();
          break;
        default:
          return;
      }
      consume();
    },
    { capture: true },
  );
}
