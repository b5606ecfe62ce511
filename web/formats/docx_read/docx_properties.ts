// Character and paragraph properties as Word states them (rPr and pPr), each
// field present only when the element says something about it.
import { attributeByLocalName, childElements, hexColor, numberAttribute, toggleValue, valOf } from './word_xml';

export interface ThemeFonts {
  minor: string;
  major: string;
}

export interface RunProperties {
  b?: boolean;
  i?: boolean;
  u?: boolean;
  s?: boolean;
  va?: string;
  size?: number;
  /** Null for automatic. */
  color?: string | null;
  bg?: string | null;
  font?: string;
}

export interface ParagraphProperties {
  align?: 'left' | 'center' | 'right' | 'justify';
  before?: number;
  after?: number;
  /** A multiple of single spacing, or a fixed height such as "12pt". */
  line?: number | string;
  left?: number;
  right?: number;
  first?: number;
  numId?: string;
  ilvl?: number;
  breakBefore?: boolean;
  bg?: string;
}

// Word's own largest values. A document that asks for more (a line 2,147,483,647
// twips high) would have the editor lay out pages by the ten thousand.
const LARGEST_FONT_PT = 1638;
/** Line height, paragraph spacing and indents: 22 in, also Word's largest page side. */
const LARGEST_SPACING_PT = 1584;
const LARGEST_LINE_MULTIPLE = 132;

function within(value: number, largest: number): number {
  return Math.max(-largest, Math.min(largest, value));
}

export const HIGHLIGHT_COLORS: Readonly<Record<string, string>> = Object.freeze({
  yellow: '#ffff00',
  green: '#00ff00',
  cyan: '#00ffff',
  magenta: '#ff00ff',
  blue: '#0000ff',
  red: '#ff0000',
  darkBlue: '#000080',
  darkCyan: '#008080',
  darkMagenta: '#800080',
  darkRed: '#800000',
  darkYellow: '#808000',
  darkGray: '#808080',
  lightGray: '#c0c0c0',
  black: '#000000',
  white: '#ffffff',
  darkGreen: '#008000',
});

/** Later records win property by property; absent fields leave earlier values. */
export function mergeProperties<T extends object>(...layers: readonly (T | undefined)[]): T {
  const merged = {} as T;
  for (const layer of layers) {
    if (!layer) continue;
    for (const [key, value] of Object.entries(layer)) {
      if (value !== undefined) (merged as Record<string, unknown>)[key] = value;
    }
  }
  return merged;
}

function runFont(rFonts: Element, theme: ThemeFonts): string | undefined {
  const named = attributeByLocalName(rFonts, 'ascii') || attributeByLocalName(rFonts, 'hAnsi');
  if (named) return named;
  const themed = attributeByLocalName(rFonts, 'asciiTheme') || attributeByLocalName(rFonts, 'hAnsiTheme');
  if (!themed) return undefined;
  return (themed.startsWith('major') ? theme.major : theme.minor) || undefined;
}

export function readRunProperties(rPr: Element | null, theme: ThemeFonts): RunProperties {
  const props: RunProperties = {};
  if (!rPr) return props;
  let highlighted = false;
  for (const child of childElements(rPr)) {
    switch (child.localName) {
      case 'b':
        props.b = toggleValue(child);
        break;
      case 'i':
        props.i = toggleValue(child);
        break;
      case 'u':
        props.u = valOf(child) !== 'none';
        break;
      case 'strike':
      case 'dstrike':
        props.s = toggleValue(child);
        break;
      case 'vertAlign': {
        const val = valOf(child);
        if (val !== null) props.va = val;
        break;
      }
      case 'sz': {
        const half = numberAttribute(child, 'val');
        if (half !== null && half !== 0) props.size = within(half / 2, LARGEST_FONT_PT);
        break;
      }
      case 'color': {
        const val = valOf(child);
        if (val === 'auto') props.color = null;
        else if (hexColor(val)) props.color = hexColor(val);
        break;
      }
      case 'highlight':
        highlighted = true;
        props.bg = HIGHLIGHT_COLORS[valOf(child) ?? ''] ?? null;
        break;
      case 'shd': {
        const fill = hexColor(attributeByLocalName(child, 'fill'));
        if (!highlighted && fill) props.bg = fill;
        break;
      }
      case 'rFonts': {
        const font = runFont(child, theme);
        if (font) props.font = font;
        break;
      }
    }
  }
  return props;
}

const ALIGNMENTS: Readonly<Record<string, ParagraphProperties['align']>> = {
  left: 'left',
  start: 'left',
  center: 'center',
  right: 'right',
  end: 'right',
  both: 'justify',
  distribute: 'justify',
};

function readSpacing(spacing: Element, props: ParagraphProperties): void {
  const before = numberAttribute(spacing, 'before');
  if (before !== null && attributeByLocalName(spacing, 'beforeAutospacing') !== '1') props.before = twipsToPoints(before);
  const after = numberAttribute(spacing, 'after');
  if (after !== null && attributeByLocalName(spacing, 'afterAutospacing') !== '1') props.after = twipsToPoints(after);
  const line = numberAttribute(spacing, 'line');
  if (line === null || line === 0) return;
  const rule = attributeByLocalName(spacing, 'lineRule');
  props.line =
    rule === 'exact' || rule === 'atLeast'
      ? `${twipsToPoints(line)}pt`
      : Math.round(within(line / 240, LARGEST_LINE_MULTIPLE) * 100) / 100;
}

function twipsToPoints(twips: number): number {
  return within(twips / 20, LARGEST_SPACING_PT);
}

function readIndent(ind: Element, props: ParagraphProperties): void {
  const left = numberAttribute(ind, 'left') ?? numberAttribute(ind, 'start');
  if (left !== null) props.left = twipsToPoints(left);
  const right = numberAttribute(ind, 'right') ?? numberAttribute(ind, 'end');
  if (right !== null) props.right = twipsToPoints(right);
  const hanging = numberAttribute(ind, 'hanging');
  const firstLine = numberAttribute(ind, 'firstLine');
  if (hanging !== null) props.first = -twipsToPoints(hanging);
  else if (firstLine !== null) props.first = twipsToPoints(firstLine);
}

export function readParagraphProperties(pPr: Element | null): ParagraphProperties {
  const props: ParagraphProperties = {};
  if (!pPr) return props;
  for (const child of childElements(pPr)) {
    switch (child.localName) {
      case 'jc': {
        const align = ALIGNMENTS[valOf(child) ?? ''];
        if (align) props.align = align;
        else delete props.align;
        break;
      }
      case 'spacing':
        readSpacing(child, props);
        break;
      case 'ind':
        readIndent(child, props);
        break;
      case 'numPr':
        for (const part of childElements(child)) {
          if (part.localName === 'numId') {
            const id = valOf(part);
            if (id !== null) props.numId = id;
          } else if (part.localName === 'ilvl') {
            props.ilvl = numberAttribute(part, 'val') ?? 0;
          }
        }
        break;
      case 'pageBreakBefore':
        props.breakBefore = toggleValue(child);
        break;
      case 'shd': {
        const fill = hexColor(attributeByLocalName(child, 'fill'));
        if (fill) props.bg = fill;
        break;
      }
    }
  }
  return props;
}
