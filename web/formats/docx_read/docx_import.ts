// Opening a Word document: the HTML body the editor shows, the page setup of its
// final section, its headers and footers, and the opened source kept for saving.
// What the editor cannot show is dropped without a message.
import { checkNesting, hoistPageBreaks, mergeAdjacentInlines } from './docx_cleanup';
import { convertBlocks } from './docx_blocks';
import type { ImportContext } from './docx_context';
import { readNumbering } from './docx_numbering';
import { readPageSetup, type DocxPageSetup, type PageSetupModel } from './docx_page_setup';
import { readPictureMap } from './docx_pictures';
import type { ThemeFonts } from './docx_properties';
import { readRegions, type DocxRegions } from './docx_regions';
import { readRelationshipMap, targetOfType, type RelationshipMap } from './docx_relationships';
import { readStyles } from './docx_styles';
import { relationshipsPartName, type WordPackage } from '../package/word_package';
import { WordSource } from './word_source';
import { attributeByLocalName, childByLocalName, descendantByLocalName, parseWordXml } from './word_xml';

export const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

const NOT_WORD = 'This is not a Word document';
const DEFAULT_MAIN_PART = 'word/document.xml';
const EMPTY_STYLES = '<styles/>';

export interface DocxImport {
  /** The body element of a new, detached HTML document. */
  body: HTMLElement;
  setup: DocxPageSetup;
  source: WordSource;
  regions: DocxRegions;
}

export function isDocx(name?: string | null): boolean {
  return typeof name === 'string' && name.toLowerCase().endsWith('.docx');
}

/** The part of that relationship type, parsed, or null when the document has none. */
async function optionalPart(pkg: WordPackage, rels: RelationshipMap, type: string): Promise<Element | null> {
  const target = targetOfType(rels, type);
  return target !== null && pkg.has(target) ? parseWordXml(await pkg.text(target)) : null;
}

function readThemeFonts(theme: Element | null): ThemeFonts {
  const typeface = (font: string): string =>
    attributeByLocalName(childByLocalName(descendantByLocalName(theme, font), 'latin'), 'typeface') ?? '';
  return { minor: typeface('minorFont') || 'Aptos', major: typeface('majorFont') || 'Aptos Display' };
}

/**
 * Reads a .docx. `pageSetup` is the page-setup model whose paper sizes, margin
 * presets and header distances the document's page is matched against.
 */
export async function readDocx(bytes: Uint8Array, pageSetup: PageSetupModel): Promise<DocxImport> {
  const source = await WordSource.open(bytes);
  const pkg = source.package;
  // The package's first officeDocument relationship, even an external one, which is then refused.
  const office = (await pkg.relationships()).find((rel) => rel.type === 'officeDocument');
  const mainPart = office?.target ?? DEFAULT_MAIN_PART;
  if (!pkg.has(mainPart)) throw new Error(NOT_WORD);

  const rels = await readRelationshipMap(pkg, mainPart, source.takeParsed(relationshipsPartName(mainPart)));
  const theme = readThemeFonts(await optionalPart(pkg, rels, 'theme'));
  const styles = readStyles((await optionalPart(pkg, rels, 'styles')) ?? parseWordXml(EMPTY_STYLES), theme);
  const numbering = readNumbering(await optionalPart(pkg, rels, 'numbering'));
  const images = await readPictureMap(pkg, rels);

  const main = (await source.xml(mainPart)).documentElement;
  const wordBody = childByLocalName(main, 'body');
  const { setup, contentWidth } = readPageSetup(childByLocalName(wordBody, 'sectPr'), pageSetup);

  const partContext = (part: Pick<ImportContext, 'html' | 'rels' | 'images'>): ImportContext => ({
    ...part,
    styles,
    numbering,
    theme,
    contentWidth,
    counts: new Map(),
    table: null,
  });
  const html = document.implementation.createHTMLDocument('');
  if (wordBody) convertBlocks(wordBody, partContext({ html, rels, images }), html.body);
  checkNesting(html.body);
  hoistPageBreaks(html.body);
  mergeAdjacentInlines(html.body);

  const regions = await readRegions(source, partContext);
  return { body: html.body, setup, source, regions };
}
