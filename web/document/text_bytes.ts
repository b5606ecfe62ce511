// The UTF-8 size of a plain text that changes a little at a time, as a text
// document does under typing. Counting a text of megabytes takes longer than
// a frame, so the count follows each change by the characters it removed and
// added, and the whole is counted again only when the text is not the one
// followed (a load, an undo, an edit made another way).

/** Lone surrogates count as the replacement character a UTF-8 file gets for them. */
export function utf8Bytes(text: string): number {
  return new Blob([text]).size;
}

/** Inputs that replace the selection with what they insert, whatever it became in the text. */
const REPLACES_SELECTION = new Set(['insertText', 'insertLineBreak', 'insertFromPaste', 'deleteByCut']);
/** Deletions: the selection when there is one, else what lies before or after the caret. */
const DELETES = /^delete(Content|Word|SoftLine|HardLine)(Backward|Forward)$/;

interface Before {
  text: string;
  start: number;
  end: number;
}

/** The change an input made, as [from, to) of the old text and the length of what replaced it there. */
function changeOf({ text, start, end }: Before, length: number, inputType: string): [number, number, number] | null {
  if (REPLACES_SELECTION.has(inputType)) {
    const inserted = length - (text.length - (end - start));
    return inserted >= 0 ? [start, end, inserted] : null;
  }
  const deletion = DELETES.exec(inputType);
  if (!deletion) return null;
  const removed = text.length - length;
  if (start !== end) return removed === end - start ? [start, end, 0] : null;
  const [from, to] = deletion[2] === 'Backward' ? [start - removed, start] : [start, start + removed];
  return removed >= 0 && from >= 0 && to <= text.length ? [from, to, 0] : null;
}

export class TextBytes {
  private counted: string | null = null;
  private bytes = 0;
  private before: Before | null = null;

  /** The UTF-8 bytes of `text`. */
  of(text: string): number {
    if (text !== this.counted) {
      this.counted = text;
      this.bytes = utf8Bytes(text);
    }
    return this.bytes;
  }

  /** The bytes `text` comes to with [start, end) replaced by `added`. */
  replacing(text: string, start: number, end: number, added: string): number {
    return this.of(text) - utf8Bytes(text.slice(start, end)) + utf8Bytes(added);
  }

  /** Before an input: the text and the selection the input starts from. */
  expect(text: string, start: number, end: number): void {
    this.before = { text, start, end };
  }

  /** After the input: the text it left, followed from the count before it when that is known. */
  follow(text: string, inputType: string): void {
    const before = this.before;
    this.before = null;
    if (!before || before.text !== this.counted) return;
    const change = changeOf(before, text.length, inputType);
    if (!change) return;
    const [from, to, inserted] = change;
    this.bytes += utf8Bytes(text.slice(from, from + inserted)) - utf8Bytes(before.text.slice(from, to));
    this.counted = text;
  }
}
