// The standalone HTML file: a page that shows the document as one sheet of
// paper in any browser and prints with its page size, carrying the page setup
// and the headers and footers as meta data so that the program reads its own
// files back whole. What is read passes the sanitiser.

import type { PageGeometry } from '../../document/page_setup';
import { normalizeRegions, regionsHaveContent, type RegionsSnapshot } from '../../document/regions_snapshot';
import { escapeHtml, sanitizeHtml, trimBlankEdges } from './sanitize';
import { VERSION_LABEL } from '../../document/version';

export const PAGE_META = 'brinmorwrite:page';
export const REGIONS_META = 'brinmorwrite:regions';
const REGION_VIEW = 'data-brinmorwrite-region-view';

/** Where header and footer views sit, in CSS pixels. */
export type RegionPlacement = Pick<PageGeometry, 'top' | 'bottom' | 'left' | 'right' | 'header' | 'footer'>;

/**
 * What the file needs of the page setup: its text form, the look of the
 * document and of the paper. The page-setup model provides it; the format
 * only knows the setup as an opaque value.
 */
export interface HtmlPageLook<Setup> {
  formatSetup(setup: Setup): string;
  /** Absent text gives the default setup. */
  parseSetup(text: string | null): Setup;
  placement(setup: Setup): RegionPlacement;
  documentCss(scope: string): string;
  standalonePageCss(setup: Setup): string;
}

export interface HtmlContent<Setup> {
  body: string;
  setup: Setup;
  title: string;
  regions?: RegionsSnapshot | null;
}

export interface ReadHtml<Setup> {
  html: string;
  setup: Setup;
  title: string;
  regions: RegionsSnapshot | null;
}

/** A regions record with every story cleaned like a document body. */
export function sanitizeRegions(regions: unknown): RegionsSnapshot {
  const snapshot = normalizeRegions(regions);
  for (const story of Object.values(snapshot.stories)) {
    const body = new DOMParser().parseFromString(story.html, 'text/html').body;
    story.html = sanitizeHtml(body, { collapse: false }).innerHTML;
  }
  // Cleaning may leave a story blank.
  return normalizeRegions(snapshot);
}

function firstMeta(doc: Document, name: string): string | null {
  for (const meta of doc.querySelectorAll('meta[name]')) {
    if (meta.getAttribute('name') === name) return meta.getAttribute('content');
  }
  return null;
}

function readRegions(doc: Document): RegionsSnapshot | null {
  const content = firstMeta(doc, REGIONS_META);
  if (!content) return null;
  try {
    return sanitizeRegions(JSON.parse(content));
  } catch {
    // A damaged record costs the headers and footers, never the document.
    return null;
  }
}

export function readHtml<Setup>(text: string, look: HtmlPageLook<Setup>): ReadHtml<Setup> {
  const doc = new DOMParser().parseFromString(text, 'text/html');
  const pageMeta = firstMeta(doc, PAGE_META);
  const setup = look.parseSetup(pageMeta);
  const title = (doc.querySelector('title')?.textContent ?? '').replace(/\s+/g, ' ').trim();
  const regions = readRegions(doc);
  if (regions) {
    for (const view of Array.from(doc.body.querySelectorAll(`[${REGION_VIEW}]`))) view.remove();
  }
  // The program's own files keep their white space exactly; other HTML reads as a browser shows it.
  sanitizeHtml(doc.body, { collapse: pageMeta === null });
  trimBlankEdges(doc.body);
  return { html: doc.body.innerHTML, setup, title, regions };
}

function viewCss(p: RegionPlacement): string {
  const view = `body > [${REGION_VIEW}]`;
  const header = `body > header[${REGION_VIEW}]`;
  const footer = `body > footer[${REGION_VIEW}]`;
  return [
    'body { position:relative; }',
    `${view} { position:absolute; left:${p.left}px; right:${p.right}px; margin:0; }`,
    `${header} { top:${p.header}px; }`,
    `${footer} { bottom:${p.footer}px; }`,
    `@media print { ${view} { position:fixed; left:0; right:0; }`,
    `${header} { top:${p.header - p.top}px; }`,
    `${footer} { bottom:${p.footer - p.bottom}px; } }`,
  ]
    .map((line) => `\n${line}`)
    .join('');
}

function regionView(kind: 'header' | 'footer', html: string): string {
  return `<${kind} ${REGION_VIEW}="${kind}">${html}</${kind}>`;
}

export function writeHtml<Setup>(content: HtmlContent<Setup>, look: HtmlPageLook<Setup>): string {
  const body = content.body.replace(/\u200b/g, '');
  const regions = normalizeRegions(content.regions ?? null);
  const withRegions = regionsHaveContent(regions);
  let regionsMeta = '';
  let header = '';
  let footer = '';
  let css = '';
  if (withRegions) {
    const json = escapeHtml(JSON.stringify(regions)).replace(/"/g, '&quot;');
    regionsMeta = `<meta name="${REGIONS_META}" content="${json}">`;
    const first = regions.sections[0]!;
    header = regionView('header', regions.stories[first.headers.default]?.html ?? '');
    footer = regionView('footer', regions.stories[first.footers.default]?.html ?? '');
    css = viewCss(look.placement(content.setup));
  }
  const lines = [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<meta name="generator" content="BrinmorWrite ${VERSION_LABEL}">`,
    `<meta name="${PAGE_META}" content="${look.formatSetup(content.setup)}">`,
    regionsMeta,
    `<title>${escapeHtml(content.title)}</title>`,
    `<style>${look.documentCss('body')}${look.standalonePageCss(content.setup)}${css}</style>`,
    '</head>',
    `<body>${header}${body}${footer}</body>`,
    '</html>',
  ];
  return `${lines.join('\n')}\n`;
}
