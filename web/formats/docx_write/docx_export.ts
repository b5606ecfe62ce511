// A new Word document from what the editor holds: a small self-contained
// package with fixed styles and settings, the numbering of its lists, one
// section properties element per section, the headers and footers, and the
// pictures as media parts.
import type { PageSetup } from '../../document/page_setup';
import { pageSizeMm, resolveHeaderFooterDistances, resolveMargins } from '../../document/page_setup';
import { collectPictures } from './docx_export_pictures';
import { numberingXml, stylesXml } from './docx_export_styles';
import { DocxBodyWriter } from './docx_export_writer';
import {
  CONTENT_TYPES_NS, escapeXml, mmToTwips, PACKAGE_RELS_NS, R_NS, W_AND_R, WORD_CONTENT_TYPE, XML_DECLARATION, xmlElement,
} from './docx_export_xml';
import { normalizeRegions, REGION_VARIANTS, type RegionKind, type RegionsSnapshot, type RegionSection } from '../../document/regions_snapshot';
import { writeZip, type ZipEntry } from '../package/zip';

/** What a save writes. */
export interface DocumentContent {
  /** The HTML of the editor's flow. */
  body: string;
  setup: PageSetup;
  title: string;
  regions?: RegionsSnapshot | null;
}

const HEADER_FOOTER_RUN = { font: 'Aptos', size: 11, color: '000000' };
const CORE_PROPERTIES = 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties';
const WORD_COMPAT_URI = 'http://schemas.microsoft.com/office/word';
const EMPTY_PARAGRAPH = '<w:p/>';

interface WrittenStory {
  key: string;
  kind: RegionKind;
  body: HTMLElement;
}

function htmlBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(`<!DOCTYPE html><body>${html}</body>`, 'text/html').body;
}

/** A header or footer as Word lays it out: no section breaks, and paragraphs without spacing of their own. */
function storyBody(html: string): HTMLElement {
  const body = htmlBody(html);
  for (const hr of Array.from(body.querySelectorAll('hr'))) hr.classList.remove('section-break');
  for (const p of Array.from(body.querySelectorAll('p'))) {
    if (!p.style.marginTop) p.style.marginTop = '0pt';
    if (!p.style.marginBottom) p.style.marginBottom = '0pt';
    if (!p.style.lineHeight) p.style.lineHeight = '1.15';
  }
  return body;
}

function relationshipsXml(rels: readonly { id: string; type: string; target: string; external?: boolean }[]): string {
  const items = rels
    .map((rel) =>
      xmlElement('Relationship', {
        Id: rel.id,
        Type: rel.type.includes('/') ? rel.type : `${R_NS}/${rel.type}`,
        Target: rel.target,
        ...(rel.external ? { TargetMode: 'External' } : {}),
      }),
    )
    .join('');
  return `${XML_DECLARATION}<Relationships xmlns="${PACKAGE_RELS_NS}">${items}</Relationships>`;
}

function sectionXml(section: RegionSection, setup: PageSetup, storyIds: ReadonlyMap<string, string>): string {
  let out = '';
  for (const kind of ['header', 'footer'] as const) {
    const keys = kind === 'header' ? section.headers : section.footers;
    for (const variant of REGION_VARIANTS) {
      const id = storyIds.get(keys[variant]);
      if (id !== undefined) out += xmlElement(`w:${kind}Reference`, { 'w:type': variant, 'r:id': id });
    }
  }
  const size = pageSizeMm(setup);
  const margins = resolveMargins(setup);
  const distances = resolveHeaderFooterDistances(setup);
  out += xmlElement('w:pgSz', {
    'w:w': mmToTwips(size.width),
    'w:h': mmToTwips(size.height),
    ...(setup.orientation === 'landscape' ? { 'w:orient': 'landscape' } : {}),
  });
  out += xmlElement('w:pgMar', {
    'w:top': mmToTwips(margins.t),
    'w:right': mmToTwips(margins.r),
    'w:bottom': mmToTwips(margins.b),
    'w:left': mmToTwips(margins.l),
    'w:header': mmToTwips(distances.header),
    'w:footer': mmToTwips(distances.footer),
    'w:gutter': 0,
  });
  const start = section.pageNumbering.start;
  if (start !== null) out += xmlElement('w:pgNumType', { 'w:start': Math.max(1, Number.isFinite(start) ? Math.round(start) : 1) });
  if (section.differentFirstPage) out += '<w:titlePg/>';
  return `<w:sectPr>${out}</w:sectPr>`;
}

