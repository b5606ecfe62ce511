// File ▸ Exit and the window's close button: the window closes only through
// the exit check, which asks to save or discard unsaved work.

import { messageOf } from '../chrome/error_text';
import type { Notify } from '../chrome/notify';

export interface WindowShell {
  desktop: boolean;
  onCloseRequested: (handler: () => void) => Promise<unknown>;
  destroyWindow: () => Promise<void>;
}

/** Installs the close-request handler; returns the Exit action (one that does nothing outside the desktop shell). */
export function installExitHandler(shell: WindowShell, confirmExit: () => Promise<boolean>, notify: Notify): () => void {
  if (!shell.desktop) return () => {};
  let deciding = false;
  const exit = async (): Promise<void> => {
    // The question is already up, or another dialog wants its answer first.
    if (deciding || document.querySelector('dialog[open]')) return;
    deciding = true;
    try {
      if (await confirmExit()) await shell.destroyWindow();
    } catch (error) {
      notify(`Could not exit: ${messageOf(error)}`);
    } finally {
      deciding = false;
    }
  };
  shell.onCloseRequested(() => void exit()).catch((error: unknown) => notify(`Could not exit: ${messageOf(error)}`));
  const item = document.querySelector<HTMLButtonElement>('[data-action="exit"]');
  if (item) {
    item.hidden = false;
    item.disabled = false;
  }
  const separator = document.querySelector<HTMLElement>('[data-exit-separator]');
  if (separator) separator.hidden = false;
  return () => void exit();
}
