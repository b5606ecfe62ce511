// An opened Word package as the stories, sections and features it holds, kept
// beside the document so that a later save can reuse the original package.
import type { RegionsSnapshot } from '../../document/regions_snapshot';
import { relationshipsIn, relationshipsPartName, WordPackage } from '../package/word_package';
import { partKey } from '../package/zip';
import type { TextProjection } from './text_projection';
import { isOn } from './word_xml';

export const MAIN_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
export const STRICT_MAIN_NS = 'http://purl.oclc.org/ooxml/wordprocessingml/main';
export const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
export const STRICT_REL_NS = 'http://purl.oclc.org/ooxml/officeDocument/relationships';

export type StoryKind = 'body' | 'header' | 'footer' | 'footnotes' | 'endnotes' | 'comments';
export type RegionKindName = 'header' | 'footer';
export type ReferenceVariant = 'default' | 'first' | 'even';

const STORY_TYPES: ReadonlySet<string> = new Set(['header', 'footer', 'footnotes', 'endnotes', 'comments']);
const VARIANTS: ReadonlySet<string> = new Set(['default', 'first', 'even']);

// Any of these in a part means its text cannot be rewritten in place.
export const LOCKING_ELEMENTS: ReadonlySet<string> = new Set([
  'ins', 'del', 'moveFrom', 'moveTo', 'sdt', 'customXml', 'commentRangeStart', 'commentRangeEnd',
  'bookmarkStart', 'bookmarkEnd', 'fldChar', 'fldSimple', 'instrText', 'footnoteReference',
  'endnoteReference', 'altChunk', 'txbxContent', 'oMath',
]);

const FEATURE_NAMES: ReadonlyMap<string, string> = new Map([
  ['headerReference', 'headers'],
  ['footerReference', 'footers'],
  ['footnoteReference', 'footnotes'],
  ['endnoteReference', 'endnotes'],
  ['commentRangeStart', 'comments'],
  ['commentReference', 'comments'],
  ['ins', 'tracked changes'],
  ['del', 'tracked changes'],
  ['moveFrom', 'tracked changes'],
  ['moveTo', 'tracked changes'],
  ['txbxContent', 'text boxes'],
  ['oMath', 'equations'],
  ['chart', 'charts'],
  ['sdt', 'content controls'],
  ['fldChar', 'fields'],
  ['fldSimple', 'fields'],
  ['sectPr', 'sections'],
  ['AlternateContent', 'alternate content'],
]);

const SIGNATURE_FOLDER = /(^|\/)_xmlsignatures\//i;

export class WordStory {
  readonly package: WordPackage;
  readonly kind: StoryKind;
  readonly partName: string;
  /** Null for the body. */
  readonly relationshipId: string | null;

  constructor(pkg: WordPackage, kind: StoryKind, partName: string, relationshipId: string | null) {
    this.package = pkg;
    this.kind = kind;
    this.partName = partName;
    this.relationshipId = relationshipId;
  }
}

/** A reference to a header or footer whose part the package lacks. */
export interface MissingReference {
  readonly kind: RegionKindName;
  readonly relationshipId: string | null;
  readonly partName: null;
  readonly missing: true;
}

export type RegionReference = WordStory | MissingReference | null;
export type ReferenceMap = Record<ReferenceVariant, RegionReference>;

export interface WordSection {
  readonly index: number;
  readonly headers: ReferenceMap;
  readonly footers: ReferenceMap;
  readonly explicitReferences: readonly { kind: RegionKindName; variant: ReferenceVariant; relationshipId: string | null }[];
  readonly differentFirstPage: boolean;
  readonly breakType: string | null;
  readonly page: {
    width: number | null;
    height: number | null;
    orientation: string | null;
    margins: Record<'top' | 'right' | 'bottom' | 'left' | 'header' | 'footer' | 'gutter', number | null>;
  };
  readonly pageNumbering: { start: number | null; format: string | null };
}

function emptyReferences(): ReferenceMap {
  return { default: null, first: null, even: null };
}

