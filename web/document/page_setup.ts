import { coreMmToPx } from '../core/core';

// Every length in a setup is in millimetres; pixels come only from the core.

export type PageSizeKey = 'a4' | 'letter' | 'legal' | 'a5';
export type MarginPresetKey = 'normal' | 'narrow' | 'moderate' | 'wide';
export type Orientation = 'portrait' | 'landscape';

export interface Margins {
  t: number;
  b: number;
  l: number;
  r: number;
}

export interface MarginPreset extends Margins {
  readonly name: string;
}

/** Effective margins; `name` is present when a preset was used instead of custom margins. */
export type ResolvedMargins = Readonly<Margins> & { readonly name?: string };

export interface PageSize {
  readonly name: string;
  readonly w: number;
  readonly h: number;
}

// Sizes, orientations and margin keys stay open strings: files and agents may carry
// values outside the tables, which every function here treats by its fallback.
export interface PageSetup {
  size: PageSizeKey | (string & {});
  orientation: Orientation | (string & {});
  margins: MarginPresetKey | 'custom' | (string & {});
  customMargins?: Margins;
  headerDistance?: number;
  footerDistance?: number;
}

export interface HeaderFooterDistances {
  header: number;
  footer: number;
}

export interface PageGeometry {
  width: number;
  height: number;
  top: number;
  bottom: number;
  left: number;
  right: number;
  header: number;
  footer: number;
  contentWidth: number;
  contentHeight: number;
}

export const PAGE_SIZES: Readonly<Record<PageSizeKey, PageSize>> = Object.freeze({
  a4: Object.freeze({ name: 'A4', w: 210, h: 297 }),
  letter: Object.freeze({ name: 'Letter', w: 215.9, h: 279.4 }),
  legal: Object.freeze({ name: 'Legal', w: 215.9, h: 355.6 }),
  a5: Object.freeze({ name: 'A5', w: 148, h: 210 }),
});

export const MARGIN_PRESETS: Readonly<Record<MarginPresetKey, Readonly<MarginPreset>>> = Object.freeze({
  normal: Object.freeze({ name: 'Normal', t: 25.4, b: 25.4, l: 25.4, r: 25.4 }),
  narrow: Object.freeze({ name: 'Narrow', t: 12.7, b: 12.7, l: 12.7, r: 12.7 }),
  moderate: Object.freeze({ name: 'Moderate', t: 25.4, b: 25.4, l: 19.05, r: 19.05 }),
  wide: Object.freeze({ name: 'Wide', t: 25.4, b: 25.4, l: 50.8, r: 50.8 }),
});

// Frozen so that a caller who forgets to copy it fails loudly instead of
// changing every later default.
export const DEFAULT_PAGE_SETUP: Readonly<PageSetup> = Object.freeze({
  size: 'a4',
  orientation: 'portrait',
  margins: 'normal',
});

/** Least text width and height, in millimetres, that custom margins must leave. */
const MIN_TEXT_MM = 20;
/** Largest margin or distance a setup string may carry, in millimetres. */
const MAX_SETUP_MM = 500;
const DEFAULT_DISTANCE_MM = 12.7;

function hasKey<K extends string>(table: Readonly<Record<K, unknown>>, key: unknown): key is K {
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key);
}

export function isPageSizeKey(key: unknown): key is PageSizeKey {
  return hasKey(PAGE_SIZES, key);
}

export function isMarginPresetKey(key: unknown): key is MarginPresetKey {
  return hasKey(MARGIN_PRESETS, key);
}

