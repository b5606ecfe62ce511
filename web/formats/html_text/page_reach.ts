// What foreign HTML may ask of a page. A length past what any page can show
// (a padding, margin, line or cell height of 1e8 px) makes the engine lay out
// and the paginator place tens of thousands of empty pages, minutes of a
// frozen window from a file of a kilobyte. So every length in a style or a
// size attribute is brought within the largest page Word itself allows, a
// font size within Word's largest, and a picture within the page keeping
// its proportions. Values a page can show pass unchanged.

import { dataAddressPictureSize, fitScale, pixelAttribute, type PixelSize } from '../../document/picture_size';

const PX_PER_PT = 4 / 3;
/** 1,584 pt (22 in): Word's largest page side, exact line height and paragraph spacing. */
const LONGEST_LENGTH_PX = 1584 * PX_PER_PT;
/** 1,638 pt: Word's largest font size. */
const LARGEST_FONT_PX = 1638 * PX_PER_PT;
/** Line-height multiples: Word's largest, 132 lines. */
const LARGEST_MULTIPLE = 132;
// Font- and viewport-relative units are bounded as if one were a 16 px font's em,
// percentages of a font as that many hundredths of one, and percentages of a
// containing block as if it were the widest page's text column.
const RELATIVE_UNIT_PX = 16;
const WIDEST_COLUMN_PX = 1344;

