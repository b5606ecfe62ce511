// Keeps the caret inside the stage while typing, measured once the layout
// of a change is finished.

import type { Editor, PageLayout } from '../../editor/editor';

const MARGIN_PX = 40;

export interface CaretScrollHost {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
  stage: HTMLElement;
}

/** Scrolls `stage` so that `editor`'s caret is at least the margin inside it; only while that editor has the focus. */
export function scrollCaretIntoView(editor: Editor<PageLayout>, stage: HTMLElement): void {
  const range = editor.selection.range();
  if (!range || !editor.flow.contains(document.activeElement)) return;
  // An empty line has no text box; the element holding the caret stands in.
  const caret = range.getClientRects()[0] ?? editor.selection.elementAtCaret()?.getBoundingClientRect();
  if (!caret) return;
  const view = stage.getBoundingClientRect();
  if (caret.bottom > view.bottom - MARGIN_PX) stage.scrollTop += caret.bottom - (view.bottom - MARGIN_PX);
  else if (caret.top < view.top + MARGIN_PX) stage.scrollTop -= view.top + MARGIN_PX - caret.top;
  if (caret.right > view.right - MARGIN_PX) stage.scrollLeft += caret.right - (view.right - MARGIN_PX);
  else if (caret.left < view.left + MARGIN_PX) stage.scrollLeft -= view.left + MARGIN_PX - caret.left;
}

/** A caret scroll in the next animation frame; requests within one frame share it. */
export function caretScrollScheduler({ currentEditor, stage }: CaretScrollHost): () => void {
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      scrollCaretIntoView(currentEditor(), stage);
    });
  };
}
