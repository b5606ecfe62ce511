// What a kept Word part and the editor's HTML have in common: the texts in
// order, and the shape around them. Two HTML texts of equal structure differ
// at most in the wording of their text nodes.

import { addressOfMark, type MarkedHtml } from '../../document/marked_html';

export interface TextProjection {
  readonly text: readonly string[];
  /** The HTML with every text node's data replaced by one U+FFFC, and every picture's data address by "data:". */
  readonly structure: string;
  /**
   * The pictures' data addresses in order: the strings their attributes hold,
   * which the editor's pictures share, instead of copies inside `structure`.
   */
  readonly pictures: readonly string[];
}

const PLACEHOLDER = '\uFFFC';
// A tab, a line feed or another control character needs an element of its own in Word.
export const CONTROL_CHARACTER = /[\u0000-\u001F]/;

/** Of marked HTML, the pictures are the strings set aside, never parsed. */
export function textProjection(html: string | MarkedHtml): TextProjection {
  const marked = typeof html === 'string' ? null : html;
  const markup = marked ? marked.markup : (html as string);
  const body = new DOMParser().parseFromString(`<!DOCTYPE html><body>${markup}</body>`, 'text/html').body;
  const walker = body.ownerDocument.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  const text: string[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    text.push((node as Text).data);
    (node as Text).data = PLACEHOLDER;
  }
  const pictures: string[] = [];
  for (const img of Array.from(body.getElementsByTagName('img'))) {
    const given = img.getAttribute('src');
    const src = (marked && addressOfMark(marked, given)) ?? given;
    if (!src?.startsWith('data:')) continue;
    pictures.push(src);
    img.setAttribute('src', 'data:');
  }
  return { text, structure: body.innerHTML, pictures };
}

/** The same shape: equal structures around the same pictures. */
export function sameShape(a: TextProjection, b: TextProjection): boolean {
  return a.structure === b.structure && sameTexts(a.pictures, b.pictures);
}

/** The text of every w:t of a part, in document order. */
export function partTexts(doc: XMLDocument, namespace: string): string[] {
  return Array.from(doc.getElementsByTagNameNS(namespace, 't'), (t) => t.textContent ?? '');
}

export function sameTexts(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((text, i) => text === b[i]);
}
