// Alt letters for dialog controls: the letter is underlined in the control's
// text, announced as its shortcut, and Alt with it reaches the control in the
// dialog on top.

import { displayed } from './menu_focus';

function controlOf(element: HTMLElement): HTMLElement {
  return element instanceof HTMLLabelElement ? (element.control ?? element) : element;
}

/** Underlines the first `letter` (either case) in the element's text and makes Alt+letter its shortcut. */
export function applyMnemonic(element: HTMLElement, letter: string = element.dataset.mnemonic ?? ''): void {
  if (letter === '') return;
  element.dataset.mnemonic = letter;
  controlOf(element).setAttribute('aria-keyshortcuts', `Alt+${letter.toUpperCase()}`);

  const wanted = letter.toLowerCase();
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.nodeValue ?? '';
    const at = text.toLowerCase().indexOf(wanted);
    if (at < 0) continue;
    const underline = document.createElement('u');
    underline.textContent = text.slice(at, at + wanted.length);
    const pieces = [text.slice(0, at), underline, text.slice(at + wanted.length)].filter((piece) => piece !== '');
    if (element instanceof HTMLLabelElement && node.parentNode === element) {
      // The label's own words in one box, so the layout can set them apart from its control.
      const caption = document.createElement('span');
      caption.className = 'dialog-caption';
      caption.append(...pieces);
      (node as Text).replaceWith(caption);
    } else {
      (node as Text).replaceWith(...pieces);
    }
    return;
  }
}

function enabled(control: HTMLElement): boolean {
  return !(control as Partial<HTMLButtonElement>).disabled;
}

/** Takes the control's focus and does what its letter promises: press a button or box, ready a field for typing. */
function reach(control: HTMLElement): void {
  control.focus();
  if (control instanceof HTMLButtonElement) {
    control.click();
  } else if (control instanceof HTMLInputElement) {
    if (control.type === 'checkbox' || control.type === 'radio') control.click();
    else if (control.type === 'number' || control.type === 'text') control.select();
  }
}

/** Keeps the open modal dialogs in the order they were opened; the last is on top. */
function trackModalOrder(): () => HTMLDialogElement | null {
  const order: HTMLDialogElement[] = [];
  new MutationObserver((records) => {
    for (const { target } of records) {
      if (!(target instanceof HTMLDialogElement)) continue;
      const at = order.indexOf(target);
      if (at >= 0) order.splice(at, 1);
      if (target.open) order.push(target);
    }
  }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['open'] });
  return () => {
    for (let i = order.length - 1; i >= 0; i--) {
      const dialog = order[i]!;
      if (dialog.open && dialog.matches(':modal')) return dialog;
    }
    return null;
  };
}

/** Underlines every dialog letter in the page and answers Alt+letter in the dialog on top. */
export function installDialogMnemonics(): void {
  for (const element of document.querySelectorAll<HTMLElement>('dialog [data-mnemonic]')) applyMnemonic(element);
  const topDialog = trackModalOrder();

  window.addEventListener(
    'keydown',
    (event) => {
      if (!event.altKey || event.ctrlKey || event.metaKey || event.isComposing || event.defaultPrevented) return;
      const dialog = topDialog();
      if (!dialog) return;
      const letter = event.key.toLowerCase();
      for (const element of dialog.querySelectorAll<HTMLElement>('[data-mnemonic]')) {
        if (element.dataset.mnemonic !== letter || !displayed(element)) continue;
        const control = controlOf(element);
        if (!enabled(control)) continue;
        event.preventDefault();
        event.stopPropagation();
        reach(control);
        return;
      }
    },
    { capture: true },
  );
}
