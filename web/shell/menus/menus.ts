// The menu bar with the mouse: a click on a menu button opens or shuts its
// menu, moving onto another button while one is open switches to it, and any
// other click closes them.

export interface MenuHost {
  /** Runs before a menu opens through its button (not on a hover switch): the table items and the Recent list. */
  beforeOpen: () => void;
  /** Closes File ▸ Recent without moving the focus. */
  closeRecent: () => void;
}

export interface Menus {
  closeMenus: () => void;
}

export function installMenus(root: Document, host: MenuHost): Menus {
  const menus = Array.from(root.querySelectorAll<HTMLElement>('.menu'));
  const closeMenus = (): void => {
    host.closeRecent();
    for (const menu of menus) menu.classList.remove('open');
  };
  for (const menu of menus) {
    const button = menu.querySelector<HTMLElement>(':scope > .menu-btn');
    if (!button) continue;
    button.addEventListener('click', (event) => {
      // The window's listener would close the menu this click opens.
      event.stopPropagation();
      const wasOpen = menu.classList.contains('open');
      closeMenus();
      if (wasOpen) return;
      host.beforeOpen();
      menu.classList.add('open');
    });
    button.addEventListener('mouseenter', () => {
      if (menu.classList.contains('open') || !menus.some((other) => other.classList.contains('open'))) return;
      closeMenus();
      menu.classList.add('open');
    });
  }
  root.defaultView?.addEventListener('click', closeMenus);
  return { closeMenus };
}

/** The table items work only with the caret in a table. */
export function refreshTableItems(root: ParentNode, inTable: boolean): void {
  const items = root.querySelectorAll<HTMLButtonElement>(
    '.dropdown [data-action="row-above"], .dropdown [data-action="row-below"], .dropdown [data-action="col-left"], ' +
      '.dropdown [data-action="col-right"], .dropdown [data-action="row-delete"], .dropdown [data-action="col-delete"], ' +
      '.dropdown [data-action="table-delete"], .dropdown [data-action="columns-equal"]',
  );
  for (const item of items) item.disabled = !inTable;
}
