// Copy, cut, paste and drop in the flow. Copies carry the fragment marker so
// that pasting them back keeps their white space exactly.

import { withoutInterchangeStyle } from '../formats/html_text/interchange_style';
import { FRAGMENT_MARKER } from '../formats/html_text/sanitize';
import { caretPointAt } from './caret_point';
import type { FlowSelection } from './flow_selection';
import type { InputState } from './input_state';
import type { Pictures } from './pictures';

export interface InsertedContent {
  html?: string | null;
  text?: string | null;
}

/** What the clipboard needs of its editor. */
export interface ClipboardHost {
  readonly flow: HTMLElement;
  readonly input: InputState;
  readonly selection: Pick<FlowSelection, 'range' | 'select'>;
  readonly pictures: Pick<Pictures, 'insert'>;
  edit<T>(label: string, change: () => T): T | undefined;
  exec(command: string, value?: string | null): boolean;
  insertContent(content: InsertedContent, label: string): void;
  /** Tells the person why an input was refused. */
  refuse(error: unknown): void;
}

/** Inserts what was pasted or dropped; content past the size limits is refused, the document left as it was. */
function insertGiven(host: ClipboardHost, content: InsertedContent, label: string): void {
  try {
    host.insertContent(content, label);
  } catch (error) {
    host.refuse(error);
  }
}

function imageFiles(data: DataTransfer | null): File[] {
  return Array.from(data?.files ?? []).filter((file) => file.type.startsWith('image/'));
}

export function copySelection(host: ClipboardHost, event: ClipboardEvent, cut: boolean): void {
  const range = host.selection.range();
  if (!range || range.collapsed || !event.clipboardData) return;
  event.preventDefault();
  const holder = document.createElement('div');
  holder.append(range.cloneContents());
  event.clipboardData.setData('text/html', FRAGMENT_MARKER + holder.innerHTML);
  event.clipboardData.setData('text/plain', document.getSelection()?.toString() ?? '');
  if (cut) host.edit('Cut', () => host.exec('delete'));
}

export function pasteClipboard(host: ClipboardHost, event: ClipboardEvent): void {
  event.preventDefault();
  const plain = host.input.plainPaste;
  host.input.plainPaste = false;
  const data = event.clipboardData;
  const html = plain ? '' : withoutInterchangeStyle(data?.getData('text/html') ?? '');
  const pictures = imageFiles(data);
  if (pictures.length > 0 && !html) {
    void host.pictures.insert(pictures, 'Paste');
    return;
  }
  insertGiven(host, { html, text: data?.getData('text/plain') ?? '' }, 'Paste');
}

export function dropContent(host: ClipboardHost, event: DragEvent): void {
  // A drag that began in the flow is the browser's own move, recorded through the input path.
  if (host.input.dragging) return;
  event.preventDefault();
  const point = caretPointAt(event.clientX, event.clientY);
  if (point && host.flow.contains(point.node)) {
    host.flow.focus({ preventScroll: true });
    const range = document.createRange();
    range.setStart(point.node, point.offset);
    range.collapse(true);
    host.selection.select(range);
  }
  const data = event.dataTransfer;
  const pictures = imageFiles(data);
  if (pictures.length > 0) {
    void host.pictures.insert(pictures, 'Insert picture');
    return;
  }
  const html = withoutInterchangeStyle(data?.getData('text/html') ?? '');
  insertGiven(host, { html, text: data?.getData('text/plain') ?? '' }, 'Drop');
}
