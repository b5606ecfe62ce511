// Reading WordprocessingML by local names, so that transitional and strict
// documents (and any namespace prefix) read alike.
import { parsePartXml } from '../package/package_xml';

const DAMAGED = 'The Word document is damaged';

/** The root element of a part the import reads on its own (styles, numbering, theme, header relationships). */
export function parseWordXml(text: string): Element {
  try {
    return parsePartXml(text).documentElement;
  } catch {
    throw new Error(DAMAGED);
  }
}

// Walked by sibling links: a body has thousands of paragraphs each read several
// times, and copying an element's children or attributes into an array each time
// was a large share of an import.
export function childElements(element: Element, localName?: string): Element[] {
  const found: Element[] = [];
  for (let child = element.firstElementChild; child; child = child.nextElementSibling) {
    if (localName === undefined || child.localName === localName) found.push(child);
  }
  return found;
}

export function childByLocalName(element: Element | null | undefined, localName: string): Element | null {
  if (!element) return null;
  for (let child = element.firstElementChild; child; child = child.nextElementSibling) {
    if (child.localName === localName) return child;
  }
  return null;
}

/** The first descendant with that local name, in document order. */
export function descendantByLocalName(element: Element | null | undefined, localName: string): Element | null {
  if (!element) return null;
  const all = element.getElementsByTagNameNS('*', localName);
  return all.length > 0 ? (all[0] ?? null) : null;
}

// By qualified names: reading `attributes` makes WebKit create an Attr node for
// each attribute of every element asked, which was a fifth of a long import.
export function attributeByLocalName(element: Element | null | undefined, localName: string): string | null {
  if (!element) return null;
  for (const name of element.getAttributeNames()) {
    const colon = name.indexOf(':');
    if ((colon < 0 ? name : name.slice(colon + 1)) === localName) return element.getAttribute(name);
  }
  return null;
}

/** The val attribute, whatever its prefix. */
export function valOf(element: Element | null | undefined): string | null {
  return attributeByLocalName(element, 'val');
}

/** A numeric attribute counts only when present, not empty and finite. */
export function numberAttribute(element: Element | null | undefined, localName: string): number | null {
  const text = attributeByLocalName(element, localName);
  if (text === null || text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** An on/off element: on unless its val is "0", "false" or "off"; a missing val is on. */
export function toggleValue(element: Element): boolean {
  const val = valOf(element)?.toLowerCase();
  return val !== '0' && val !== 'false' && val !== 'off';
}

/** An element present and on. */
export function isOn(element: Element | null | undefined): boolean {
  return element !== null && element !== undefined && toggleValue(element);
}

/** "#" and six lower-case hexadecimal digits, or null when `value` is not six hexadecimal digits. */
export function hexColor(value: string | null): string | null {
  return value !== null && /^[0-9a-f]{6}$/i.test(value) ? `#${value.toLowerCase()}` : null;
}
