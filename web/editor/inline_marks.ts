// Inline styles that the browser's editing commands cannot write: the editor
// applies a font face of the marker family (its index in the editor's marks
// names the style) and normalising turns each such font element into a
// styled span.

/** Font elements of this family followed by an index into `marks` carry inline styles until normalised. */
export const MARK_FONT_PREFIX = 'daviridurodoviru';
export const MARK_SELECTOR = `font[face^="${MARK_FONT_PREFIX}"]`;

export type InlineMark = [property: string, value: string];

/** Sets one CSS property, or removes it when the value is empty; an emptied style attribute goes. */
export function setStyleProperty(element: HTMLElement, property: string, value: string): void {
  if (value) element.style.setProperty(property, value);
  else element.style.removeProperty(property);
  if (element.getAttribute('style')?.trim() === '') element.removeAttribute('style');
}

export function unwrap(element: Element): void {
  element.replaceWith(...Array.from(element.childNodes));
}

/** Replaces every marker font in `root` by a span with its mark's style; unknown markers just go. */
export function applyMarks(root: ParentNode, marks: readonly InlineMark[]): void {
  for (const font of Array.from(root.querySelectorAll<HTMLElement>(MARK_SELECTOR))) {
    const index = (font.getAttribute('face') ?? '').slice(MARK_FONT_PREFIX.length);
    const mark = /^\d+$/.test(index) ? marks[Number(index)] : undefined;
    if (!mark) {
      unwrap(font);
      continue;
    }
    const [property, value] = mark;
    for (const styled of Array.from(font.querySelectorAll<HTMLElement>('[style]'))) {
      setStyleProperty(styled, property, '');
    }
    for (const span of Array.from(font.querySelectorAll('span'))) {
      if (!span.hasAttribute('style') && !span.hasAttribute('class')) unwrap(span);
    }
    // Restyling a styled word, the browser puts the marker inside the old span: that span takes the style.
    const parent = font.parentElement;
    if (parent?.tagName === 'SPAN' && parent.childNodes.length === 1) {
      parent.style.setProperty(property, value);
      unwrap(font);
      continue;
    }
    const span = document.createElement('span');
    span.style.setProperty(property, value);
    span.append(...Array.from(font.childNodes));
    font.replaceWith(span);
  }
}
