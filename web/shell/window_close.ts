// The desktop window's close button. Once the page takes over close requests
// the window closes only when the page destroys it, so unsaved work is never
// closed over silently.

import { destroyWindow, inDesktopShell, onCloseRequested } from './native_shell';
import type { Notify } from './notify';

export const UNSAVED_ON_CLOSE = 'This document has unsaved changes. Save them before closing the window.';

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface WindowCloseOptions {
  isDirty: () => boolean;
  notify: Notify;
}

/**
 * Closes the window at once when nothing is unsaved. With unsaved work the
 * window stays open with a message, until the save-or-discard exit check
 * takes this over.
 */
export function takeOverWindowClose({ isDirty, notify }: WindowCloseOptions): void {
  if (!inDesktopShell()) return;
  let closing = false;
  onCloseRequested(() => {
    // A dialog is being answered, or the window is already on its way out.
    if (closing || document.querySelector('dialog[open]')) return;
    if (isDirty()) {
      notify(UNSAVED_ON_CLOSE);
      return;
    }
    closing = true;
    destroyWindow().catch((error: unknown) => {
      closing = false;
      notify(`Could not exit: ${messageOf(error)}`);
    });
  }).catch((error: unknown) => notify(`Could not exit: ${messageOf(error)}`));
}
