// Leaving the window and coming back: typing after the return starts a new
// undo step, and the document gets its focus and selection back.

import type { Editor, PageLayout } from '../../editor/editor';

export function installWindowFocus(bodyEditor: Editor, currentEditor: () => Editor<PageLayout>): void {
  type Place = 'flow' | 'plain' | 'body';
  let left: Place | null = null;

  const focusPlace = (): Place | null => {
    const focused = document.activeElement;
    if (!focused || focused === document.body) return 'body';
    if (focused === bodyEditor.plainInput) return 'plain';
    return currentEditor().flow.contains(focused) ? 'flow' : null;
  };

  window.addEventListener('blur', () => {
    left = focusPlace();
    const editor = currentEditor();
    editor.selection.remember();
    editor.history.seal();
  });
  window.addEventListener('focus', () => {
    if (left === null || document.querySelector('dialog[open]')) return;
    if (focusPlace() !== null) currentEditor().focus();
    left = null;
  });
}
