// The opened Word source: which stories and sections a package has, what it
// contains that a conversion would lose, and whether its text can be rewritten.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { docxBytes, para, rel, relationships, wordPart, type DocxParts } from './docx_bytes';

type SourceModule = typeof import('../../web/formats/docx_read/word_source');

interface Summary {
  mainPart: string;
  namespace: string;
  stories: [string, string, string | null][];
  sections: unknown[];
  evenAndOddHeaders: boolean;
  features: string[];
  signed: boolean;
  textEditable: boolean;
}

async function openAll(page: Page, documents: Uint8Array[]): Promise<(Summary | { error: string })[]> {
  await page.goto('/');
  const m = await pageModule<SourceModule>(page, 'web/formats/docx_read/word_source.ts');
  return m.evaluate(
    (mod, list) =>
      Promise.all(
        list.map(async (bytes) => {
          try {
            const source = await mod.WordSource.open(new Uint8Array(bytes));
            const refs = (map: Record<string, { partName: string | null; missing?: true } | null>) =>
              Object.fromEntries(Object.entries(map).map(([k, v]) => [k, v === null ? null : v.missing ? 'missing' : v.partName]));
            return {
              mainPart: source.mainPart,
              namespace: source.namespace,
              stories: source.stories.map((s): [string, string, string | null] => [s.kind, s.partName, s.relationshipId]),
              sections: source.sections.map((s) => ({
                index: s.index,
                headers: refs(s.headers),
                footers: refs(s.footers),
                explicit: s.explicitReferences.length,
                differentFirstPage: s.differentFirstPage,
                breakType: s.breakType,
                page: s.page,
                pageNumbering: s.pageNumbering,
              })),
              evenAndOddHeaders: source.evenAndOddHeaders,
              features: [...source.features],
              signed: source.signed,
              textEditable: source.textEditable,
            };
          } catch (error) {
            return { error: (error as Error).message };
          }
        }),
      ),
    documents.map((d) => Array.from(d)),
  );
}

const STRICT = 'http://purl.oclc.org/ooxml/wordprocessingml/main';
const STRICT_REL = 'http://purl.oclc.org/ooxml/officeDocument/relationships';
const NO_MARGINS = { top: null, right: null, bottom: null, left: null, header: null, footer: null, gutter: null };
const NO_PAGE = { width: null, height: null, orientation: null, margins: NO_MARGINS };

const STORY_RELS =
  rel('rIdH1', 'header', 'header1.xml') +
  rel('rIdF1', 'footer', 'footer1.xml') +
  rel('rIdN', 'footnotes', 'footnotes.xml') +
  rel('rIdX', 'header', 'https://example.com/h.xml', true) +
  rel('rIdGone', 'footer', 'footer9.xml') +
  rel('rIdSet', 'settings', 'settings.xml');
const STORY_PARTS = {
  'word/header1.xml': wordPart('hdr', para('H')),
  'word/footer1.xml': wordPart('ftr', para('F')),
  'word/footnotes.xml': wordPart('footnotes', ''),
  'word/settings.xml': wordPart('settings', '<w:evenAndOddHeaders/>'),
};
const TWO_SECTIONS: DocxParts = {
  body:
    para('one', '<w:sectPr><w:headerReference w:type="default" r:id="rIdH1"/><w:titlePg/><w:type w:val="nextPage"/>' +
      '<w:pgSz w:w="11906" w:h="16838" w:orient="portrait"/><w:pgMar w:top="1440" w:left="1000"/><w:pgNumType w:start="3" w:fmt="lowerRoman"/></w:sectPr>') +
    '<w:p><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>' +
    '<w:sectPr><w:footerReference w:type="even" r:id="rIdF1"/><w:footerReference w:type="default" r:id="rIdGone"/>' +
    '<w:headerReference w:type="odd" r:id="rIdH1"/><w:titlePg w:val="0"/></w:sectPr>',
  rels: STORY_RELS,
  parts: STORY_PARTS,
};