export async function writeDocx(content: DocumentContent): Promise<Uint8Array> {
  const body = htmlBody(content.body);
  const regions = normalizeRegions(content.regions ?? null);
  const stories: WrittenStory[] = Object.entries(regions.stories)
    .filter(([, story]) => story.html !== '')
    .map(([key, story]) => ({ key, kind: story.kind, body: storyBody(story.html) }));

  const everything = body.cloneNode(true) as HTMLElement;
  for (const story of stories) everything.append(story.body.cloneNode(true));
  const writer = new DocxBodyWriter(content.setup, await collectPictures(everything));
  const bodyXml = writer.blocks(body) || EMPTY_PARAGRAPH;

  const storyParts: ZipEntry[] = [];
  const overrides: [string, string][] = [];
  const storyIds = new Map<string, string>();
  stories.forEach((story, index) => {
    const file = `${story.kind}${index + 1}.xml`;
    const xml = writer.blocks(story.body, { format: HEADER_FOOTER_RUN }) || EMPTY_PARAGRAPH;
    const root = story.kind === 'header' ? 'w:hdr' : 'w:ftr';
    storyParts.push({ name: `word/${file}`, data: `${XML_DECLARATION}<${root} ${W_AND_R}>${xml}</${root}>` });
    const used = new Set(Array.from(xml.matchAll(/r:(?:id|embed)="([^"]+)"/g), (m) => m[1]));
    if (used.size > 0) {
      const own = writer.rels.filter((rel) => used.has(rel.id));
      storyParts.push({ name: `word/_rels/${file}.rels`, data: relationshipsXml(own) });
    }
    overrides.push([`/word/${file}`, `${WORD_CONTENT_TYPE}${story.kind}+xml`]);
    storyIds.set(story.key, writer.rel(story.kind, file));
  });

  const last = regions.sections.length - 1;
  const sectionFor = (index: number): string => sectionXml(regions.sections[Math.min(index, last)]!, content.setup, storyIds);
  const document =
    `${XML_DECLARATION}<w:document ${W_AND_R}><w:body>` +
    bodyXml.replace(/<w:sectPr data-brinmor-section="(\d+)"\/>/g, (_, index: string) => sectionFor(Number(index))) +
    `${sectionFor(writer.sectionBreaks)}</w:body></w:document>`;

  const media: ZipEntry[] = [];
  for (const picture of writer.pictures.values()) {
    const rel = writer.rels.find((r) => r.id === picture.id);
    if (rel) media.push({ name: `word/${rel.target}`, data: picture.bytes, store: true });
  }

  const contentTypes =
    `${XML_DECLARATION}<Types xmlns="${CONTENT_TYPES_NS}">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Default Extension="png" ContentType="image/png"/><Default Extension="jpeg" ContentType="image/jpeg"/>' +
    '<Default Extension="gif" ContentType="image/gif"/>' +
    [
      ['/word/document.xml', `${WORD_CONTENT_TYPE}document.main+xml`],
      ['/word/styles.xml', `${WORD_CONTENT_TYPE}styles+xml`],
      ['/word/numbering.xml', `${WORD_CONTENT_TYPE}numbering+xml`],
      ['/word/settings.xml', `${WORD_CONTENT_TYPE}settings+xml`],
      ['/docProps/core.xml', 'application/vnd.openxmlformats-package.core-properties+xml'],
      ...overrides,
    ]
      .map(([name, type]) => xmlElement('Override', { PartName: name!, ContentType: type! }))
      .join('') +
    '</Types>';
  const core =
    `${XML_DECLARATION}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ` +
    `xmlns:dc="http://purl.org/dc/elements/1.1/">${content.title ? `<dc:title>${escapeXml(content.title)}</dc:title>` : '<dc:title/>'}</cp:coreProperties>`;
  const settings =
    `${XML_DECLARATION}<w:settings ${W_AND_R}><w:defaultTabStop w:val="720"/>` +
    (regions.evenAndOddHeaders ? '<w:evenAndOddHeaders/>' : '') +
    `<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="${WORD_COMPAT_URI}" w:val="15"/></w:compat></w:settings>`;

  return writeZip([
    { name: '[Content_Types].xml', data: contentTypes },
    {
      name: '_rels/.rels',
      data: relationshipsXml([
        { id: 'rId1', type: 'officeDocument', target: 'word/document.xml' },
        { id: 'rId2', type: CORE_PROPERTIES, target: 'docProps/core.xml' },
      ]),
    },
    { name: 'docProps/core.xml', data: core },
    { name: 'word/document.xml', data: document },
    {
      name: 'word/_rels/document.xml.rels',
      data: relationshipsXml([
        { id: 'rId1', type: 'styles', target: 'styles.xml' },
        { id: 'rId2', type: 'numbering', target: 'numbering.xml' },
        { id: 'rId3', type: 'settings', target: 'settings.xml' },
        ...writer.rels,
      ]),
    },
    { name: 'word/styles.xml', data: stylesXml() },
    { name: 'word/numbering.xml', data: numberingXml(writer.lists) },
    { name: 'word/settings.xml', data: settings },
    ...storyParts,
    ...media,
  ]);
}
