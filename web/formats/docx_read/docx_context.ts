// What the conversion of one part carries along, and the small writers of inline
// CSS that the block and run conversions share.
import type { PixelSize } from '../../document/picture_size';
import type { NumberingLookup } from './docx_numbering';
import type { PictureMap } from './docx_pictures';
import type { RunProperties, ThemeFonts } from './docx_properties';
import type { RelationshipMap } from './docx_relationships';
import type { MergedProperties, StyleSheet } from './docx_styles';

export interface ImportContext {
  readonly html: Document;
  readonly styles: StyleSheet;
  readonly numbering: NumberingLookup;
  readonly images: PictureMap;
  readonly rels: RelationshipMap;
  readonly theme: ThemeFonts;
  /** Twips, of the final section. */
  readonly contentWidth: number;
  /** The final section's text area in pixels, which no picture outgrows. */
  readonly pictureBox: PixelSize;
  /** List items emitted so far in this part, by numId, then level. */
  readonly counts: Map<string, Map<number, number>>;
  /** The enclosing table style's properties, only inside a table. */
  table: MergedProperties | null;
}

/** The look the editor's document styles already give, for which the import writes no CSS. */
export const WORD_DEFAULTS = Object.freeze({ font: 'Aptos', size: 11, color: '#000000', before: 0, after: 8, line: 1.15 });

export type Declarations = [property: string, value: string][];

export function points(value: number): string {
  return `${Math.round(value * 100) / 100}pt`;
}

export function setDeclarations(element: Element, declarations: Declarations): void {
  if (declarations.length > 0) element.setAttribute('style', declarations.map(([p, v]) => `${p}: ${v}`).join('; '));
}

export function readDeclarations(element: Element): Declarations {
  const declarations: Declarations = [];
  for (const item of (element.getAttribute('style') ?? '').split(';')) {
    const colon = item.indexOf(':');
    if (colon > 0) declarations.push([item.slice(0, colon).trim(), item.slice(colon + 1).trim()]);
  }
  return declarations;
}

/** The paragraph-level run look: what a paragraph element shows for its runs. */
export function paragraphRunDeclarations(r: RunProperties): Declarations {
  const declarations: Declarations = [];
  if (r.font && r.font !== WORD_DEFAULTS.font) declarations.push(['font-family', `"${r.font}"`]);
  if (r.size !== undefined && r.size !== WORD_DEFAULTS.size) declarations.push(['font-size', points(r.size)]);
  if (r.color && r.color !== WORD_DEFAULTS.color) declarations.push(['color', r.color]);
  if (r.b) declarations.push(['font-weight', 'bold']);
  if (r.i) declarations.push(['font-style', 'italic']);
  return declarations;
}


