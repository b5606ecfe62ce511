// Character formatting of written runs: what the editor's tags and inline
// styles mean, carried down as a RunFormat and written as run properties.
// Only the elements and their style attributes are read, never computed
// styles, so the result does not depend on layout.
import { escapeXml, xmlElement } from './docx_export_xml';

export interface RunFormat {
  b?: boolean;
  i?: boolean;
  u?: boolean;
  s?: boolean;
  va?: 'superscript' | 'subscript';
  font?: string;
  /** Points. */
  size?: number;
  /** Six upper-case hexadecimal digits. */
  color?: string;
  bg?: string;
  /** Inside a written hyperlink. */
  link?: boolean;
}

const DEFAULT_EM_PT = 11;

export const HIGHLIGHT_NAMES: Readonly<Record<string, string>> = {
  FFFF00: 'yellow', '00FF00': 'green', '00FFFF': 'cyan', FF00FF: 'magenta', '0000FF': 'blue', FF0000: 'red',
  '000080': 'darkBlue', '008080': 'darkCyan', '008000': 'darkGreen', '800080': 'darkMagenta', '800000': 'darkRed',
  '808000': 'darkYellow', '808080': 'darkGray', C0C0C0: 'lightGray', '000000': 'black', FFFFFF: 'white',
};

const NO_COLOR = new Set(['', 'transparent', 'inherit', 'initial', 'currentcolor']);
let colorContext: CanvasRenderingContext2D | null = null;

function hex2(value: number): string {
  return Math.round(value).toString(16).padStart(2, '0').toUpperCase();
}

/** The colour as six upper-case hexadecimal digits; nothing for none or a transparent one. */
export function cssColorToHex(text: string | null | undefined): string | undefined {
  const trimmed = (text ?? '').trim();
  if (NO_COLOR.has(trimmed.toLowerCase())) return undefined;
  colorContext ??= document.createElement('canvas').getContext('2d');
  if (!colorContext) return undefined;
  // The platform's colour parser: a text it rejects leaves the black set first.
  colorContext.fillStyle = '#000000';
  colorContext.fillStyle = trimmed;
  const parsed = String(colorContext.fillStyle);
  const hex = /^#([0-9a-f]{6})$/i.exec(parsed);
  if (hex) return hex[1]!.toUpperCase();
  const fn = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(parsed);
  if (!fn) return undefined;
  if (fn[4] !== undefined && Number(fn[4]) === 0) return undefined;
  return hex2(Number(fn[1])) + hex2(Number(fn[2])) + hex2(Number(fn[3]));
}

const LENGTH = /^(-?[\d.]+)([a-z%]*)$/i;

/** A CSS length in points; nothing when it is not a plain number with a known unit. */
export function cssLengthToPt(text: string | null | undefined, em = DEFAULT_EM_PT): number | undefined {
  const match = LENGTH.exec((text ?? '').trim());
  if (!match) return undefined;
  const value = Number(match[1]);
  if (!Number.isFinite(value)) return undefined;
  const factors: Record<string, number> = {
    pt: 1, px: 0.75, '': 0.75, in: 72, cm: 72 / 2.54, mm: 72 / 25.4, em, rem: DEFAULT_EM_PT, '%': em / 100,
  };
  const factor = factors[match[2]!.toLowerCase()];
  return factor === undefined ? undefined : value * factor;
}

export function firstFontFamily(text: string | null | undefined): string | undefined {
  const first = (text ?? '').split(',')[0]!.trim().replace(/^["']/, '').replace(/["']$/, '');
  return first === '' ? undefined : first;
}

/** The format with an inline style applied. */
export function styleFormat(style: CSSStyleDeclaration | undefined, format: RunFormat): RunFormat {
  const out = { ...format };
  if (!style) return out;
  const weight = style.fontWeight;
  if (weight) out.b = weight === 'bold' || weight === 'bolder' || Number(weight) >= 600;
  if (style.fontStyle) out.i = /italic|oblique/.test(style.fontStyle);
  const decoration = style.textDecorationLine || style.textDecoration;
  if (decoration) {
    out.u = decoration.includes('underline');
    out.s = decoration.includes('line-through');
  }
  if (style.verticalAlign === 'super') out.va = 'superscript';
  else if (style.verticalAlign === 'sub') out.va = 'subscript';
  const font = firstFontFamily(style.fontFamily);
  if (font) out.font = font;
  const size = style.fontSize ? cssLengthToPt(style.fontSize, out.size ?? DEFAULT_EM_PT) : undefined;
  if (size !== undefined) out.size = size;
  const color = style.color ? cssColorToHex(style.color) : undefined;
  if (color) out.color = color;
  const bg = style.backgroundColor ? cssColorToHex(style.backgroundColor) : undefined;
  if (bg) out.bg = bg;
  return out;
}

/** The format inside `element`: its tag's meaning, then its inline style. */
export function tagFormat(element: HTMLElement, format: RunFormat): RunFormat {
  const out = { ...format };
  switch (element.tagName) {
    case 'B': case 'STRONG': out.b = true; break;
    case 'I': case 'EM': case 'CITE': case 'VAR': case 'DFN': out.i = true; break;
    case 'U': case 'INS': out.u = true; break;
    case 'S': case 'STRIKE': case 'DEL': out.s = true; break;
    case 'SUP': out.va = 'superscript'; break;
    case 'SUB': out.va = 'subscript'; break;
    case 'CODE': case 'KBD': case 'SAMP': case 'TT': out.font = 'Consolas'; break;
    case 'MARK': out.bg = 'FFFF00'; break;
    case 'FONT': {
      const face = firstFontFamily(element.getAttribute('face'));
      if (face) out.font = face;
      const color = element.hasAttribute('color') ? cssColorToHex(element.getAttribute('color')) : undefined;
      if (color) out.color = color;
      break;
    }
  }
  return styleFormat(element.style, out);
}

export function runPropertiesXml(format: RunFormat): string {
  const parts: string[] = [];
  if (format.link && !format.color) parts.push(xmlElement('w:rStyle', { 'w:val': 'Hyperlink' }));
  if (format.font) {
    const font = format.font;
    parts.push(xmlElement('w:rFonts', { 'w:ascii': font, 'w:hAnsi': font, 'w:cs': font, 'w:eastAsia': font }));
  }
  if (format.b) parts.push('<w:b/><w:bCs/>');
  if (format.i) parts.push('<w:i/><w:iCs/>');
  if (format.s) parts.push('<w:strike/>');
  if (format.color) parts.push(xmlElement('w:color', { 'w:val': format.color }));
  if (format.size !== undefined) {
    const half = Math.round(format.size * 2);
    parts.push(xmlElement('w:sz', { 'w:val': half }) + xmlElement('w:szCs', { 'w:val': half }));
  }
  const highlight = format.bg !== undefined ? HIGHLIGHT_NAMES[format.bg] : undefined;
  if (highlight) parts.push(xmlElement('w:highlight', { 'w:val': highlight }));
  if (format.u) parts.push('<w:u w:val="single"/>');
  if (format.bg !== undefined && !highlight) {
    parts.push(xmlElement('w:shd', { 'w:val': 'clear', 'w:color': 'auto', 'w:fill': format.bg }));
  }
  if (format.va) parts.push(xmlElement('w:vertAlign', { 'w:val': format.va }));
  return parts.length === 0 ? '' : `<w:rPr>${parts.join('')}</w:rPr>`;
}

/** One run of text, already free of tabs and line feeds. */
export function textRun(text: string, format: RunFormat): string {
  return `<w:r>${runPropertiesXml(format)}<w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r>`;
}
