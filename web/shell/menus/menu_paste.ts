// Paste from the Edit menu: no paste event comes with a menu click, so the
// clipboard is read through the browser's asynchronous interface.

import type { Editor, PageLayout } from '../../editor/editor';
import { withoutInterchangeStyle } from '../../formats/html_text/interchange_style';
import { messageOf } from '../chrome/error_text';
import type { Notify } from '../chrome/notify';
import { shortcutLabel } from './shortcuts';

/** What a menu paste found on the clipboard: a picture ends the search, else HTML and text. */
export type ClipboardFind = { picture: File } | { html: string; text: string };

/** Reads the clipboard's items in order; a later item's HTML or text replaces an earlier one's. */
export async function readClipboardContent(items: readonly ClipboardItem[], plain: boolean): Promise<ClipboardFind> {
  let html = '';
  let text = '';
  for (const item of items) {
    if (!plain && item.types.includes('text/html')) html = await (await item.getType('text/html')).text();
    if (item.types.includes('text/plain')) text = await (await item.getType('text/plain')).text();
    const image = plain ? undefined : item.types.find((type) => type.startsWith('image/'));
    if (image && !html) {
      return { picture: new File([await item.getType(image)], 'pasted', { type: image }) };
    }
  }
  return { html, text };
}

export function createMenuPaste(currentEditor: () => Editor<PageLayout>, notify: Notify): (plain: boolean) => Promise<void> {
  return async (plain) => {
    const editor = currentEditor();
    // Plain text takes no formatting, whichever item was chosen.
    const asPlain = plain || editor.plainText;
    editor.focus();
    let found: ClipboardFind;
    try {
      found = await readClipboardContent(await navigator.clipboard.read(), asPlain);
    } catch {
      const keys = asPlain ? 'Ctrl+Shift+V' : 'Ctrl+V';
      notify(`The browser blocks menu paste here — use ${shortcutLabel(keys)}`);
      return;
    }
    if ('picture' in found) {
      await editor.pictures.insert([found.picture], 'Paste');
      return;
    }
    try {
      editor.insertContent({ html: asPlain ? '' : withoutInterchangeStyle(found.html), text: found.text }, 'Paste');
    } catch (error) {
      notify(messageOf(error));
    }
  };
}
