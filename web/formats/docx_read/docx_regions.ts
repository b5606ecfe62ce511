// Headers and footers of an opened Word document as plain data: one story per
// header or footer part, converted to HTML, and the sections that refer to them.
import { checkNesting, mergeAdjacentInlines } from './docx_cleanup';
import { convertBlocks } from './docx_blocks';
import type { ImportContext } from './docx_context';
import { readPictureMap } from './docx_pictures';
import { readRelationshipMap } from './docx_relationships';
import type { ReferenceMap, ReferenceVariant, WordSource } from './word_source';

export type RegionReferences = Record<ReferenceVariant, string | null>;

/**
 * The headers and footers as the document has them, before the regions model
 * puts a blank placeholder story where a reference is null.
 */
export interface DocxRegions {
  version: 1;
  evenAndOddHeaders: boolean;
  /** Keyed by part name. */
  stories: Record<string, { kind: 'header' | 'footer'; html: string; partName: string }>;
  sections: {
    differentFirstPage: boolean;
    pageNumbering: { start: number | null; format: string | null };
    headers: RegionReferences;
    footers: RegionReferences;
  }[];
}

function partNames(references: ReferenceMap): RegionReferences {
  return {
    default: references.default?.partName ?? null,
    first: references.first?.partName ?? null,
    even: references.even?.partName ?? null,
  };
}

/** Converts every header and footer story with its own relationships and pictures. */
export async function readRegions(
  source: WordSource,
  partContext: (overrides: Pick<ImportContext, 'html' | 'rels' | 'images'>) => ImportContext,
): Promise<DocxRegions> {
  const regions: DocxRegions = {
    version: 1,
    evenAndOddHeaders: source.evenAndOddHeaders,
    stories: {},
    sections: source.sections.map((section) => ({
      differentFirstPage: section.differentFirstPage,
      pageNumbering: { ...section.pageNumbering },
      headers: partNames(section.headers),
      footers: partNames(section.footers),
    })),
  };
  for (const story of source.stories) {
    if (story.kind !== 'header' && story.kind !== 'footer') continue;
    const root = (await source.xml(story.partName)).documentElement;
    const rels = await readRelationshipMap(source.package, story.partName);
    const images = await readPictureMap(source.package, rels, root);
    const html = document.implementation.createHTMLDocument('');
    convertBlocks(root, partContext({ html, rels, images }), html.body);
    checkNesting(html.body);
    mergeAdjacentInlines(html.body);
    regions.stories[story.partName] = { kind: story.kind, html: html.body.innerHTML, partName: story.partName };
  }
  return regions;
}
