// Copy, cut, paste and drop in the flow. Copies carry the fragment marker so
// that pasting them back keeps their white space exactly.

import { FRAGMENT_MARKER } from '../formats/sanitize';
import { caretPointAt } from './caret_point';
import type { Editor, PageLayout } from './editor';

function imageFiles(data: DataTransfer | null): File[] {
  return Array.from(data?.files ?? []).filter((file) => file.type.startsWith('image/'));
}

export function copySelection(editor: Editor<PageLayout>, event: ClipboardEvent, cut: boolean): void {
  const range = editor.rangeInFlow();
  if (!range || range.collapsed || !event.clipboardData) return;
  event.preventDefault();
  const holder = document.createElement('div');
  holder.append(range.cloneContents());
  event.clipboardData.setData('text/html', FRAGMENT_MARKER + holder.innerHTML);
  event.clipboardData.setData('text/plain', document.getSelection()?.toString() ?? '');
  if (cut) editor.edit('Cut', () => editor.exec('delete'));
}

export function pasteClipboard(editor: Editor<PageLayout>, event: ClipboardEvent): void {
  event.preventDefault();
  const plain = editor.plainPaste;
  editor.plainPaste = false;
  const data = event.clipboardData;
  const html = plain ? '' : (data?.getData('text/html') ?? '');
  const pictures = imageFiles(data);
  if (pictures.length > 0 && !html) {
    void editor.insertImages(pictures, 'Paste');
    return;
  }
  editor.insertContent({ html, text: data?.getData('text/plain') ?? '' }, 'Paste');
}

export function dropContent(editor: Editor<PageLayout>, event: DragEvent): void {
  // A drag that began in the flow is the browser's own move, recorded through the input path.
  if (editor.dragging) return;
  event.preventDefault();
  const point = caretPointAt(event.clientX, event.clientY);
  if (point && editor.flow.contains(point.node)) {
    editor.flow.focus({ preventScroll: true });
    const range = document.createRange();
    range.setStart(point.node, point.offset);
    range.collapse(true);
    editor.select(range);
  }
  const data = event.dataTransfer;
  const pictures = imageFiles(data);
  if (pictures.length > 0) {
    void editor.insertImages(pictures, 'Insert picture');
    return;
  }
  editor.insertContent({ html: data?.getData('text/html') ?? '', text: data?.getData('text/plain') ?? '' }, 'Drop');
}
