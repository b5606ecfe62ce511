// A letter typed at a caret inside text goes into its text node here instead
// of through the engine's editing. WebKit's own insertion lays a long flow out
// twice a key (about 18 ms at 10,000 paragraphs, against 10 ms for the same
// change to the text and one layout), and a person feels each key. Only where
// the engine would put the letter into that same node, unchanged; everywhere
// else it types as before.

/** A caret in the flow, as the selection reports it. */
export interface CaretPoint {
  node: Node;
  offset: number;
}

/** Where spaces are kept as typed, so the engine inserts the text as it is. */
const KEEPS_SPACES = new Set(['pre', 'pre-wrap', 'break-spaces']);
// Tabs and line breaks become tab spans and blocks by the engine's rules and the normaliser's.
const PLAIN_LETTERS = /^[^\t\r\n]+$/;

/** The caret's point, or null when the selection is no caret. */
export function caretPoint(): CaretPoint | null {
  const selection = document.getSelection();
  if (!selection || selection.rangeCount !== 1 || !selection.isCollapsed || !selection.focusNode) return null;
  return { node: selection.focusNode, offset: selection.focusOffset };
}

/**
 * The text node and offset the letter goes to, when the engine would put it
 * there as typed: a caret inside text, or at the end of text nothing follows,
 * outside a link's end (the engine types past a link).
 */
function plainTextCaret(flow: HTMLElement, styledCaret: CaretPoint | null): { text: Text; offset: number } | null {
  const caret = caretPoint();
  if (!caret || !(caret.node instanceof Text)) return null;
  const { node: text, offset } = caret;
  if (styledCaret && styledCaret.node === text && styledCaret.offset === offset) return null;
  const parent = text.parentElement;
  if (!parent?.isContentEditable || !flow.contains(parent) || offset === 0) return null;
  if (offset === text.length && (text.nextSibling !== null || parent.closest('a') !== null)) return null;
  if (!KEEPS_SPACES.has(getComputedStyle(parent).whiteSpace)) return null;
  return { text, offset };
}

/**
 * Inserts a typed letter itself when it can, cancelling the engine's
 * insertion; answers whether it did. `styledCaret` is where a format was last
 * toggled at a caret: the engine keeps that style for the next letter.
 */
export function typeIntoText(event: InputEvent, flow: HTMLElement, styledCaret: CaretPoint | null): boolean {
  const data = event.data;
  if (event.inputType !== 'insertText' || event.isComposing || !data || !PLAIN_LETTERS.test(data)) return false;
  const caret = plainTextCaret(flow, styledCaret);
  if (!caret) return false;
  event.preventDefault();
  caret.text.insertData(caret.offset, data);
  document.getSelection()!.collapse(caret.text, caret.offset + data.length);
  return true;
}
