// Tying a kept Word source to what the editor shows: the body HTML and page
// setup, and each header or footer story to the part it came from.
import { joinMarked, type MarkedHtml } from '../../document/marked_html';
import { canonicalSetup, type PageSetup } from '../../document/page_setup';
import { normalizeRegions, REGION_VARIANTS, type RegionsSnapshot } from '../../document/regions_snapshot';
import { partTexts, sameTexts, textProjection, type TextProjection } from '../docx_read/text_projection';
import { LOCKING_ELEMENTS, type WordSource } from '../docx_read/word_source';

// A header or footer made only of these may be replaced by a freshly written part.
const SIMPLE_REGION_ELEMENTS: ReadonlySet<string> = new Set([
  'hdr', 'ftr', 'p', 'pPr', 'pStyle', 'r', 'rPr', 't', 'br', 'cr', 'tab', 'rFonts', 'b', 'bCs', 'i', 'iCs', 'u',
  'strike', 'dstrike', 'vertAlign', 'sz', 'szCs', 'color', 'highlight', 'shd', 'spacing', 'jc', 'ind', 'hyperlink',
]);
const BEYOND_SIMPLE_TEXT = 'img, table, ul, ol';

/** The setup as the text that plans compare: one key order however the setup was built. */
export function setupText(setup: PageSetup): string {
  return JSON.stringify(canonicalSetup(setup));
}

export function holdsAny(html: string, selector: string): boolean {
  return new DOMParser().parseFromString(html, 'text/html').body.querySelector(selector) !== null;
}

function isLocked(doc: XMLDocument): boolean {
  return Array.from(doc.getElementsByTagName('*')).some((element) => LOCKING_ELEMENTS.has(element.localName));
}

/**
 * Marked HTML keeps its pictures' addresses as the strings they are: the
 * bound HTML is joined from it once, when a save or a draft first reads it.
 */
export async function bindProjection(
  source: WordSource,
  html: string | MarkedHtml | (() => MarkedHtml),
  setup: PageSetup,
): Promise<WordSource> {
  const main = await source.lastXml(source.mainPart);
  const texts = source.textEditable ? partTexts(main, source.namespace) : null;
  // A document still taking in the rest of a load in two parts is read when first needed.
  let bound = typeof html === 'function' ? null : html;
  const shown = (): string | MarkedHtml => (bound ??= (html as () => MarkedHtml)());
  let joined = typeof html === 'string' ? html : null;
  // Only a save plan reads the shape, and parsing the whole body for it would hold up the first paint.
  let shape: TextProjection | null = null;
  let textBound: boolean | null = null;
  source.projection = {
    get html() {
      joined ??= ((read) => (typeof read === 'string' ? read : joinMarked(read)))(shown());
      return joined;
    },
    setup: setupText(setup),
    get shape() {
      shape ??= textProjection(shown());
      return shape;
    },
    get textBound() {
      textBound ??= texts !== null && sameTexts(texts, this.shape.text);
      return textBound;
    },
  };
  return source;
}

export async function bindRegions(source: WordSource, regions: RegionsSnapshot | null): Promise<WordSource> {
  const projection = normalizeRegions(regions);
  source.regionProjection = projection;
  source.regionBindings.clear();
  for (const [index, section] of projection.sections.entries()) {
    const wordSection = source.sections[index];
    for (const kind of ['header', 'footer'] as const) {
      for (const variant of REGION_VARIANTS) {
        const key = (kind === 'header' ? section.headers : section.footers)[variant];
        const story = projection.stories[key];
        if (!story) continue;
        const wordStory = wordSection ? (kind === 'header' ? wordSection.headers : wordSection.footers)[variant] : null;
        const part = wordStory?.partName ?? story.partName;
        if (!part || !source.package.has(part) || source.regionBindings.has(key)) continue;
        story.partName = part;
        const doc = await source.lastXml(part);
        const locked = isLocked(doc);
        const shape = textProjection(story.html);
        const simple = Array.from(doc.getElementsByTagName('*')).every(
          (element) => element.namespaceURI === source.namespace && SIMPLE_REGION_ELEMENTS.has(element.localName),
        );
        source.regionBindings.set(key, {
          partName: part,
          shape,
          textBound: !locked && sameTexts(partTexts(doc, source.namespace), shape.text),
          rewritable: !locked && simple && !holdsAny(story.html, BEYOND_SIMPLE_TEXT),
        });
      }
    }
  }
  return source;
}
