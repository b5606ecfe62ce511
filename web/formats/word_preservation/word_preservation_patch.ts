// Changing a kept Word package as little as an edit needs: new wording in the
// text elements of one part, or one header or footer part written afresh,
// with the relationship, content type and references a new part needs.
import type { PageSetup } from '../../document/page_setup';
import { writeDocx } from '../docx_write/docx_export';
import { CONTENT_TYPES_NS, PACKAGE_RELS_NS, W_NS, R_NS, WORD_CONTENT_TYPE, XML_DECLARATION } from '../docx_write/docx_export_xml';
import { parsePartXml } from '../package/package_xml';
import { REGION_VARIANTS, type RegionKind, type RegionsSnapshot, type RegionStory } from '../../document/regions_snapshot';
import { relationshipsPartName, type WordPackage } from '../package/word_package';
import { textProjection } from '../docx_read/text_projection';
import { REL_NS, sectionElements, STRICT_MAIN_NS, STRICT_REL_NS, WordSource } from '../docx_read/word_source';

const XML_NAMESPACE = 'http://www.w3.org/XML/1998/namespace';
const EMPTY_STORY = '<p><br></p>';

function serialize(doc: XMLDocument): string {
  return XML_DECLARATION + new XMLSerializer().serializeToString(doc.documentElement);
}

function folderOf(part: string): string {
  return part.slice(0, part.lastIndexOf('/') + 1);
}

/** The package with the n-th text element of `part` holding the n-th text of `html`. */
export async function patchText(pkg: WordPackage, part: string, html: string, namespace: string): Promise<WordPackage> {
  const doc = await pkg.xml(part);
  const texts = textProjection(html).text;
  Array.from(doc.getElementsByTagNameNS(namespace, 't')).forEach((t, i) => {
    t.textContent = texts[i] ?? '';
    t.setAttributeNS(XML_NAMESPACE, 'xml:space', 'preserve');
  });
  return pkg.withPart(part, serialize(doc));
}

/** A header or footer part as the program writes it, with its relationships when it has any. */
async function freshRegionPart(
  kind: RegionKind,
  html: string,
  setup: PageSetup,
  namespace: string,
): Promise<{ xml: string; rels: string | null }> {
  const bytes = await writeDocx({
    body: EMPTY_STORY,
    setup,
    title: '',
    regions: {
      version: 1,
      evenAndOddHeaders: false,
      stories: { region: { kind, html: html || EMPTY_STORY, partName: null } },
      sections: [{ [kind === 'header' ? 'headers' : 'footers']: { default: 'region' } }],
    } as unknown as RegionsSnapshot,
  });
  const fresh = await WordSource.open(bytes);
  const story = fresh.stories.find((s) => s.kind === kind);
  const root = kind === 'header' ? 'hdr' : 'ftr';
  let xml = story ? await fresh.package.text(story.partName) : `${XML_DECLARATION}<w:${root} xmlns:w="${namespace}"><w:p/></w:${root}>`;
  const relsName = story ? relationshipsPartName(story.partName) : '';
  let rels = story && fresh.package.has(relsName) ? await fresh.package.text(relsName) : null;
  if (namespace === STRICT_MAIN_NS) {
    xml = xml.replaceAll(W_NS, STRICT_MAIN_NS).replaceAll(R_NS, STRICT_REL_NS);
    rels = rels?.replaceAll(R_NS, STRICT_REL_NS) ?? null;
  }
  return { xml, rels };
}

async function xmlOrEmpty(pkg: WordPackage, name: string, empty: string): Promise<XMLDocument> {
  return parsePartXml(pkg.has(name) ? await pkg.text(name) : empty);
}

function isReference(element: Element, namespace: string): boolean {
  return element.namespaceURI === namespace && (element.localName === 'headerReference' || element.localName === 'footerReference');
}

/** Puts a header reference before footer references and other properties, a footer reference after all references. */
function insertReference(sectPr: Element, reference: Element, kind: RegionKind, namespace: string): void {
  const before = Array.from(sectPr.children).find((child) =>
    kind === 'header' ? !isReference(child, namespace) || child.localName === 'footerReference' : !isReference(child, namespace),
  );
  sectPr.insertBefore(reference, before ?? null);
}

/** The package with the story of `key` written as its own part, related and referenced when it is new. */
export async function replaceRegion(
  source: WordSource,
  pkg: WordPackage,
  key: string,
  story: RegionStory,
  regions: RegionsSnapshot,
  setup: PageSetup,
): Promise<WordPackage> {
  const ns = source.namespace;
  const relNs = ns === STRICT_MAIN_NS ? STRICT_REL_NS : REL_NS;
  const fresh = await freshRegionPart(story.kind, story.html, setup, ns);
  const folder = folderOf(source.mainPart);
  const bound = source.regionBindings.get(key)?.partName;
  let part = bound;
  for (let n = 1; part === undefined; n += 1) {
    const candidate = `${folder}brinmorwrite-${story.kind}${n}.xml`;
    if (!pkg.has(candidate)) part = candidate;
  }
  let next = pkg.withPart(part, fresh.xml);
  if (fresh.rels !== null) next = next.withPart(relationshipsPartName(part), fresh.rels);
  if (bound !== undefined) return next;

  const mainRelsName = relationshipsPartName(source.mainPart);
  const rels = await xmlOrEmpty(next, mainRelsName, `<Relationships xmlns="${PACKAGE_RELS_NS}"/>`);
  const ids = new Set(Array.from(rels.documentElement.children, (rel) => rel.getAttribute('Id')));
  let m = 1;
  while (ids.has(`brinmorRegion${m}`)) m += 1;
  const id = `brinmorRegion${m}`;
  const relationship = rels.createElementNS(rels.documentElement.namespaceURI, 'Relationship');
  relationship.setAttribute('Id', id);
  relationship.setAttribute('Type', `${relNs}/${story.kind}`);
  relationship.setAttribute('Target', part.slice(folder.length));
  rels.documentElement.append(relationship);
  next = next.withPart(mainRelsName, serialize(rels));

  const types = await xmlOrEmpty(next, '[Content_Types].xml', `<Types xmlns="${CONTENT_TYPES_NS}"/>`);
  const override = types.createElementNS(types.documentElement.namespaceURI ?? CONTENT_TYPES_NS, 'Override');
  override.setAttribute('PartName', `/${part}`);
  override.setAttribute('ContentType', `${WORD_CONTENT_TYPE}${story.kind}+xml`);
  types.documentElement.append(override);
  next = next.withPart('[Content_Types].xml', serialize(types));

  const main = await next.xml(source.mainPart);
  let sectPrs = sectionElements(main, ns);
  if (sectPrs.length === 0) {
    const body = Array.from(main.documentElement.children).find((child) => child.namespaceURI === ns && child.localName === 'body');
    const sectPr = main.createElementNS(ns, 'w:sectPr');
    body?.append(sectPr);
    sectPrs = body ? [sectPr] : [];
  }
  regions.sections.forEach((section, index) => {
    const sectPr = sectPrs[index];
    if (!sectPr) return;
    const keys = story.kind === 'header' ? section.headers : section.footers;
    for (const variant of REGION_VARIANTS) {
      if (keys[variant] !== key) continue;
      const reference = main.createElementNS(ns, `w:${story.kind}Reference`);
      reference.setAttributeNS(ns, 'w:type', variant);
      reference.setAttributeNS(relNs, 'r:id', id);
      insertReference(sectPr, reference, story.kind, ns);
    }
  });
  return next.withPart(source.mainPart, serialize(main));
}
