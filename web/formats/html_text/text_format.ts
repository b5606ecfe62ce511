// Plain-text files: UTF-8, read without a byte-order mark, and saved with the
// line ending the file came with.

/** The first line break of the text (a carriage return before a line feed counts as the pair); a line feed without one. */
export function lineEndingOf(text: string): string {
  return /\r\n|\r|\n/.exec(text)?.[0] ?? '\n';
}

export function decodeText(bytes: ArrayBuffer | Uint8Array): string {
  // The decoder drops a leading byte-order mark.
  return new TextDecoder('utf-8').decode(bytes);
}

/** The editor's text (lines split by line feeds) as the file holds it; no final break is added. */
export function textForFile(text: string, lineEnding: string): string {
  return text.replace(/\n/g, lineEnding);
}
