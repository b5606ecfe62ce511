// Saving a Word document into the package it was opened from: which plan an
// edit gets, and what each plan changes in the package, part by part.
import { readFileSync } from 'node:fs';
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { docxBytes, para, rel, wordPart, W_NS, REL } from './docx_bytes';
import type { Edit } from './word_preservation_harness';

type Harness = typeof import('./word_preservation_harness');

async function harness(page: Page): Promise<JSHandle<Harness>> {
  await page.goto('/');
  return pageModule<Harness>(page, 'tests/page/word_preservation_harness.ts');
}

const CONTENT_TYPES =
  '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="xml" ContentType="application/xml"/>' +
  '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>';
const SECTION = '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>';
// One run per paragraph, as python-docx writes a document.
const TEXT = para('Hello world') + para('Second line', '', '<w:b/>');

const plain = docxBytes({ body: TEXT + SECTION, parts: { '[Content_Types].xml': CONTENT_TYPES } });
const locked = docxBytes({
  body: para('Hello world').replace('<w:r>', '<w:bookmarkStart w:id="0" w:name="b"/><w:r>') + SECTION,
  parts: { '[Content_Types].xml': CONTENT_TYPES },
});
const signed = docxBytes({
  body: TEXT + SECTION,
  parts: { '[Content_Types].xml': CONTENT_TYPES, '_xmlsignatures/sig1.xml': '<Signature/>' },
});
const withHeader = docxBytes({
  body: TEXT + SECTION.replace('<w:sectPr>', '<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/>'),
  rels: rel('rIdH', 'header', 'header1.xml'),
  parts: { '[Content_Types].xml': CONTENT_TYPES, 'word/header1.xml': wordPart('hdr', para('Head text')) },
});
const DRAWING =
  '<w:p><w:r><w:drawing><wp:inline><wp:extent cx="952500" cy="476250"/><a:graphic><a:graphicData><pic:pic><pic:blipFill>' +
  '<a:blip r:embed="rIdPic"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>';
const withPicture = docxBytes({
  body: TEXT + DRAWING + SECTION,
  rels: rel('rIdPic', 'image', 'media/picture.png'),
  parts: { '[Content_Types].xml': CONTENT_TYPES, 'word/media/picture.png': new Uint8Array(2048).fill(0x41) },
});
const STRICT = 'http://purl.oclc.org/ooxml/wordprocessingml/main';
const STRICT_REL = 'http://purl.oclc.org/ooxml/officeDocument/relationships';
const strict = docxBytes({
  body: TEXT + SECTION,
  parts: {
    '[Content_Types].xml': CONTENT_TYPES,
    'word/document.xml': wordPart('document', `<w:body>${TEXT}${SECTION}</w:body>`).replaceAll(W_NS, STRICT).replaceAll(REL, STRICT_REL),
  },
});
const fixture = (name: string) => new Uint8Array(readFileSync(new URL(`./fixtures/docx/${name}`, import.meta.url)));
const FIXTURES: Record<string, Uint8Array> = {
  plain,
  locked,
  signed,
  'with header': withHeader,
  'with picture': withPicture,
  strict,
  pandoc: fixture('pandoc.docx'),
  libreoffice: fixture('libreoffice.docx'),
};

const WORD: Edit = { kind: 'word', to: 'Changed' };
const NEW_HEADER: Edit = { kind: 'header', html: '<p>New head</p>' };

// [fixture, edit, plan]
const planCases: [string, Edit, string][] = [
  ['plain', { kind: 'none' }, 'original'],
  ['plain', WORD, 'text'],
  ['plain', { kind: 'enter' }, 'conversion'],
  ['plain', { kind: 'tab' }, 'conversion'],
  ['plain', { kind: 'page size' }, 'conversion'],
  ['plain', NEW_HEADER, 'regions'],
  ['plain', { kind: 'header', html: '<table><tbody><tr><td>x</td></tr></tbody></table>' }, 'conversion'],
  ['locked', { kind: 'none' }, 'original'],
  ['locked', WORD, 'conversion'],
  ['signed', { kind: 'none' }, 'original'],
  ['signed', WORD, 'conversion'],
  ['signed', NEW_HEADER, 'conversion'],
  ['strict', WORD, 'text'],
  ['strict', NEW_HEADER, 'regions'],
  ['with header', { kind: 'header', html: '<p>Head words</p>' }, 'regions'],
  ['with header', { kind: 'header', html: '<p>Head</p><p>two</p>' }, 'regions'],
  ['with header', { kind: 'header', html: '<p>Head</p><ul><li>list</li></ul>' }, 'conversion'],
  ['with picture', { kind: 'none' }, 'original'],
  ['with picture', WORD, 'text'],
  ['with picture', { kind: 'picture', src: 'data:image/png;base64,QUJD' }, 'conversion'],
  ['pandoc', { kind: 'none' }, 'original'],
  ['pandoc', WORD, 'conversion'],
  ['libreoffice', { kind: 'none' }, 'original'],
  ['libreoffice', { kind: 'enter' }, 'conversion'],
];

