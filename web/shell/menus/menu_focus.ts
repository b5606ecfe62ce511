// Focus moves shared by the menus, the Recent submenu and the dialogs' letters.

/** Rendered on screen: not hidden, not inside something hidden. */
export function displayed(element: Element): boolean {
  return element.getClientRects().length > 0;
}

/**
 * Where ArrowDown, ArrowUp, Home or End moves the focus among `items`:
 * cyclically, and from outside them ArrowDown to the first and ArrowUp to the last.
 */
export function focusStep<T extends HTMLElement>(items: readonly T[], key: string): T | undefined {
  if (key === 'Home') return items[0];
  if (key === 'End') return items.at(-1);
  const at = items.indexOf(document.activeElement as T);
  if (at < 0) return key === 'ArrowDown' ? items[0] : items.at(-1);
  return items[(at + (key === 'ArrowDown' ? 1 : -1) + items.length) % items.length];
}

/**
 * Focuses a menu's button from a key, with its focus ring showing: a focus the
 * script moves does not count as a keyboard one in WebKit, which then hides the
 * ring. (`focusVisible` is newer than the DOM typings here.)
 */
export function focusWithRing(button: HTMLElement): void {
  button.focus({ focusVisible: true } as FocusOptions);
}