const ABSOLUTE_PX: Readonly<Record<string, number>> = {
  px: 1,
  pt: PX_PER_PT,
  pc: 16,
  in: 96,
  cm: 96 / 2.54,
  mm: 96 / 25.4,
  q: 96 / 101.6,
};
// Lengths relative to a font, the view or a container; angles, times and the like are no lengths.
const RELATIVE_LENGTH_UNIT = /^(?:r?(?:em|ex|ch|cap|ic|lh)|[sld]?v(?:w|h|i|b|min|max)|cq(?:w|h|i|b|min|max))$/;
const FONT_RELATIVE_PROPERTIES = new Set(['font-size', 'line-height']);
const MULTIPLE_PROPERTIES = new Set(['line-height', 'zoom']);
// Values whose size cannot be read off their numbers: custom properties and the
// functions that compute with them; documents from other programs carry none.
const COMPUTED_VALUE =
  /(?:^|[^\w-])(?:-webkit-|-moz-)?(?:var|env|attr|calc|min|max|clamp|round|mod|rem|abs|sign|pow|sqrt|hypot|log|exp|sin|cos|tan|asin|acos|atan|atan2)\(/i;
// Addresses and strings are left as they are; a number directly after a word
// character, "#" or "." is part of a name, a colour or another number.
const LITERAL = /url\([^)]*\)|"[^"]*"|'[^']*'/gi;
const NUMBER = /(?<![\w#.])([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)([a-z]+|%)?/gi;
const SIZE_ATTRIBUTES = ['width', 'height', 'vspace', 'hspace', 'cellpadding', 'cellspacing', 'border'];
// HTML reads a size attribute's leading digits, then a percent sign if one follows.
const ATTRIBUTE_SIZE = /^[\t\n\f\r ]*(\d+(?:\.\d*)?)(%?)/;

function boundFor(property: string): number {
  return property === 'font-size' ? LARGEST_FONT_PX : LONGEST_LENGTH_PX;
}

/** The largest number `unit` may carry in `property`; Infinity where it sets no length. */
function largestNumber(property: string, unit: string): number {
  const bound = boundFor(property);
  const perUnit = ABSOLUTE_PX[unit];
  if (perUnit !== undefined) return bound / perUnit;
  if (unit === '') return MULTIPLE_PROPERTIES.has(property) ? LARGEST_MULTIPLE : Infinity;
  if (unit === '%') {
    return FONT_RELATIVE_PROPERTIES.has(property) || MULTIPLE_PROPERTIES.has(property)
      ? (bound / RELATIVE_UNIT_PX) * 100
      : (bound / WIDEST_COLUMN_PX) * 100;
  }
  return RELATIVE_LENGTH_UNIT.test(unit) ? bound / RELATIVE_UNIT_PX : Infinity;
}

function shortest(value: number): string {
  return String(Math.round(value * 100) / 100);
}

/**
 * `value` with every number past what `property` may ask brought within it (the
 * same string when none is); null when its size cannot be read off it.
 */
function boundedValue(property: string, value: string): string | null {
  if (property.startsWith('--') || COMPUTED_VALUE.test(value)) return null;
  let changed = false;
  const bounded = value
    .split(LITERAL)
    .map((piece) =>
      piece.replace(NUMBER, (whole, number: string, unit: string | undefined) => {
        const largest = largestNumber(property, (unit ?? '').toLowerCase());
        const given = Number(number);
        if (!(Math.abs(given) > largest)) return whole;
        changed = true;
        return `${given < 0 ? '-' : ''}${shortest(largest)}${unit ?? ''}`;
      }),
    );
  if (!changed) return value;
  // Put the literals back between the pieces they were split from.
  const literals = value.match(LITERAL) ?? [];
  return bounded.map((piece, i) => piece + (literals[i] ?? '')).join('');
}

/** Brings the declarations of an inline style within a page; drops the ones whose size cannot be read. */
export function boundStyle(style: CSSStyleDeclaration): void {
  for (const property of Array.from(style)) {
    const value = style.getPropertyValue(property);
    const bounded = boundedValue(property, value);
    if (bounded === null) style.removeProperty(property);
    else if (bounded !== value) style.setProperty(property, bounded, style.getPropertyPriority(property));
  }
}

function attributeSize(element: Element, name: string): { size: number; percent: boolean } | null {
  const match = ATTRIBUTE_SIZE.exec(element.getAttribute(name) ?? '');
  return match ? { size: Number(match[1]), percent: match[2] === '%' } : null;
}

/** The size a picture shows at from its attributes and its own proportions; null when neither says. */
function shownSize(img: Element, natural: PixelSize | null): PixelSize | null {
  const width = attributeSize(img, 'width');
  const height = attributeSize(img, 'height');
  const w = width && !width.percent ? width.size : null;
  const h = height && !height.percent ? height.size : null;
  // Both given, the attributes hold until the picture loads, then its own proportions do.
  if (w !== null && h !== null) return { width: w, height: natural ? Math.max(h, (w * natural.height) / natural.width) : h };
  if (!natural) return null;
  if (w !== null) return { width: w, height: (w * natural.height) / natural.width };
  if (h !== null) return { width: (h * natural.width) / natural.height, height: h };
  return natural;
}

/**
 * Fits a picture within `box`, keeping its proportions, by its width and
 * height attributes; a picture that fits is left as it is.
 */
export function fitPicture(img: Element, box: PixelSize): void {
  const shown = shownSize(img, dataAddressPictureSize(img.getAttribute('src') ?? ''));
  if (!shown || (shown.width <= box.width && shown.height <= box.height)) return;
  const scale = fitScale(shown, box);
  img.setAttribute('width', pixelAttribute(shown.width * scale));
  if (img.hasAttribute('height')) img.setAttribute('height', pixelAttribute(shown.height * scale));
}

/** Brings an element's size attributes (cell heights, spacing, borders, picture sizes) within a page. */
export function boundSizeAttributes(element: Element): void {
  if (!element.hasAttributes()) return;
  if (element.localName === 'img') fitPicture(element, { width: LONGEST_LENGTH_PX, height: LONGEST_LENGTH_PX });
  const names = element.localName === 'hr' ? [...SIZE_ATTRIBUTES, 'size'] : SIZE_ATTRIBUTES;
  for (const name of names) {
    const given = attributeSize(element, name);
    if (!given) continue;
    const largest = given.percent ? (LONGEST_LENGTH_PX / WIDEST_COLUMN_PX) * 100 : LONGEST_LENGTH_PX;
    if (given.size > largest) element.setAttribute(name, `${Math.floor(largest)}${given.percent ? '%' : ''}`);
  }
}

// What a font size's unit multiplies: the parent's font for these, else a font of its own.
const PARENT_FONT_FACTOR: Readonly<Record<string, number>> = { em: 1, '%': 0.01, ex: 0.5, ch: 0.5, cap: 0.7, ic: 1, lh: 1.2 };
const FONT_SIZE = /^([\d.]+)([a-z%]*)$/;

/** An element's font size in 16 px fonts, from its parent's. */
function fontScale(element: Element, parent: number): number {
  const value = element instanceof HTMLElement && element.hasAttribute('style') ? element.style.getPropertyValue('font-size') : '';
  if (value === '' || value === 'smaller') return parent;
  if (value === 'larger') return parent * 1.2;
  const match = FONT_SIZE.exec(value);
  // Absolute keywords reach three times the default at most.
  if (!match) return 3;
  const [, number, unit = ''] = match;
  const perUnit = ABSOLUTE_PX[unit];
  if (perUnit !== undefined) return (Number(number) * perUnit) / RELATIVE_UNIT_PX;
  const factor = PARENT_FONT_FACTOR[unit];
  return factor === undefined ? Number(number) : parent * Number(number) * factor;
}

/**
 * Font sizes relative to the parent's multiply down the tree: two spans of
 * 136 em make a font of 296,000 px, which WebKit lays out. Where the product
 * passes Word's largest font, that element gets Word's largest.
 */
export function boundNestedFontSizes(root: Element): void {
  const largest = LARGEST_FONT_PX / RELATIVE_UNIT_PX;
  const scales = new Map<Element, number>();
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node as Element;
    const scale = fontScale(element, (element.parentElement && scales.get(element.parentElement)) ?? 1);
    if (scale > largest && element instanceof HTMLElement) {
      element.style.setProperty('font-size', `${LARGEST_FONT_PX}px`);
      scales.set(element, largest);
    } else {
      scales.set(element, scale);
    }
  }
}
