// Opening a Word document: the HTML body the editor shows, the page setup of its
// final section, its headers and footers, and the opened source kept for saving.
// What the editor cannot show is dropped without a message.
import { checkNesting, hoistPageBreaks, mergeAdjacentInlines } from './docx_cleanup';
import type { SizeBound } from '../../document/document_limits';
import { BlockSequence } from './docx_blocks';
import { convertBodyEnd } from './docx_body_end';
import type { ImportContext } from './docx_context';
import { readNumbering } from './docx_numbering';
import { readPageSetup, type DocxPageSetup, type PageSetupModel } from './docx_page_setup';
import { readPictureMap } from './docx_pictures';
import type { ThemeFonts } from './docx_properties';
import { readRegions, type DocxRegions } from './docx_regions';
import { readRelationshipMap, targetOfType, type RelationshipMap } from './docx_relationships';
import { BodyBounds } from './docx_size_bound';
import { readStyles } from './docx_styles';
import { relationshipsPartName, type WordPackage } from '../package/word_package';
import { WordSource } from './word_source';
import { attributeByLocalName, childByLocalName, descendantByLocalName, parseWordXml } from './word_xml';

export const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

const NOT_WORD = 'This is not a Word document';
const DEFAULT_MAIN_PART = 'word/document.xml';
const EMPTY_STYLES = '<styles/>';
const TWIPS_PER_PX = 1440 / 96;

export interface DocxImport {
  /** The body element of a new, detached HTML document: the whole body, or its first blocks when `rest` is set. */
  body: HTMLElement;
  setup: DocxPageSetup;
  source: WordSource;
  regions: DocxRegions;
  /** The body's later blocks, converted when asked for; null when `body` holds them all. */
  rest: DocxRest | null;
}

/**
 * The later blocks of a body converted after its first part: their HTML, the
 * pieces taken joined in order, follows the first part's as one conversion's would.
 */
export interface DocxRest {
  /**
   * Converts blocks until the clock (`performance.now()`) passes `until`, or
   * `most` of them and on to where no list is open; answers whether all are converted.
   */
  advance(until: number, most?: number): boolean;
  /** The blocks converted and not yet taken, in an element of their own; null while none, or while a list is open. */
  cut(): HTMLElement | null;
  /** Converts what is left and answers the blocks not yet taken, in an element of their own. */
  finish(): HTMLElement;
  /**
   * Converts about the last `count` blocks ahead of the others, which then
   * stop before them; null when those would convert otherwise after the
   * others (a numbered list carrying on into them), or too few are left.
   */
  end(count: number): HTMLElement | null;
  /** At least what the blocks not yet taken come to once converted, as the editor counts them, their text when asked for, told without converting them. */
  bound(withText: boolean): SizeBound;
}

export interface DocxReadOptions {
  /** Converts only about this many blocks of the body at first, leaving the rest for `rest`. */
  headBlocks?: number;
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

/** Refuses a part too deep for the editor, then lifts its page breaks out and joins its runs. */
function tidyBody(body: HTMLElement): void {
  checkNesting(body);
  hoistPageBreaks(body);
  mergeAdjacentInlines(body);
}

function bodyRest(blocks: BlockSequence, first: Element, context: ImportContext, freshContext: () => ImportContext): DocxRest {
  const html = context.html;
  let root = html.createElement('body');
  let next: Element | null = first;
  // Where the blocks not yet taken begin.
  let untaken: Element | null = first;
  // Where the end begins once it came first; null while the rest runs to the body's end.
  let stop: Element | null = null;
  let finished: HTMLElement | null = null;
  const bounds = new BodyBounds(first, context);
  const advance = (until: number, most = Infinity): boolean => {
    // The bound first: from the first slices on, a size check needs no conversion.
    bounds.prepare(until);
    for (let converted = 0; next && next !== stop; next = next.nextElementSibling, converted++) {
      // Past `most`, on to where no list is open, so that what was converted can be cut.
      if ((converted >= most && blocks.closed) || performance.now() >= until) return false;
      blocks.add(next, root);
    }
    return true;
  };
  return {
    advance,
    cut() {
      // Cut only where no list is open, as between the two parts.
      if (finished || !blocks.closed || root.childElementCount === 0) return null;
      const piece = root;
      root = html.createElement('body');
      untaken = next;
      tidyBody(piece);
      return piece;
    },
    finish() {
      if (!finished) {
        advance(Infinity);
        tidyBody(root);
        finished = root;
        untaken = next;
      }
      return finished;
    },
    end(count) {
      if (finished || stop || !next) return null;
      const end = convertBodyEnd(next, count, context, freshContext());
      if (!end) return null;
      stop = end.start;
      tidyBody(end.body);
      return end.body;
    },
    bound: (withText) => bounds.between(untaken, stop, withText),
  };
}

/**
 * Reads a .docx. `pageSetup` is the page-setup model whose paper sizes, margin
 * presets and header distances the document's page is matched against.
 */
export async function readDocx(bytes: Uint8Array, pageSetup: PageSetupModel, { headBlocks = Infinity }: DocxReadOptions = {}): Promise<DocxImport> {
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
  const main = (await source.xml(mainPart)).documentElement;
  const images = await readPictureMap(pkg, rels, main);
  const wordBody = childByLocalName(main, 'body');
  const { setup, contentWidth, contentHeight } = readPageSetup(childByLocalName(wordBody, 'sectPr'), pageSetup);
  const pictureBox = { width: contentWidth / TWIPS_PER_PX, height: contentHeight / TWIPS_PER_PX };

  const partContext = (part: Pick<ImportContext, 'html' | 'rels' | 'images'>): ImportContext => ({
    ...part,
    styles,
    numbering,
    theme,
    contentWidth,
    pictureBox,
    counts: new Map(),
    table: null,
  });
  const html = document.implementation.createHTMLDocument('');
  const bodyContext = (): ImportContext => partContext({ html, rels, images });
  const context = bodyContext();
  const blocks = new BlockSequence(context);
  let next = wordBody?.firstElementChild ?? null;
  // Cut only where no list is open, so that the later blocks number and nest as they would in one go.
  for (; next && !(html.body.childElementCount >= headBlocks && blocks.closed); next = next.nextElementSibling) {
    blocks.add(next, html.body);
  }
  tidyBody(html.body);

  const regions = await readRegions(source, partContext);
  return { body: html.body, setup, source, regions, rest: next ? bodyRest(blocks, next, context, bodyContext) : null };
}