test('each edit of each kind of document gets the plan that keeps as much of its package as it can', async ({ page }) => {
  const h = await harness(page);
  const plans: string[] = [];
  for (const [name, edit] of planCases) {
    plans.push(await h.evaluate((m, [bytes, edit]) => m.planEdit(bytes, edit), [Array.from(FIXTURES[name]!), edit] as const));
  }
  expect(planCases.map(([name, edit], i) => `${name}, ${JSON.stringify(edit)}: ${plans[i]}`)).toEqual(
    planCases.map(([name, edit, plan]) => `${name}, ${JSON.stringify(edit)}: ${plan}`),
  );
});

for (const viaDraft of [false, true]) {
  test(`a one-word change rewrites only the main part's text elements${viaDraft ? ', also for a source restored from a draft' : ''}`, async ({ page }) => {
    const h = await harness(page);
    const saved = await h.evaluate((m, [bytes, viaDraft]) => m.saveEdit(bytes, { kind: 'word', to: 'Changed' }, ['word/document.xml'], viaDraft), [
      Array.from(plain),
      viaDraft,
    ] as const);
    expect(saved).toMatchObject({ plan: 'text', changed: ['word/document.xml'], added: [], removed: [], sameShape: { 'word/document.xml': true } });
    expect(saved.shown['word/document.xml']).toMatch(/<w:t xml:space="preserve">Changed world<\/w:t>/);
    expect(saved.body).toBe('<p>Changed world</p><p><b>Second line</b></p>');
  });
}

test('an unchanged save writes the opened bytes exactly, whatever made the file', async ({ page }) => {
  const h = await harness(page);
  for (const name of Object.keys(FIXTURES)) {
    const saved = await h.evaluate((m, bytes) => m.saveEdit(bytes, { kind: 'none' }), Array.from(FIXTURES[name]!));
    expect({ name, plan: saved.plan, identical: saved.identical }).toEqual({ name, plan: 'original', identical: true });
  }
});

test('binding an opened document parses the shown body for its shape only when a save plan first reads it, and only once', async ({ page }) => {
  const h = await harness(page);
  // [fixture, edit, plan, parses after both plans]: a locked body's wording is never compared, so its shape is never needed.
  const cases: [string, Edit, string, number][] = [
    ['plain', WORD, 'text', 1],
    ['plain', { kind: 'enter' }, 'conversion', 1],
    ['plain', { kind: 'none' }, 'original', 0],
    ['locked', WORD, 'conversion', 0],
  ];
  for (const [name, edit, plan, parses] of cases) {
    const counted = await h.evaluate((m, [bytes, edit]) => m.shapeParses(bytes, edit), [Array.from(FIXTURES[name]!), edit] as const);
    expect({ name, edit, ...counted }).toEqual({ name, edit, atBind: 0, afterPlans: parses, plans: [plan, plan] });
  }
});

test('a header typed into a document without one adds a part, its relationship, content type and reference, and nothing else', async ({ page }) => {
  const h = await harness(page);
  for (const [name, bytes, ns] of [['plain', plain, W_NS], ['strict', strict, STRICT]] as const) {
    const saved = await h.evaluate(
      (m, bytes) => m.saveEdit(bytes, { kind: 'header', html: '<p>New head</p>' }, ['word/document.xml', 'word/_rels/document.xml.rels', '[Content_Types].xml', 'word/brinmorwrite-header1.xml']),
      Array.from(bytes),
    );
    expect(saved, name).toMatchObject({
      plan: 'regions',
      added: ['word/brinmorwrite-header1.xml'],
      removed: [],
    });
    expect(saved.headers).toEqual([expect.stringContaining('>New head</p>')]);
    expect(saved.changed.sort()).toEqual(['[Content_Types].xml', 'word/_rels/document.xml.rels', 'word/document.xml']);
    expect(saved.shown['word/_rels/document.xml.rels']).toMatch(/Id="brinmorRegion1" Type="[^"]+\/header" Target="brinmorwrite-header1.xml"/);
    expect(saved.shown['[Content_Types].xml']).toContain(
      '<Override PartName="/word/brinmorwrite-header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>',
    );
    expect(saved.shown['word/document.xml']).toMatch(/<w:sectPr><w:headerReference w:type="default" r:id="brinmorRegion1"\/><w:pgSz/);
    expect(saved.shown['word/brinmorwrite-header1.xml']).toContain(`xmlns:w="${ns}"`);
    // The body's text is untouched.
    expect(saved.body).toBe('<p>Hello world</p><p><b>Second line</b></p>');
  }
});

test('editing the wording of a simple header patches that part alone; a new paragraph there rewrites it in place', async ({ page }) => {
  const h = await harness(page);
  for (const [html, sameShape] of [['<p>Head words</p>', true], ['<p>Head</p><p>two</p>', false]] as const) {
    const saved = await h.evaluate((m, [bytes, html]) => m.saveEdit(bytes, { kind: 'header', html }, ['word/header1.xml']), [
      Array.from(withHeader),
      html,
    ] as const);
    expect(saved, html).toMatchObject({ plan: 'regions', changed: ['word/header1.xml'], added: [], removed: [], sameShape: { 'word/header1.xml': sameShape } });
    expect(saved.headers[0]).toContain(html === '<p>Head words</p>' ? 'Head words' : 'two');
  }
});
