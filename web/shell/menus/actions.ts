// The action table: every menu item, toolbar button and shortcut with a
// `data-action` runs through it.

export type Action = () => void;
export type ActionTable = Record<string, Action>;

/** Actions that do nothing while the document is plain text. */
export const RICH_ONLY_ACTIONS: ReadonlySet<string> = new Set([
  'bold', 'italic', 'underline', 'strike', 'superscript', 'subscript',
  'grow-font', 'shrink-font', 'clear-format',
  'align-left', 'align-center', 'align-right', 'align-justify',
  'insert-picture', 'insert-table', 'edit-header', 'edit-footer', 'page-spacing',
  'picture-reset', 'columns-equal',
  'row-above', 'row-below', 'col-left', 'col-right', 'row-delete', 'col-delete', 'table-delete',
]);

/** The entry named `name`, unless there is none or it cannot run in this mode. */
export function runnableAction(actions: ActionTable, name: string, plainText: boolean): Action | null {
  if (plainText && RICH_ONLY_ACTIONS.has(name)) return null;
  return Object.hasOwn(actions, name) ? actions[name]! : null;
}

export interface ActionWiring {
  actions: ActionTable;
  isPlainText: () => boolean;
  closeMenus: () => void;
}

/** Gives every `data-action` element its click; controls around the document never take its focus. */
export function wireActions(root: ParentNode, { actions, isPlainText, closeMenus }: ActionWiring): void {
  for (const el of root.querySelectorAll<HTMLElement>('[data-action]')) {
    el.addEventListener('click', () => {
      closeMenus();
      runnableAction(actions, el.dataset.action ?? '', isPlainText())?.();
    });
  }
  // Pressing these must not move the focus, and with it the selection, out of the document.
  for (const el of root.querySelectorAll<HTMLElement>('#toolstrip button, #menubar-undo, #menubar-redo')) {
    el.addEventListener('mousedown', (event) => event.preventDefault());
  }
}