function numberOrNull(text: string | null): number | null {
  if (text === null || text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

class SectionReader {
  readonly #ns: string;
  readonly #relNs: string;
  readonly #stories: readonly WordStory[];

  constructor(ns: string, stories: readonly WordStory[]) {
    this.#ns = ns;
    this.#relNs = ns === STRICT_MAIN_NS ? STRICT_REL_NS : REL_NS;
    this.#stories = stories;
  }

  #child(element: Element, localName: string): Element | null {
    for (const child of Array.from(element.children)) {
      if (child.namespaceURI === this.#ns && child.localName === localName) return child;
    }
    return null;
  }

  #attr(element: Element | null, localName: string): string | null {
    return element?.getAttributeNS(this.#ns, localName) ?? null;
  }

  #resolve(kind: RegionKindName, relationshipId: string | null): WordStory | MissingReference {
    const story = this.#stories.find((s) => s.kind === kind && s.relationshipId === relationshipId);
    return story ?? { kind, relationshipId, partName: null, missing: true };
  }

  read(sectPr: Element | null, index: number, previous: WordSection | null): WordSection {
    const headers = { ...(previous?.headers ?? emptyReferences()) };
    const footers = { ...(previous?.footers ?? emptyReferences()) };
    const explicitReferences: WordSection['explicitReferences'][number][] = [];
    for (const child of sectPr ? Array.from(sectPr.children) : []) {
      if (child.namespaceURI !== this.#ns) continue;
      const kind = child.localName === 'headerReference' ? 'header' : child.localName === 'footerReference' ? 'footer' : null;
      const variant = this.#attr(child, 'type');
      if (kind === null || variant === null || !VARIANTS.has(variant)) continue;
      const relationshipId = child.getAttributeNS(this.#relNs, 'id');
      const typed = variant as ReferenceVariant;
      (kind === 'header' ? headers : footers)[typed] = this.#resolve(kind, relationshipId);
      explicitReferences.push({ kind, variant: typed, relationshipId });
    }
    const pgSz = sectPr ? this.#child(sectPr, 'pgSz') : null;
    const pgMar = sectPr ? this.#child(sectPr, 'pgMar') : null;
    const pgNumType = sectPr ? this.#child(sectPr, 'pgNumType') : null;
    const margin = (name: string): number | null => numberOrNull(this.#attr(pgMar, name));
    return {
      index,
      headers,
      footers,
      explicitReferences,
      differentFirstPage: sectPr ? isOn(this.#child(sectPr, 'titlePg')) : false,
      breakType: sectPr ? this.#attr(this.#child(sectPr, 'type'), 'val') : null,
      page: {
        width: numberOrNull(this.#attr(pgSz, 'w')),
        height: numberOrNull(this.#attr(pgSz, 'h')),
        orientation: this.#attr(pgSz, 'orient'),
        margins: {
          top: margin('top'),
          right: margin('right'),
          bottom: margin('bottom'),
          left: margin('left'),
          header: margin('header'),
          footer: margin('footer'),
          gutter: margin('gutter'),
        },
      },
      pageNumbering: { start: numberOrNull(this.#attr(pgNumType, 'start')), format: this.#attr(pgNumType, 'fmt') },
    };
  }
}

/** The section properties that make sections: the body's own and those of paragraphs. */
export function sectionElements(doc: XMLDocument, ns: string): Element[] {
  return Array.from(doc.getElementsByTagNameNS(ns, 'sectPr')).filter((sectPr) => {
    const parent = sectPr.parentElement;
    if (!parent || parent.namespaceURI !== ns) return false;
    if (parent.localName === 'body') return parent.parentElement === doc.documentElement;
    return parent.localName === 'pPr' && parent.parentElement?.namespaceURI === ns && parent.parentElement.localName === 'p';
  });
}

interface WordSourceFields {
  readonly package: WordPackage;
  readonly mainPart: string;
  readonly namespace: string;
  /** The body first, then every header, footer, notes and comments part related from the main part. */
  readonly stories: readonly WordStory[];
  /** At least one. */
  readonly sections: readonly WordSection[];
  readonly evenAndOddHeaders: boolean;
  /** Feature names of the main part, sorted, for the conversion question. */
  readonly features: readonly string[];
  readonly signed: boolean;
  /** The main part's text can be rewritten in place. */
  readonly textEditable: boolean;
}

/** What the editor showed of the body when the source was bound to it. */
export interface BodyProjection {
  readonly html: string;
  /** The page setup as canonical JSON text. */
  readonly setup: string;
  readonly shape: TextProjection;
  /** The main part's text elements hold exactly the shape's texts, so they can be rewritten in place. */
  readonly textBound: boolean;
}

/** A header or footer story of the editor tied to the part it came from. */
export interface RegionBinding {
  readonly partName: string;
  readonly shape: TextProjection;
  readonly textBound: boolean;
  /** The part is simple enough to be replaced by a freshly written one. */
  readonly rewritable: boolean;
}

// The fields are those of `WordSourceFields`, declared once there.
export interface WordSource extends WordSourceFields {}

export class WordSource {
  // Set once each, when the open flow binds the source to what the editor shows.
  projection: BodyProjection | null = null;
  regionProjection: RegionsSnapshot | null = null;
  readonly regionBindings = new Map<string, RegionBinding>();
  // Parts parsed while the document opens, so that the reading and the binding share one parse.
  readonly #parsed = new Map<string, Promise<XMLDocument>>();

  private constructor(fields: WordSourceFields, parsed: ReadonlyMap<string, XMLDocument>) {
    Object.assign(this, fields);
    for (const [name, doc] of parsed) this.#parsed.set(partKey(name), Promise.resolve(doc));
  }

  /** A part of the opened package, parsed once and shared: read it, never change it. */
  xml(name: string): Promise<XMLDocument> {
    const key = partKey(name);
    let doc = this.#parsed.get(key);
    if (!doc) {
      doc = this.package.xml(name);
      this.#parsed.set(key, doc);
      // A part that failed to parse is parsed (and fails) again when asked again.
      doc.catch(() => this.#parsed.delete(key));
    }
    return doc;
  }

  /** The part for its last reader while the document opens: the shared parse is let go. */
  lastXml(name: string): Promise<XMLDocument> {
    const doc = this.xml(name);
    this.#parsed.delete(partKey(name));
    return doc;
  }

  /** The part's parse held since the opening, let go for its last reader; never parses. */
  takeParsed(name: string): Promise<XMLDocument> | undefined {
    const key = partKey(name);
    const doc = this.#parsed.get(key);
    this.#parsed.delete(key);
    return doc;
  }

  static async open(bytes: Uint8Array): Promise<WordSource> {
    const pkg = new WordPackage(bytes);
    const mainPart = await pkg.mainPart();
    // Parsed once for the stories here and for the import's reading of the same part.
    const relsName = relationshipsPartName(mainPart);
    const rels = pkg.has(relsName) ? await pkg.xml(relsName) : null;
    const relationships = rels ? relationshipsIn(rels, mainPart) : [];
    const stories = [new WordStory(pkg, 'body', mainPart, null)];
    for (const rel of relationships) {
      if (STORY_TYPES.has(rel.type) && !rel.external && pkg.has(rel.target)) {
        stories.push(new WordStory(pkg, rel.type as StoryKind, rel.target, rel.id));
      }
    }
    const doc = await pkg.xml(mainPart);
    const namespace = doc.documentElement.namespaceURI ?? MAIN_NS;
    const reader = new SectionReader(namespace, stories);
    const sections: WordSection[] = [];
    for (const sectPr of sectionElements(doc, namespace)) {
      sections.push(reader.read(sectPr, sections.length, sections.at(-1) ?? null));
    }
    if (sections.length === 0) sections.push(reader.read(null, 0, null));

    const settings = relationships.find((rel) => rel.type === 'settings' && !rel.external);
    let evenAndOddHeaders = false;
    if (settings && pkg.has(settings.target)) {
      const first = (await pkg.xml(settings.target)).getElementsByTagNameNS('*', 'evenAndOddHeaders')[0] ?? null;
      evenAndOddHeaders = isOn(first);
    }

    const features = new Set<string>();
    let locked = false;
    for (const element of Array.from(doc.getElementsByTagName('*'))) {
      const feature = FEATURE_NAMES.get(element.localName);
      if (feature !== undefined) features.add(feature);
      if (LOCKING_ELEMENTS.has(element.localName)) locked = true;
    }
    const signed = pkg.partNames.some((name) => SIGNATURE_FOLDER.test(name));
    return new WordSource(
      {
        package: pkg,
        mainPart,
        namespace,
        stories,
        sections,
        evenAndOddHeaders,
        features: [...features].sort(),
        signed,
        textEditable: !locked && !signed,
      },
      new Map(rels ? [[mainPart, doc], [relsName, rels]] : [[mainPart, doc]]),
    );
  }
}
