// The page setup a Word document's final section asks for, matched to the
// editor's paper sizes and margin presets.
import { childByLocalName, numberAttribute, attributeByLocalName } from './word_xml';

export const TWIPS_PER_MM = 1440 / 25.4;

interface Sides {
  t: number;
  b: number;
  l: number;
  r: number;
}

/** The page setup record the editor keeps, in its own key order. */
export interface DocxPageSetup {
  size: string;
  orientation: 'portrait' | 'landscape';
  margins: string;
  customMargins?: Sides;
  headerDistance?: number;
  footerDistance?: number;
}

/** What the import needs of the page-setup model (all lengths in millimetres). */
export interface PageSetupModel {
  readonly PAGE_SIZES: Readonly<Record<string, { readonly w: number; readonly h: number }>>;
  readonly MARGIN_PRESETS: Readonly<Record<string, Readonly<Sides>>>;
  resolveHeaderFooterDistances(setup: DocxPageSetup): { header: number; footer: number };
}

function nearest<T>(table: Readonly<Record<string, T>>, distance: (entry: T) => number): [string, T] {
  let best: [string, T] | null = null;
  let bestDistance = Infinity;
  for (const entry of Object.entries(table)) {
    const d = distance(entry[1]);
    if (d < bestDistance) {
      best = entry;
      bestDistance = d;
    }
  }
  if (!best) throw new Error('empty page-setup table');
  return best;
}

export function readPageSetup(
  sectPr: Element | null,
  model: PageSetupModel,
): { setup: DocxPageSetup; contentWidth: number; contentHeight: number } {
  const pgSz = childByLocalName(sectPr, 'pgSz');
  const w = numberAttribute(pgSz, 'w') ?? 11906;
  const h = numberAttribute(pgSz, 'h') ?? 16838;
  const short = Math.min(w, h);
  const long = Math.max(w, h);
  const [size] = nearest(
    model.PAGE_SIZES,
    (paper) => Math.abs(short - paper.w * TWIPS_PER_MM) + Math.abs(long - paper.h * TWIPS_PER_MM),
  );
  const orientation = attributeByLocalName(pgSz, 'orient') === 'landscape' || w > h ? 'landscape' : 'portrait';

  const pgMar = childByLocalName(sectPr, 'pgMar');
  const side = (name: string): number => Math.abs(numberAttribute(pgMar, name) ?? 1440);
  const twips: Sides = { t: side('top'), b: side('bottom'), l: side('left'), r: side('right') };
  const sides = ['t', 'b', 'l', 'r'] as const;
  const [preset, presetSides] = nearest(model.MARGIN_PRESETS, (entry) =>
    sides.reduce((sum, s) => sum + Math.abs(twips[s] - entry[s] * TWIPS_PER_MM), 0),
  );
  const setup: DocxPageSetup = { size, orientation, margins: preset };
  if (sides.some((s) => Math.abs(twips[s] - presetSides[s] * TWIPS_PER_MM) > 1)) {
    setup.margins = 'custom';
    setup.customMargins = {
      t: twips.t / TWIPS_PER_MM,
      b: twips.b / TWIPS_PER_MM,
      l: twips.l / TWIPS_PER_MM,
      r: twips.r / TWIPS_PER_MM,
    };
  }

  const resolved = model.resolveHeaderFooterDistances(setup);
  const header = numberAttribute(pgMar, 'header');
  if (header !== null && header >= 0 && Math.abs(header - resolved.header * TWIPS_PER_MM) > 1) {
    setup.headerDistance = header / TWIPS_PER_MM;
  }
  const footer = numberAttribute(pgMar, 'footer');
  if (footer !== null && footer >= 0 && Math.abs(footer - resolved.footer * TWIPS_PER_MM) > 1) {
    setup.footerDistance = footer / TWIPS_PER_MM;
  }
  return { setup, contentWidth: Math.max(1, w - twips.l - twips.r), contentHeight: Math.max(1, h - twips.t - twips.b) };
}
