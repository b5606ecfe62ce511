// What a kept Word part and the editor's HTML have in common: the texts in
// order, and the shape around them. Two HTML texts of equal structure differ
// at most in the wording of their text nodes.

export interface TextProjection {
  readonly text: readonly string[];
  /** The HTML with every text node's data replaced by one U+FFFC. */
  readonly structure: string;
}

const PLACEHOLDER = '\uFFFC';
// A tab, a line feed or another control character needs an element of its own in Word.
export const CONTROL_CHARACTER = /[\u0000-\u001F]/;

export function textProjection(html: string): TextProjection {
  const body = new DOMParser().parseFromString(`<!DOCTYPE html><body>${html}</body>`, 'text/html').body;
  const walker = body.ownerDocument.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  const text: string[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    text.push((node as Text).data);
    (node as Text).data = PLACEHOLDER;
  }
  return { text, structure: body.innerHTML };
}

/** The text of every w:t of a part, in document order. */
export function partTexts(doc: XMLDocument, namespace: string): string[] {
  return Array.from(doc.getElementsByTagNameNS(namespace, 't'), (t) => t.textContent ?? '');
}

export function sameTexts(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((text, i) => text === b[i]);
}