// [case, package, what opening it gives, as far as the case says]
const SOURCES: [string, Uint8Array, Partial<Summary> | { error: string }][] = [
  [
    'stories in relationship order, sections inheriting references, features sorted',
    docxBytes(TWO_SECTIONS),
    {
      mainPart: 'word/document.xml',
      stories: [
        ['body', 'word/document.xml', null],
        ['header', 'word/header1.xml', 'rIdH1'],
        ['footer', 'word/footer1.xml', 'rIdF1'],
        ['footnotes', 'word/footnotes.xml', 'rIdN'],
      ],
      sections: [
        {
          index: 0,
          headers: { default: 'word/header1.xml', first: null, even: null },
          footers: { default: null, first: null, even: null },
          explicit: 1,
          differentFirstPage: true,
          breakType: 'nextPage',
          page: { width: 11906, height: 16838, orientation: 'portrait', margins: { ...NO_MARGINS, top: 1440, left: 1000 } },
          pageNumbering: { start: 3, format: 'lowerRoman' },
        },
        {
          index: 1,
          headers: { default: 'word/header1.xml', first: null, even: null },
          footers: { default: 'missing', first: null, even: 'word/footer1.xml' },
          explicit: 2,
          differentFirstPage: false,
          breakType: null,
          page: NO_PAGE,
          pageNumbering: { start: null, format: null },
        },
      ],
      evenAndOddHeaders: true,
      features: ['fields', 'footers', 'headers', 'sections'],
      signed: false,
      textEditable: false,
    },
  ],
  [
    'a plain document has one empty section and editable text',
    docxBytes({ body: para('a') + para('b') }),
    {
      sections: [
        {
          index: 0,
          headers: { default: null, first: null, even: null },
          footers: { default: null, first: null, even: null },
          explicit: 0,
          differentFirstPage: false,
          breakType: null,
          page: NO_PAGE,
          pageNumbering: { start: null, format: null },
        },
      ],
      evenAndOddHeaders: false,
      features: [],
      signed: false,
      textEditable: true,
    },
  ],
  ['a bookmark locks the text', docxBytes({ body: '<w:p><w:bookmarkStart w:id="0" w:name="a"/><w:r><w:t>a</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>' }), { features: [], textEditable: false }],
  [
    'tracked changes, text boxes, content controls and alternate content are features',
    docxBytes({
      body:
        '<w:p><w:ins><w:r><w:t>a</w:t></w:r></w:ins><w:del/><w:r><mc:AlternateContent xmlns:mc="urn:mc"><w:txbxContent/></mc:AlternateContent></w:r></w:p>' +
        '<w:sdt><w:sdtContent/></w:sdt>',
    }),
    { features: ['alternate content', 'content controls', 'text boxes', 'tracked changes'], textEditable: false },
  ],
  [
    'a signature part marks the package signed and its text locked',
    docxBytes({ body: para('a'), parts: { '_XMLSignatures/sig1.xml': '<s/>' } }),
    { signed: true, textEditable: false },
  ],
  ['a part merely named like signatures is no signature', docxBytes({ body: para('a'), parts: { 'word/my_xmlsignatures.xml': '<s/>' } }), { signed: false, textEditable: true }],
  [
    'a strict document reads its references in the strict namespaces',
    docxBytes({
      body: para('a'),
      rels: rel('rIdH1', 'header', 'header1.xml'),
      parts: {
        'word/document.xml':
          `<w:document xmlns:w="${STRICT}" xmlns:r="${STRICT_REL}"><w:body><w:p/>` +
          '<w:sectPr><w:headerReference w:type="first" r:id="rIdH1"/></w:sectPr></w:body></w:document>',
        'word/header1.xml': `<w:hdr xmlns:w="${STRICT}"/>`,
      },
    }),
    { namespace: STRICT, features: ['headers', 'sections'] },
  ],
  [
    'section properties outside the body and paragraphs make no section',
    docxBytes({ body: '<w:tbl><w:sectPr/></w:tbl><w:p><w:r><w:sectPr/></w:r></w:p>' }),
    { features: ['sections'] },
  ],
  ['settings that are not well-formed', docxBytes({ body: para('a'), rels: rel('rIdSet', 'settings', 'settings.xml'), parts: { 'word/settings.xml': '<' } }), { error: 'The Word document contains damaged XML' }],
  ['no main part', docxBytes({ body: para('a'), packageRels: relationships(rel('rId1', 'officeDocument', 'word/none.xml')) }), { error: 'This is not a Word document' }],
];

test('opening a Word source finds its stories, sections, features, signature and editable text', async ({ page }) => {
  const outcomes = await openAll(page, SOURCES.map(([, bytes]) => bytes));
  SOURCES.forEach(([name, , expected], i) => {
    const outcome = outcomes[i] as Record<string, unknown>;
    if ('error' in expected) expect.soft(outcome, name).toEqual(expected);
    else for (const [key, value] of Object.entries(expected)) expect.soft(outcome[key], `${name}: ${key}`).toEqual(value);
  });
  // The section made from a table's or a run's sectPr would show as a second or third section.
  expect((outcomes[7] as Summary).sections).toHaveLength(1);
});