/** Page width and height in millimetres after orientation. */
export function pageSizeMm(setup: PageSetup): { width: number; height: number } {
  const paper = isPageSizeKey(setup.size) ? PAGE_SIZES[setup.size] : PAGE_SIZES.a4;
  return setup.orientation === 'landscape'
    ? { width: paper.h, height: paper.w }
    : { width: paper.w, height: paper.h };
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function validCustomMargins(setup: PageSetup): Margins | null {
  if (setup.margins !== 'custom') return null;
  const custom = setup.customMargins;
  if (custom === null || typeof custom !== 'object') return null;
  const { t, b, l, r } = custom;
  for (const value of [t, b, l, r]) {
    if (!isFiniteNumber(value) || value < 0) return null;
  }
  const { width, height } = pageSizeMm(setup);
  if (l + r > width - MIN_TEXT_MM || t + b > height - MIN_TEXT_MM) return null;
  return { t, b, l, r };
}

export function resolveMargins(setup: PageSetup): ResolvedMargins {
  const custom = validCustomMargins(setup);
  if (custom) return custom;
  return isMarginPresetKey(setup.margins) ? MARGIN_PRESETS[setup.margins] : MARGIN_PRESETS.normal;
}

export function resolveHeaderFooterDistances(setup: PageSetup): HeaderFooterDistances {
  const margins = resolveMargins(setup);
  const pick = (stored: unknown, margin: number): number =>
    isFiniteNumber(stored) && stored >= 0 && stored <= margin
      ? stored
      : Math.min(DEFAULT_DISTANCE_MM, margin / 2);
  return {
    header: pick(setup.headerDistance, margins.t),
    footer: pick(setup.footerDistance, margins.b),
  };
}

export function pageGeometry(setup: PageSetup): PageGeometry {
  const size = pageSizeMm(setup);
  const margins = resolveMargins(setup);
  const distances = resolveHeaderFooterDistances(setup);
  const width = Math.round(coreMmToPx(size.width));
  const height = Math.round(coreMmToPx(size.height));
  const top = Math.round(coreMmToPx(margins.t));
  const bottom = Math.round(coreMmToPx(margins.b));
  const left = Math.round(coreMmToPx(margins.l));
  const right = Math.round(coreMmToPx(margins.r));
  const header = coreMmToPx(distances.header);
  const footer = coreMmToPx(distances.footer);
  return {
    width,
    height,
    top,
    bottom,
    left,
    right,
    header,
    footer,
    contentWidth: width - left - right,
    contentHeight: height - top - bottom,
  };
}

// JavaScript's number-to-text conversion is already the shortest text that reads
// back to the same binary64 value.
function formatMm(value: number): string {
  return String(value);
}

/**
 * The same setup with its keys in one order, so that two equal setups give
 * the same JSON text wherever they were built.
 */
export function canonicalSetup(setup: PageSetup): PageSetup {
  const out: PageSetup = { size: setup.size, orientation: setup.orientation, margins: setup.margins };
  if (setup.customMargins) {
    const { t, b, l, r } = setup.customMargins;
    out.customMargins = { t, b, l, r };
  }
  if (setup.headerDistance !== undefined) out.headerDistance = setup.headerDistance;
  if (setup.footerDistance !== undefined) out.footerDistance = setup.footerDistance;
  return out;
}

export function formatPageSetup(setup: PageSetup): string {
  const parts = [String(setup.size), String(setup.orientation), String(setup.margins)];
  if (setup.margins === 'custom') {
    const m = resolveMargins(setup);
    parts.push(formatMm(m.t), formatMm(m.b), formatMm(m.l), formatMm(m.r));
  }
  let text = parts.join(' ');
  if (isFiniteNumber(setup.headerDistance)) text += ` header=${formatMm(setup.headerDistance)}`;
  if (isFiniteNumber(setup.footerDistance)) text += ` footer=${formatMm(setup.footerDistance)}`;
  return text;
}

function inSetupRange(value: number): boolean {
  return Number.isFinite(value) && value >= 0 && value <= MAX_SETUP_MM;
}

function readDistance(tokens: readonly string[], key: 'header' | 'footer'): number | undefined {
  const token = tokens.find((t) => t.startsWith(`${key}=`));
  if (token === undefined) return undefined;
  const value = Number(token.split('=')[1]);
  return inSetupRange(value) ? value : undefined;
}

export function parsePageSetup(text: unknown): PageSetup {
  const trimmed = String(text ?? '').trim();
  const tokens = trimmed === '' ? [] : trimmed.split(/\s+/);
  const setup: PageSetup = {
    size: isPageSizeKey(tokens[0]) ? tokens[0] : 'a4',
    orientation: tokens[1] === 'landscape' ? 'landscape' : 'portrait',
    margins: isMarginPresetKey(tokens[2]) ? tokens[2] : 'normal',
  };
  if (tokens[2] === 'custom' && tokens.length >= 7) {
    // A missing number reads as NaN, which no range takes.
    const [t = NaN, b = NaN, l = NaN, r = NaN] = tokens.slice(3, 7).map((token) => Number(token));
    if ([t, b, l, r].every(inSetupRange)) {
      setup.margins = 'custom';
      setup.customMargins = { t, b, l, r };
    }
  }
  if (setup.margins === 'custom' && 'name' in resolveMargins(setup)) {
    setup.margins = 'normal';
    delete setup.customMargins;
  }
  const header = readDistance(tokens, 'header');
  if (header !== undefined) setup.headerDistance = header;
  const footer = readDistance(tokens, 'footer');
  if (footer !== undefined) setup.footerDistance = footer;
  return setup;
}

const BODY_FONTS = 'Aptos, Calibri, "Segoe UI", Arial, sans-serif';
const HEADING_FONTS = '"Aptos Display", Aptos, Calibri, "Segoe UI", Arial, sans-serif';

// The document's look; the first rule is for the scope element itself.
const DOCUMENT_RULES: readonly (readonly [string, string])[] = [
  ['', `font-family: ${BODY_FONTS}; font-size: 11pt; line-height: 1.15; color: #000; white-space: pre-wrap; tab-size: 0.5in; overflow-wrap: break-word`],
  ['p', 'margin: 0 0 8pt'],
  ['h1, h2, h3, h4', `font-family: ${HEADING_FONTS}; font-weight: normal; color: #0f4761; line-height: 1.15`],
  ['h1', 'font-size: 20pt; margin: 18pt 0 4pt'],
  ['h2', 'font-size: 16pt; margin: 8pt 0 4pt'],
  ['h3', 'font-size: 14pt; margin: 8pt 0 4pt'],
  ['h4', 'font-size: 11pt; font-style: italic; margin: 4pt 0 2pt'],
  ['p.title', `font-family: ${HEADING_FONTS}; font-size: 28pt; line-height: 1; letter-spacing: -0.5pt; margin: 0 0 4pt`],
  ['p.subtitle', 'font-size: 14pt; color: #595959; letter-spacing: 0.75pt; margin: 0 0 8pt'],
  ['blockquote', 'font-style: italic; color: #404040; text-align: center; margin: 10pt 0.6in 8pt'],
  ['ul, ol', 'margin: 0 0 8pt; padding-left: 0.5in'],
  ['li', 'margin: 0'],
  ['li > ul, li > ol', 'margin: 0'],
  ['table', 'border-collapse: collapse; width: 100%; margin: 0 0 8pt'],
  ['td, th', 'border: 1px solid #000; padding: 0 0.075in; vertical-align: top'],
  ['table[style*="table-layout: fixed"] td, table[style*="table-layout: fixed"] th', 'overflow-wrap: anywhere'],
  ['th', 'font-weight: bold; text-align: left'],
  ['td > p, th > p', 'margin: 0'],
  ['img', 'max-width: 100%; height: auto; vertical-align: bottom'],
  ['a', 'color: #467886; text-decoration: underline'],
  ['hr', 'border: 0; border-top: 1px solid #a6a6a6; margin: 8pt 0'],
  ['hr.page-break', 'border: 0; height: 0; margin: 0; break-after: page'],
];

function scopeSelectors(scope: string, selectors: string): string {
  if (selectors === '') return scope;
  return selectors
    .split(',')
    .map((part) => `${scope} ${part.trim()}`)
    .join(', ');
}

export function documentCss(scope: string): string {
  return DOCUMENT_RULES.map(
    ([selectors, declarations]) => `${scopeSelectors(scope, selectors)} { ${declarations}; }`,
  ).join('\n');
}

export function pageRuleCss(setup: PageSetup): string {
  const { width, height } = pageSizeMm(setup);
  const m = resolveMargins(setup);
  return (
    `@page { size: ${formatMm(width)}mm ${formatMm(height)}mm; ` +
    `margin: ${formatMm(m.t)}mm ${formatMm(m.r)}mm ${formatMm(m.b)}mm ${formatMm(m.l)}mm; }`
  );
}

export function standalonePageCss(setup: PageSetup): string {
  const g = pageGeometry(setup);
  return [
    '',
    pageRuleCss(setup),
    '@media screen {',
    'html { background: #e8e8e8; }',
    `body { box-sizing: content-box; width: ${g.contentWidth}px; min-height: ${g.contentHeight}px; ` +
      `margin: 24px auto; padding: ${g.top}px ${g.right}px ${g.bottom}px ${g.left}px; ` +
      'background: #fff; box-shadow: 0 1px 6px rgba(0, 0, 0, 0.25); }',
    '}',
    '@media print {',
    'body { margin: 0; }',
    '}',
  ].join('\n');
}
