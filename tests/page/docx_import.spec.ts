// Opening Word documents: what the editor shows of documents written by pandoc,
// LibreOffice and by hand, and the sentences that refuse damaged or hostile ones.
import type { Page } from '@playwright/test';
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect, pageModule, repoRoot } from './fixtures';
import { docxBytes, para, rel, relationships, wordPart, type DocxParts } from './docx_bytes';

type ImportModule = typeof import('../../web/formats/docx_read/docx_import');
type SetupModule = typeof import('../../web/document/page_setup');

interface Imported {
  html: string;
  setup: Record<string, unknown>;
  regions: { evenAndOddHeaders: boolean; stories: Record<string, { kind: string; html: string; partName: string }>; sections: unknown[] };
}
type Outcome = Imported | { error: string };

/**
 * Imports each document in the page; a failure answers its sentence. With `bare`, the HTML
 * loses its style attributes and picture data, leaving the structure and text to compare.
 */
async function importAll(page: Page, documents: Uint8Array[], bare = false): Promise<Outcome[]> {
  await page.goto('/');
  const docx = await pageModule<ImportModule>(page, 'web/formats/docx_read/docx_import.ts');
  const setupModel = await pageModule<SetupModule>(page, 'web/document/page_setup.ts');
  return docx.evaluate(
    (m, [model, list, bareHtml]) =>
      Promise.all(
        list.map(async (bytes): Promise<Outcome> => {
          try {
            const result = await m.readDocx(Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)), model);
            if (bareHtml) {
              for (const element of Array.from(result.body.querySelectorAll('[style]'))) element.removeAttribute('style');
              for (const img of Array.from(result.body.querySelectorAll('img'))) img.src = img.src.slice(0, img.src.indexOf(';'));
            }
            return { html: result.body.innerHTML, setup: { ...result.setup }, regions: result.regions };
          } catch (error) {
            return { error: (error as Error).message };
          }
        }),
      ),
    [setupModel, documents.map((d) => Buffer.from(d).toString('base64')), bare] as const,
  );
}

function html(outcome: Outcome | undefined): string {
  if (!outcome || 'error' in outcome) throw new Error(`import failed: ${outcome && 'error' in outcome ? outcome.error : 'no result'}`);
  return outcome.html;
}

/** Imports one hand-written document per case and compares its body HTML. */
async function expectHtml(page: Page, cases: readonly (readonly [string, string, string])[], parts: Omit<DocxParts, 'body'> = {}): Promise<void> {
  const outcomes = await importAll(page, cases.map(([, body]) => docxBytes({ ...parts, body })));
  cases.forEach(([name, , expected], i) => expect.soft(html(outcomes[i]), name).toBe(expected));
}

const fixture = (name: string) => new Uint8Array(readFileSync(join(repoRoot, 'tests/page/fixtures/docx', name)));

test('a file is Word by its name ending in .docx in any letter case, and the open flow decides by that rule', async ({ page }) => {
  // [name, is Word]
  const names: [string | null | undefined, boolean][] = [
    ['report.docx', true],
    ['REPORT.DOCX', true],
    ['Report.DocX', true],
    ['.docx', true],
    ['report.docx.txt', false],
    ['report.doc', false],
    ['report.docm', false],
    ['docx', false],
    ['report.docx ', false],
    ['', false],
    [null, false],
    [undefined, false],
  ];
  await page.goto('/');
  const docx = await pageModule<ImportModule>(page, 'web/formats/docx_read/docx_import.ts');
  const kinds = await pageModule<typeof import('../../web/shell/document/file_kinds')>(page, 'web/shell/document/file_kinds.ts');
  const list = names.map(([name]) => name);
  const isWord = await docx.evaluate((m, list) => list.map((name) => m.isDocx(name)), list);
  const formats = await kinds.evaluate((m, list) => list.map((name) => m.formatFromName(name)), list);
  names.forEach(([name, expected], i) => {
    expect.soft(isWord[i], `isDocx(${JSON.stringify(name)})`).toBe(expected);
    expect.soft(formats[i] === 'docx', `formatFromName(${JSON.stringify(name)})`).toBe(expected);
  });
});

const TWIPS_PER_MM = 1440 / 25.4;
const mm = (twips: number) => twips / TWIPS_PER_MM;
const sect = (inner: string) => `<w:sectPr>${inner}</w:sectPr>`;
const A4 = '<w:pgSz w:w="11906" w:h="16838"/>';
const margins = (t: number, b: number, l: number, r: number, extra = '') =>
  `<w:pgMar w:top="${t}" w:bottom="${b}" w:left="${l}" w:right="${r}"${extra}/>`;

// [case, final section properties, the page setup the editor gets]
const PAGE_SETUPS: [string, string, Record<string, unknown>][] = [
  ['no section properties at all', '', { size: 'a4', orientation: 'portrait', margins: 'normal' }],
  ['US letter', sect('<w:pgSz w:w="12240" w:h="15840"/>'), { size: 'letter', orientation: 'portrait', margins: 'normal' }],
  ['letter turned sideways without an orient attribute', sect('<w:pgSz w:w="15840" w:h="12240"/>'), { size: 'letter', orientation: 'landscape', margins: 'normal' }],
  ['orient landscape on a portrait-shaped page', sect('<w:pgSz w:w="11906" w:h="16838" w:orient="landscape"/>'), { size: 'a4', orientation: 'landscape', margins: 'normal' }],
  ['A5', sect('<w:pgSz w:w="8391" w:h="11906"/>'), { size: 'a5', orientation: 'portrait', margins: 'normal' }],
  ['legal', sect('<w:pgSz w:w="12240" w:h="20160"/>'), { size: 'legal', orientation: 'portrait', margins: 'normal' }],
  ['an odd size goes to the nearest paper', sect('<w:pgSz w:w="12000" w:h="16500"/>'), { size: 'a4', orientation: 'portrait', margins: 'normal' }],
  ['1440 on every side', sect(A4 + margins(1440, 1440, 1440, 1440)), { size: 'a4', orientation: 'portrait', margins: 'normal' }],
  ['moderate margins', sect(A4 + margins(1440, 1440, 1080, 1080)), { size: 'a4', orientation: 'portrait', margins: 'moderate' }],
  ['narrow margins', sect(A4 + margins(720, 720, 720, 720)), { size: 'a4', orientation: 'portrait', margins: 'narrow' }],
  ['negative margins count by their size', sect(A4 + margins(-1440, 1440, 1440, 1440)), { size: 'a4', orientation: 'portrait', margins: 'normal' }],
  [
    'margins off every preset are custom, in millimetres',
    sect(A4 + margins(1440, 1440, 1000, 1000)),
    { size: 'a4', orientation: 'portrait', margins: 'custom', customMargins: { t: mm(1440), b: mm(1440), l: mm(1000), r: mm(1000) } },
  ],
  ['header and footer at the usual distance say nothing', sect(A4 + margins(1440, 1440, 1440, 1440, ' w:header="720" w:footer="720"')), { size: 'a4', orientation: 'portrait', margins: 'normal' }],
  [
    'header and footer distances of their own',
    sect(A4 + margins(1440, 1440, 1440, 1440, ' w:header="1134" w:footer="500"')),
    { size: 'a4', orientation: 'portrait', margins: 'normal', headerDistance: mm(1134), footerDistance: mm(500) },
  ],
];

test('the page setup comes from the final section, matched to paper sizes and margin presets', async ({ page }) => {
  const documents = PAGE_SETUPS.map(([, sectPr]) =>
    docxBytes({ body: para('x', '<w:sectPr><w:pgSz w:w="20160" w:h="12240"/></w:sectPr>') + sectPr }),
  );
  const outcomes = await importAll(page, documents);
  PAGE_SETUPS.forEach(([name, , expected], i) => {
    const outcome = outcomes[i];
    if (!outcome || 'error' in outcome) throw new Error(`${name}: ${JSON.stringify(outcome)}`);
    expect.soft(Object.keys(outcome.setup), name).toEqual(Object.keys(expected));
    for (const [key, value] of Object.entries(expected)) {
      if (typeof value === 'number') expect.soft(outcome.setup[key], `${name}: ${key}`).toBeCloseTo(value, 6);
      else if (key === 'customMargins') {
        for (const [side, length] of Object.entries(value as Record<string, number>)) {
          expect.soft((outcome.setup[key] as Record<string, number>)[side], `${name}: ${side}`).toBeCloseTo(length, 6);
        }
      } else expect.soft(outcome.setup[key], `${name}: ${key}`).toBe(value);
    }
  });
});

const style = (id: string, name: string, inner = '', type = 'paragraph', attributes = '') =>
  `<w:style w:type="${type}" w:styleId="${id}"${attributes}><w:name w:val="${name}"/>${inner}</w:style>`;
const STYLES =
  '<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault>' +
  '<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>' +
  style('Normal', 'Normal', '', 'paragraph', ' w:default="1"') +
  style('Heading1', 'heading 1', '<w:basedOn w:val="Normal"/><w:rPr><w:rFonts w:ascii="Georgia"/><w:sz w:val="40"/><w:color w:val="0F4761"/></w:rPr>') +
  style('Heading2', 'heading 2', '<w:basedOn w:val="Normal"/>') +
  style('MyHeading', 'My Heading', '<w:basedOn w:val="Heading2"/><w:rPr><w:sz w:val="50"/></w:rPr>') +
  style('Title', 'Title') +
  style('Quote', 'Quote') +
  style('Big', 'Big', '<w:rPr><w:sz w:val="28"/></w:rPr>') +
  style('BigRed', 'Big Red', '<w:basedOn w:val="Big"/><w:rPr><w:color w:val="C00000"/></w:rPr>') +
  style('BigRedItalic', 'Big Red Italic', '<w:basedOn w:val="BigRed"/><w:rPr><w:i/></w:rPr>') +
  style('LoopA', 'Loop A', '<w:basedOn w:val="LoopB"/><w:pPr><w:jc w:val="center"/></w:pPr>') +
  style('LoopB', 'Loop B', '<w:basedOn w:val="LoopA"/><w:rPr><w:b/></w:rPr>') +
  style('Strong', 'Strong', '<w:rPr><w:b/></w:rPr>', 'character') +
  style('Hyperlink', 'Hyperlink', '<w:rPr><w:color w:val="467886"/><w:u w:val="single"/></w:rPr>', 'character') +
  style('Plain', 'Table Plain', '', 'table', ' w:default="1"');

const styled = (id: string, text: string, pPr = '') => para(text, `<w:pStyle w:val="${id}"/>${pPr}`);

// [case, body XML, the HTML it becomes]
const PARAGRAPHS: [string, string, string][] = [
  ['the default look writes no CSS', para('x'), '<p>x</p>'],
  ['a heading style keeps none of its font, size or colour', styled('Heading1', 'T'), '<h1>T</h1>'],
  ['a style based on heading 2 is a heading 2', styled('MyHeading', 'T'), '<h2>T</h2>'],
  ['title and quote', styled('Title', 'T') + styled('Quote', 'Q'), '<p class="title">T</p><blockquote>Q</blockquote>'],
  ['a heading keeps its direct spacing', styled('Heading1', 'T', '<w:spacing w:after="160"/>'), '<h1 style="margin-bottom: 8pt">T</h1>'],
  ['an unknown style is plain', styled('Nowhere', 'x'), '<p>x</p>'],
  [
    'properties inherit root first down a basedOn line',
    styled('BigRedItalic', 'a') + styled('BigRed', 'b'),
    '<p style="font-size: 14pt; color: #c00000; font-style: italic">a</p><p style="font-size: 14pt; color: #c00000">b</p>',
  ],
  [
    'a basedOn cycle ends, each style inheriting from the other',
    styled('LoopA', 'a') + styled('LoopB', 'b'),
    '<p style="text-align: center; font-weight: bold">a</p><p style="text-align: center; font-weight: bold">b</p>',
  ],
  ['spacing after 160 outside a table is the default', para('x', '<w:spacing w:after="160"/>'), '<p>x</p>'],
  [
    'spacing after 160 inside a table is not',
    `<w:tbl><w:tr><w:tc>${para('x', '<w:spacing w:after="160"/>')}${para('y')}</w:tc></w:tr></w:tbl>`,
    '<table><tbody><tr><td style="border-style: none"><p style="margin-bottom: 8pt">x</p><p style="margin-bottom: 8pt">y</p></td></tr></tbody></table>',
  ],
  ['line 276 auto is the default', para('x', '<w:spacing w:line="276" w:lineRule="auto"/>'), '<p>x</p>'],
  ['line 360 auto', para('x', '<w:spacing w:line="360" w:lineRule="auto"/>'), '<p style="line-height: 1.5">x</p>'],
  ['line 240 exact', para('x', '<w:spacing w:line="240" w:lineRule="exact"/>'), '<p style="line-height: 12pt">x</p>'],
  [
    'alignment, indents and shading',
    para('x', '<w:jc w:val="both"/><w:ind w:left="720" w:right="360" w:hanging="360"/><w:shd w:fill="FFEE00"/>'),
    '<p style="text-align: justify; margin-left: 36pt; margin-right: 18pt; text-indent: -18pt; background-color: #ffee00">x</p>',
  ],
  ['an empty paragraph keeps its height', '<w:p/>', '<p><br></p>'],
];

// [case, runs inside one paragraph, the paragraph's inner HTML]
const RUNS: [string, string, string][] = [
  ['a size of its own', '<w:r><w:rPr><w:sz w:val="24"/></w:rPr><w:t>x</w:t></w:r>', '<span style="font-size: 12pt">x</span>'],
  ['bold outermost, then italic, underline, superscript', '<w:r><w:rPr><w:vertAlign w:val="superscript"/><w:u/><w:i/><w:b/></w:rPr><w:t>x</w:t></w:r>', '<b><i><u><sup>x</sup></u></i></b>'],
  ['strike and double strike, joined', '<w:r><w:rPr><w:strike/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:dstrike/><w:vertAlign w:val="subscript"/></w:rPr><w:t>b</w:t></w:r>', '<s>a<sub>b</sub></s>'],
  ['toggles switched off', '<w:r><w:rPr><w:b w:val="0"/><w:i w:val="false"/><w:u w:val="none"/></w:rPr><w:t>x</w:t></w:r>', 'x'],
  ['highlight', '<w:r><w:rPr><w:highlight w:val="yellow"/></w:rPr><w:t>x</w:t></w:r>', '<span style="background-color: #ffff00">x</span>'],
  ['highlight none shadows later shading', '<w:r><w:rPr><w:highlight w:val="none"/><w:shd w:fill="FF0000"/></w:rPr><w:t>x</w:t></w:r>', 'x'],
  ['shading alone', '<w:r><w:rPr><w:shd w:fill="FF0000"/></w:rPr><w:t>x</w:t></w:r>', '<span style="background-color: #ff0000">x</span>'],
  ['automatic colour is black', '<w:r><w:rPr><w:color w:val="auto"/></w:rPr><w:t>x</w:t></w:r>', 'x'],
  ['a named font', '<w:r><w:rPr><w:rFonts w:ascii="Courier New"/></w:rPr><w:t>x</w:t></w:r>', '<span style="font-family: &quot;Courier New&quot;">x</span>'],
  ['theme fonts', '<w:r><w:rPr><w:rFonts w:asciiTheme="majorHAnsi"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:rFonts w:asciiTheme="minorHAnsi"/></w:rPr><w:t>b</w:t></w:r>', '<span style="font-family: &quot;Aptos Display&quot;">a</span>b'],
  ['a character style', '<w:r><w:rPr><w:rStyle w:val="Strong"/></w:rPr><w:t>x</w:t></w:r>', '<b>x</b>'],
  ['runs of one look join', '<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve"> b</w:t></w:r>', '<b>a b</b>'],
  ['tabs, non-breaking hyphens and line breaks', '<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:noBreakHyphen/><w:br/><w:t>c</w:t></w:r>', 'a\tb\u2011<br>c'],
  ['inserted text shows, deleted and moved text does not', '<w:ins><w:r><w:t>in</w:t></w:r></w:ins><w:del><w:r><w:delText>out</w:delText></w:r></w:del><w:moveFrom><w:r><w:t>gone</w:t></w:r></w:moveFrom>', 'in'],
  ['content controls and simple fields show their content', '<w:sdt><w:sdtContent><w:r><w:t>a</w:t></w:r></w:sdtContent></w:sdt><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple>', 'a1'],
  [
    'a link keeps its target and drops the hyperlink style\'s look',
    '<w:hyperlink r:id="rIdLink"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>site</w:t></w:r></w:hyperlink>',
    '<a href="https://example.com/a?b=1">site</a>',
  ],
  ['an anchor-only link keeps only its text', '<w:hyperlink w:anchor="top"><w:r><w:t>up</w:t></w:r></w:hyperlink>', 'up'],
];

test('paragraph styles, direct formatting and runs become the editor\'s elements and inline CSS', async ({ page }) => {
  const cases = [
    ...PARAGRAPHS.map(([name, body, expected]) => [name, body, expected] as const),
    ...RUNS.map(([name, runs, expected]) => [name, `<w:p>${runs}</w:p>`, `<p>${expected}</p>`] as const),
  ];
  await expectHtml(page, cases, { styles: STYLES, rels: rel('rIdLink', 'hyperlink', 'https://example.com/a?b=1', true) });
});

const level = (ilvl: number, format: string, extra = '') =>
  `<w:lvl w:ilvl="${ilvl}"><w:start w:val="1"/><w:numFmt w:val="${format}"/>${extra}</w:lvl>`;
const NUMBERING =
  `<w:abstractNum w:abstractNumId="0">${level(0, 'decimal')}${level(1, 'bullet')}</w:abstractNum>` +
  `<w:abstractNum w:abstractNumId="1">${level(0, 'upperRoman')}${level(1, 'lowerLetter')}</w:abstractNum>` +
  `<w:abstractNum w:abstractNumId="2">${level(0, 'none')}</w:abstractNum>` +
  `<w:abstractNum w:abstractNumId="3">${level(0, 'decimal', '<w:pPr><w:ind w:left="1440"/></w:pPr>')}</w:abstractNum>` +
  '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>' +
  '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>' +
  '<w:num w:numId="3"><w:abstractNumId w:val="2"/></w:num>' +
  '<w:num w:numId="4"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride></w:num>' +
  '<w:num w:numId="5"><w:abstractNumId w:val="3"/></w:num>';
const item = (numId: number, ilvl: number, text: string, pPr = '') =>
  para(text, `<w:numPr><w:ilvl w:val="${ilvl}"/><w:numId w:val="${numId}"/></w:numPr>${pPr}`);

// [case, body XML, the HTML it becomes]
const LISTS: [string, string, string][] = [
  [
    'numbers carry on after an interruption',
    item(1, 0, 'a') + item(1, 0, 'b') + para('c') + item(1, 0, 'd'),
    '<ol><li>a</li><li>b</li></ol><p>c</p><ol start="3"><li>d</li></ol>',
  ],
  ['a deeper level nests inside the last item', item(1, 0, 'a') + item(1, 1, 'b') + item(1, 0, 'c'), '<ol><li>a<ul><li>b</li></ul></li><li>c</li></ol>'],
  [
    'a new outer item restarts the inner numbers',
    item(2, 0, 'a') + item(2, 1, 'b') + item(2, 1, 'c') + item(2, 0, 'd') + item(2, 1, 'e'),
    '<ol type="I"><li>a<ol type="a"><li>b</li><li>c</li></ol></li><li>d<ol type="a"><li>e</li></ol></li></ol>',
  ],
  ['a level without numbers is a paragraph', item(3, 0, 'a'), '<p>a</p>'],
  ['numId 0 switches the list off', item(0, 0, 'a'), '<p>a</p>'],
  ['an override sets the start', item(4, 0, 'a'), '<ol start="5"><li>a</li></ol>'],
  [
    'lists at the same depth but with another numId are separate',
    item(1, 0, 'a') + item(5, 0, 'b', '<w:ind w:left="720"/>'),
    '<ol><li>a</li></ol><ol><li>b</li></ol>',
  ],
  ['a list item keeps only its alignment of the paragraph look', item(1, 0, 'a', '<w:jc w:val="center"/><w:spacing w:before="240"/>'), '<ol><li style="text-align: center">a</li></ol>'],
  ['a heading in a list is an item', item(1, 0, 'a', '<w:pStyle w:val="Heading1"/>'), '<ol><li>a</li></ol>'],
];

const grid = (...widths: number[]) => `<w:tblGrid>${widths.map((w) => `<w:gridCol w:w="${w}"/>`).join('')}</w:tblGrid>`;
const cell = (text: string, tcPr = '') => `<w:tc>${tcPr ? `<w:tcPr>${tcPr}</w:tcPr>` : ''}${para(text)}</w:tc>`;
const BORDERS = '<w:tblBorders><w:top w:val="single" w:sz="4"/><w:left w:val="nil"/></w:tblBorders>';
const NO_BORDERS = '<w:tblBorders><w:top w:val="nil"/><w:insideH w:val="none"/></w:tblBorders>';

// [case, body XML, the HTML it becomes]
const TABLES: [string, string, string][] = [
  [
    'grid columns as shares, the table as a share of the text width',
    `<w:tbl>${grid(2000, 3000)}<w:tr>${cell('a')}${cell('b')}</w:tr></w:tbl>`,
    '<table style="table-layout: fixed; width: 55.4%"><colgroup><col style="width: 40%"><col style="width: 60%"></colgroup>' +
      '<tbody><tr><td style="border-style: none">a</td><td style="border-style: none">b</td></tr></tbody></table>',
  ],
  [
    'a grid as wide as the text has no width',
    `<w:tbl><w:tblPr>${BORDERS}</w:tblPr>${grid(4513, 4513)}<w:tr>${cell('a')}${cell('b')}</w:tr></w:tbl>`,
    '<table style="table-layout: fixed"><colgroup><col style="width: 50%"><col style="width: 50%"></colgroup><tbody><tr><td>a</td><td>b</td></tr></tbody></table>',
  ],
  [
    'a vertical merge over three rows and a span over two columns',
    `<w:tbl><w:tblPr>${BORDERS}</w:tblPr><w:tr>${cell('m', '<w:vMerge w:val="restart"/>')}${cell('x')}</w:tr>` +
      `<w:tr>${cell('', '<w:vMerge/>')}${cell('y')}</w:tr><w:tr>${cell('', '<w:vMerge w:val="continue"/>')}${cell('z')}</w:tr>` +
      `<w:tr>${cell('wide', '<w:gridSpan w:val="2"/>')}</w:tr></w:tbl>`,
    '<table><tbody><tr><td rowspan="3">m</td><td>x</td></tr><tr><td>y</td></tr><tr><td>z</td></tr><tr><td colspan="2">wide</td></tr></tbody></table>',
  ],
  [
    'borders set to nil or none are no borders; cell shading shows',
    `<w:tbl><w:tblPr>${NO_BORDERS}</w:tblPr><w:tr>${cell('a', '<w:shd w:fill="D9E2F3"/>')}</w:tr></w:tbl>`,
    '<table><tbody><tr><td style="background-color: #d9e2f3; border-style: none">a</td></tr></tbody></table>',
  ],
  [
    'a table style\'s borders count when the table has none',
    `<w:tbl><w:tblPr><w:tblStyle w:val="Bordered"/></w:tblPr><w:tr>${cell('a')}</w:tr></w:tbl>`,
    '<table><tbody><tr><td>a</td></tr></tbody></table>',
  ],
  [
    'rows and cells inside content controls',
    `<w:tbl><w:tblPr>${BORDERS}</w:tblPr><w:sdt><w:sdtContent><w:tr><w:sdt><w:sdtContent>${cell('a')}</w:sdtContent></w:sdt></w:tr></w:sdtContent></w:sdt></w:tbl>`,
    '<table><tbody><tr><td>a</td></tr></tbody></table>',
  ],
  [
    'a table style\'s paragraph and run look reaches its cells',
    `<w:tbl><w:tblPr><w:tblStyle w:val="Roomy"/></w:tblPr><w:tr>${cell('a')}</w:tr></w:tbl>`,
    '<table><tbody><tr><td style="border-style: none"><p style="margin-bottom: 6pt; font-weight: bold">a</p></td></tr></tbody></table>',
  ],
];

test('numbered and bulleted paragraphs become nested lists that keep counting within the part', async ({ page }) => {
  await expectHtml(page, LISTS, { styles: STYLES, numbering: NUMBERING });
});

test('tables keep their grid, merges, shading and borders', async ({ page }) => {
  // No spacing in the document defaults, so that cells show their paragraphs bare.
  const tableStyles =
    style('Normal', 'Normal', '', 'paragraph', ' w:default="1"') +
    style('Bordered', 'Bordered', `<w:tblPr>${BORDERS}</w:tblPr>`, 'table') +
    style('Roomy', 'Roomy', '<w:pPr><w:spacing w:after="120"/></w:pPr><w:rPr><w:b/></w:rPr>', 'table');
  await expectHtml(page, TABLES, { styles: tableStyles });
});

// [case, body XML, the HTML it becomes]
const BREAKS: [string, string, string][] = [
  ['a page break splits its paragraph', '<w:p><w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r></w:p>', '<p>a</p><hr class="page-break"><p>b</p>'],
  ['a paragraph that is only a page break leaves only the rule', '<w:p><w:r><w:br w:type="page"/></w:r></w:p>', '<hr class="page-break">'],
  [
    'a page break in a list item goes',
    '<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r></w:p>',
    '<ol><li>ab</li></ol>',
  ],
  ['a page break in a table cell goes', '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t><w:br w:type="page"/></w:r></w:p></w:tc></w:tr></w:tbl>', '<table><tbody><tr><td style="border-style: none">a</td></tr></tbody></table>'],
  ['page break before', para('a') + para('b', '<w:pageBreakBefore/>'), '<p>a</p><hr class="page-break"><p>b</p>'],
  ['a section ends with a section break', para('a', '<w:sectPr/>') + para('b'), '<p>a</p><hr class="page-break section-break"><p>b</p>'],
];

test('page and section breaks become rules between blocks', async ({ page }) => {
  await expectHtml(page, BREAKS, { numbering: NUMBERING });
});

const PNG = Buffer.from('\x89PNG small picture');
const BIG_PNG = randomBytes(100_000); // Base64 is written in slices; this crosses several
const pngUrl = (bytes: Buffer) => `data:image/png;base64,${bytes.toString('base64')}`;
const LINKED = 'http://brinmorwrite.localhost/linked-picture.png';
const PICTURE_RELS =
  rel('rIdPng', 'image', 'media/a.png') +
  rel('rIdBig', 'image', 'media/big.PNG') +
  rel('rIdEmf', 'image', 'media/c.emf') +
  rel('rIdGone', 'image', 'media/gone.png') +
  rel('rIdLinked', 'image', LINKED, true);
const PICTURE_PARTS = { 'word/media/a.png': PNG, 'word/media/big.png': BIG_PNG, 'word/media/c.emf': Buffer.from('emf') };
const blip = (attribute: string) =>
  `<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip ${attribute}/></pic:blipFill></pic:pic></a:graphicData></a:graphic>`;
const inline = (id: string, cx = 952500, cy = 476250) =>
  `<w:p><w:r><w:drawing><wp:inline><wp:extent cx="${cx}" cy="${cy}"/>${blip(`r:embed="${id}"`)}</wp:inline></w:drawing></w:r></w:p>`;
const anchor = (wrap: string, align: string) =>
  `<w:p><w:r><w:drawing><wp:anchor><wp:positionH relativeFrom="column"><wp:align>${align}</wp:align></wp:positionH>` +
  `<wp:extent cx="476250" cy="476250"/>${wrap}${blip('r:embed="rIdPng"')}</wp:anchor></w:drawing></w:r></w:p>`;

// [case, body XML, the HTML it becomes]
const PICTURES: [string, string, string][] = [
  ['an inline picture 100 pixels wide', inline('rIdPng'), `<p><img src="${pngUrl(PNG)}" alt="" width="100"></p>`],
  ['a picture larger than one Base64 slice, by an upper-case extension', inline('rIdBig', 0), `<p><img src="${pngUrl(BIG_PNG)}" alt=""></p>`],
  ['a square-wrapped picture aligned right floats right', anchor('<wp:wrapSquare wrapText="bothSides"/>', 'right'), `<p><img src="${pngUrl(PNG)}" alt="" width="50" style="float: right;"></p>`],
  ['a tight-wrapped picture floats left', anchor('<wp:wrapTight/>', 'center'), `<p><img src="${pngUrl(PNG)}" alt="" width="50" style="float: left;"></p>`],
  ['an anchored picture without wrapping stays in line', anchor('<wp:wrapTopAndBottom/>', 'right'), `<p><img src="${pngUrl(PNG)}" alt="" width="50"></p>`],
  ['a VML picture sized in points', '<w:p><w:r><w:pict><v:shape style="width:30pt;height:20pt"><v:imagedata r:id="rIdPng"/></v:shape></w:pict></w:r></w:p>', `<p><img src="${pngUrl(PNG)}" alt="" width="40"></p>`],
  ['an EMF picture is dropped', inline('rIdEmf'), '<p><br></p>'],
  ['a missing picture part is dropped', inline('rIdGone'), '<p><br></p>'],
  ['an external picture relationship is not fetched', inline('rIdLinked'), '<p><br></p>'],
  ['a linked blip is not fetched', `<w:p><w:r><w:drawing><wp:inline><wp:extent cx="952500" cy="1"/>${blip('r:link="rIdLinked"')}</wp:inline></w:drawing></w:r></w:p>`, '<p><br></p>'],
];

test('pictures become data URLs with their width and float, and linked pictures are never fetched', async ({ page }) => {
  const fetched: string[] = [];
  page.on('request', (request) => fetched.push(request.url()));
  await expectHtml(page, PICTURES, { rels: PICTURE_RELS, parts: PICTURE_PARTS });
  // Data URLs of the imported pictures may be requested by nobody either: the body is detached.
  expect(fetched.filter((url) => url.includes('linked-picture'))).toEqual([]);
});

// [case, body XML, the HTML it becomes]
const WORD_MAXIMA: [string, string, string][] = [
  ['an exact line of 2,147,483,647 twips is Word\'s largest, 1,584 pt', para('x', '<w:spacing w:line="2147483647" w:lineRule="exact"/>'), '<p style="line-height: 1584pt">x</p>'],
  ['an at-least line likewise', para('x', '<w:spacing w:line="2147483647" w:lineRule="atLeast"/>'), '<p style="line-height: 1584pt">x</p>'],
  ['a line spacing of that many lines is Word\'s largest, 132', para('x', '<w:spacing w:line="2147483647" w:lineRule="auto"/>'), '<p style="line-height: 132">x</p>'],
  ['spacing before and after', para('x', '<w:spacing w:before="2147483647" w:after="2147483647"/>'), '<p style="margin-top: 1584pt; margin-bottom: 1584pt">x</p>'],
  [
    'indents',
    para('x', '<w:ind w:left="2147483647" w:right="-2147483647" w:firstLine="2147483647"/>'),
    '<p style="margin-left: 1584pt; margin-right: -1584pt; text-indent: 1584pt">x</p>',
  ],
  ['a hanging indent', para('x', '<w:ind w:hanging="2147483647"/>'), '<p style="text-indent: -1584pt">x</p>'],
  ['a font size, at most 1,638 pt', para('x', '', '<w:sz w:val="2147483647"/>'), '<p><span style="font-size: 1638pt">x</span></p>'],
  ['Word\'s largest values themselves', para('x', '<w:spacing w:before="31680" w:line="31680" w:lineRule="exact"/>', '<w:sz w:val="3276"/>'), '<p style="margin-top: 1584pt; line-height: 1584pt"><span style="font-size: 1638pt">x</span></p>'],
];

test('a document asking for more than Word allows (a line of 2,147,483,647 twips) gets Word\'s largest', async ({ page }) => {
  await expectHtml(page, WORD_MAXIMA);
});

// The default page's text area: 9,026 by 13,958 twips, 601.7 by 930.5 pixels.
const FITTED_PICTURES: [string, string, string][] = [
  ['a picture wider than the text area takes its width', inline('rIdPng', 2000 * 9525, 1000 * 9525), `<p><img src="${pngUrl(PNG)}" alt="" width="602"></p>`],
  ['a picture taller than the text area takes its height, keeping its proportions', inline('rIdPng', 100 * 9525, 10000 * 9525), `<p><img src="${pngUrl(PNG)}" alt="" width="9"></p>`],
  ['a VML picture taller than the text area', '<w:p><w:r><w:pict><v:shape style="width:30pt;height:2000pt"><v:imagedata r:id="rIdPng"/></v:shape></w:pict></w:r></w:p>', `<p><img src="${pngUrl(PNG)}" alt="" width="14"></p>`],
  ['a picture that fits keeps its width', inline('rIdPng', 600 * 9525, 900 * 9525), `<p><img src="${pngUrl(PNG)}" alt="" width="600"></p>`],
];

test('a picture larger than the page\'s text area is fitted into it, keeping its proportions', async ({ page }) => {
  await expectHtml(page, FITTED_PICTURES, { rels: PICTURE_RELS, parts: PICTURE_PARTS });
});

const MB = 1024 * 1024;
const PICTURES_TOO_LARGE = "The Word document's pictures are too large to open";
/** A picture part that declares `size` bytes and holds almost none: refused, or failing to expand, before any is made. */
const declaredPicture = (size: number) => ({ name: 'word/media/huge.png', data: Buffer.from([3, 0]), method: 8, expandedSize: size });
const huge = (times: number) => `<w:p>${inline('rIdHuge').replace(/<\/?w:p>/g, '').repeat(times)}</w:p>`;
/** A PNG whose header states `width` by `height` pixels, and nothing more. */
function pngHeader(width: number, height: number): Buffer {
  const ihdr = Buffer.alloc(25);
  ihdr.writeUInt32BE(13, 0);
  ihdr.write('IHDR', 4, 'latin1');
  ihdr.writeUInt32BE(width, 8);
  ihdr.writeUInt32BE(height, 12);
  ihdr.set([8, 6, 0, 0, 0], 16);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), ihdr]);
}
const withPicture = (body: string, picture: Partial<DocxParts>): DocxParts => ({ body, rels: rel('rIdHuge', 'image', 'media/huge.png'), ...picture });

// [case, package, the sentence the import fails with]
const TOO_LARGE_PICTURES: [string, DocxParts, string][] = [
  ['a picture of 120 MiB, before it is expanded', withPicture(huge(1), { crafted: [declaredPicture(120 * MB)] }), `${PICTURES_TOO_LARGE} (120 MB; the limit is 64 MB).`],
  ['a picture of 33 MiB shown twice', withPicture(huge(2), { crafted: [declaredPicture(33 * MB)] }), `${PICTURES_TOO_LARGE} (66 MB; the limit is 64 MB).`],
  ['a picture of 65 MiB shown nowhere is still read', withPicture(para('x'), { crafted: [declaredPicture(65 * MB)] }), `${PICTURES_TOO_LARGE} (65 MB; the limit is 64 MB).`],
  // Within the limit the part is expanded, and this one holds nothing like what it declares.
  ['pictures of 64 MiB in all pass', withPicture(huge(2), { crafted: [declaredPicture(32 * MB)] }), 'The Word document contains damaged part data'],
  [
    'a picture whose header states 20,000 by 20,000 pixels',
    withPicture(huge(1), { parts: { 'word/media/huge.png': pngHeader(20000, 20000) } }),
    'The Word document holds a picture too large to open (400,000,000 pixels; the limit is 100,000,000 pixels).',
  ],
];

test('pictures too large to show are refused by their declared sizes and their headers, before they are expanded or decoded', async ({ page }) => {
  const outcomes = await importAll(page, TOO_LARGE_PICTURES.map(([, parts]) => docxBytes(parts)));
  TOO_LARGE_PICTURES.forEach(([name, , expected], i) => expect.soft(outcomes[i], name).toEqual({ error: expected }));
  // A picture of 10,000 by 10,000 pixels is within the limit.
  const [within] = await importAll(page, [docxBytes(withPicture(huge(1), { parts: { 'word/media/huge.png': pngHeader(10000, 10000) } }))], true);
  expect(within).toMatchObject({ html: '<p><img src="data:image/png" alt="" width="100"></p>' });
});

const DAMAGED = 'The Word document is damaged';
const DAMAGED_XML = 'The Word document contains damaged XML';
const NOT_WORD = 'This is not a Word document';
const LEAVES = 'A Word relationship leaves the document package';
const BOMB =
  '<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">' +
  Array.from({ length: 8 }, (_, i) => `<!ENTITY ${String.fromCharCode(98 + i)} "${`&${String.fromCharCode(97 + i)};`.repeat(10)}">`).join('') +
  ']><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style>&i;</w:style></w:styles>';
const EXTERNAL_ENTITY = (root: string) =>
  `<?xml version="1.0"?><!DOCTYPE w:${root} [<!ENTITY x SYSTEM "file:///etc/hostname">]>` +
  `<w:${root} xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:r><w:t>&x;</w:t></w:r></w:p></w:${root}>`;
const HEADER_RELS = rel('rIdH', 'header', 'header1.xml');
const withHeader = (header: string, headerRels?: string): DocxParts => ({
  body: para('x') + '<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/></w:sectPr>',
  rels: HEADER_RELS,
  parts: { 'word/header1.xml': header, ...(headerRels === undefined ? {} : { 'word/_rels/header1.xml.rels': headerRels }) },
});
const officeRels = (...targets: [string, boolean][]) =>
  relationships(targets.map(([target, external], i) => rel(`rId${i + 1}`, 'officeDocument', target, external)).join(''));

// [case, package, the sentence the import fails with]
const REFUSED: [string, DocxParts, string][] = [
  ['a styles part that is not well-formed', { body: para('x'), styles: '<w:style>' }, DAMAGED],
  ['a styles part carrying an entity bomb', { body: para('x'), rels: rel('rIdS', 'styles', 'bomb.xml'), parts: { 'word/bomb.xml': BOMB } }, DAMAGED],
  ['a numbering part that is not well-formed', { body: para('x'), numbering: '<w:num>' }, DAMAGED],
  ['a theme part that is not well-formed', { body: para('x'), rels: rel('rIdT', 'theme', 'theme/theme1.xml'), parts: { 'word/theme/theme1.xml': '<a:theme' } }, DAMAGED],
  ['a main part that is not well-formed', { body: '<w:p>' }, DAMAGED_XML],
  ['a main part with an external entity', { body: para('x'), parts: { 'word/document.xml': EXTERNAL_ENTITY('document') } }, DAMAGED_XML],
  ['a header with an external entity', withHeader(EXTERNAL_ENTITY('hdr')), DAMAGED_XML],
  ['a header that is not well-formed', withHeader('<w:hdr'), DAMAGED_XML],
  ['a header\'s relationships that are not well-formed', withHeader(wordPart('hdr', para('h')), '<Relationships'), DAMAGED],
  ['settings that are not well-formed', { body: para('x'), rels: rel('rIdSet', 'settings', 'settings.xml'), parts: { 'word/settings.xml': '<w:settings' } }, DAMAGED_XML],
  ['main relationships that are not well-formed', { body: para('x'), parts: { 'word/_rels/document.xml.rels': '<Relationships' } }, DAMAGED_XML],
  ['a main relationship climbing out of the package', { body: para('x'), rels: rel('rIdUp', 'image', '../../up.png') }, LEAVES],
  ['no main part', { body: para('x'), packageRels: officeRels(['word/gone.xml', false]) }, NOT_WORD],
  [
    'the first officeDocument relationship is external, even with an internal one after it',
    { body: para('x'), packageRels: officeRels(['https://example.com/d.xml', true], ['word/document.xml', false]) },
    NOT_WORD,
  ],
];

test('damaged and hostile documents are refused with one sentence', async ({ page }) => {
  const started = Date.now();
  const outcomes = await importAll(page, REFUSED.map(([, parts]) => docxBytes(parts)));
  REFUSED.forEach(([name, , expected], i) => expect.soft(outcomes[i], name).toEqual({ error: expected }));
  expect(Date.now() - started, 'refusing an entity bomb takes no time').toBeLessThan(15_000);
});

const nestedTables = (levels: number) =>
  '<w:tbl><w:tr><w:tc>'.repeat(levels) + para('inmost') + '</w:tc></w:tr></w:tbl>'.repeat(levels);
const deeperAndDeeper = (count: number) =>
  Array.from({ length: count }, (_, i) => para(`item ${i}`, `<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr><w:ind w:left="${(i + 1) * 10}"/>`)).join('');
const BULLETS =
  '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>';

// [case, package, the sentence it is refused with, or the text it opens with]
const NESTED: [string, DocxParts, { error: string } | { text: string }][] = [
  ['1,500 nested tables (the engine\'s stack overflowed)', { body: nestedTables(1500) }, { error: DAMAGED_XML }],
  ['130 nested tables (past what HTML holds; WebKit stalled on them)', { body: nestedTables(130) }, { error: DAMAGED_XML }],
  ['10,000 nested tables', { body: nestedTables(10_000) }, { error: DAMAGED_XML }],
  ['84 nested tables still open', { body: nestedTables(84) }, { text: 'inmost' }],
  ['5,000 nested insertions in a paragraph', { body: `<w:p>${'<w:ins>'.repeat(5000)}<w:r><w:t>x</w:t></w:r>${'</w:ins>'.repeat(5000)}</w:p>` }, { error: DAMAGED_XML }],
  ['300 list paragraphs, each indented further (lists nest by indent)', { body: deeperAndDeeper(300), numbering: BULLETS }, { error: DAMAGED }],
  ['a header of 1,500 nested tables', withHeader(wordPart('hdr', nestedTables(1500))), { error: DAMAGED_XML }],
];

test('documents nested deeper than the editor can hold are refused at once with the damaged-document sentence', async ({ page }) => {
  test.setTimeout(60_000);
  const outcomes = await importAll(page, NESTED.map(([, parts]) => docxBytes(parts)));
  NESTED.forEach(([name, , expected], i) => {
    const outcome = outcomes[i];
    if ('error' in expected) expect.soft(outcome, name).toEqual(expected);
    else expect.soft(outcome && 'html' in outcome ? outcome.html.replace(/<[^>]*>/g, '') : outcome, name).toBe(expected.text);
  });
});

test('missing styles, numbering, theme and section properties import as plain A4 paragraphs', async ({ page }) => {
  const [outcome] = await importAll(page, [docxBytes({ body: para('a') + '<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>b</w:t></w:r></w:p>' })]);
  expect(html(outcome)).toBe('<p>a</p><p>b</p>');
  expect(outcome && 'setup' in outcome ? outcome.setup : null).toEqual({ size: 'a4', orientation: 'portrait', margins: 'normal' });
});

test('documents written by pandoc and LibreOffice open with their text, structure, setup and headers', async ({ page }) => {
  const [pandoc, libreoffice] = await importAll(page, [fixture('pandoc.docx'), fixture('libreoffice.docx')], true);
  expect(html(pandoc)).toBe(
    '<h1>Quarterly Report</h1><p>Plain text with <b>bold</b>, <i>italic</i> and a <a href="https://example.com/report">link</a>.</p>' +
      '<h2>Items</h2><ol><li>First step</li><li>Second step<ul><li>nested bullet</li></ul></li><li>Third step</li></ol>' +
      '<p>A quoted remark.</p>' +
      '<table><colgroup><col><col></colgroup><tbody><tr><td><p>Name</p></td><td><p>Count</p></td></tr>' +
      '<tr><td><p>Apple</p></td><td><p>3</p></td></tr><tr><td><p>Pear</p></td><td><p>5</p></td></tr></tbody></table>' +
      '<p><img src="data:image/png" alt="" width="40"></p>',
  );
  expect(html(libreoffice)).toBe(
    '<h1>Annual Summary</h1><p>Centred <b>bold</b> and <span>big red</span> words.</p>' +
      '<ol><li>Alpha</li><li>Beta<ul><li>Beta detail</li></ul></li><li>Gamma</li></ol>' +
      '<table><colgroup><col><col><col></colgroup><tbody><tr><td colspan="2">Wide</td><td rowspan="2">Tall</td></tr>' +
      '<tr><td>A</td><td>B</td></tr></tbody></table>' +
      '<hr class="page-break"><p>After the break<img src="data:image/png" alt="" width="40"></p>',
  );
  const lo = libreoffice as Imported;
  // 27.94 × 21.59 cm with 2 cm margins on every side.
  expect(lo.setup).toMatchObject({ size: 'letter', orientation: 'landscape', margins: 'custom' });
  const stories = Object.fromEntries(Object.values(lo.regions.stories).map((story) => [story.partName, [story.kind, story.html.replace(/ style="[^"]*"/g, '')]]));
  expect(stories).toEqual({
    'word/header1.xml': ['header', '<p>Default header</p>'],
    'word/header2.xml': ['header', '<p>First header</p>'],
    'word/footer1.xml': ['footer', '<p>Footer text</p>'],
    'word/footer2.xml': ['footer', '<p><br></p>'],
  });
  expect(lo.regions.sections).toEqual([
    {
      differentFirstPage: true,
      pageNumbering: { start: null, format: 'decimal' },
      headers: { default: 'word/header1.xml', first: 'word/header2.xml', even: null },
      footers: { default: 'word/footer1.xml', first: 'word/footer2.xml', even: null },
    },
  ]);
});

test('the look a program gives every paragraph shows on the paragraph, not on each run', async ({ page }) => {
  const [libreoffice] = await importAll(page, [fixture('libreoffice.docx')]);
  expect(html(libreoffice)).toContain(
    '<p style="text-align: center; font-family: &quot;DejaVu Serif&quot;; font-size: 12pt">Centred <b>bold</b> and ' +
      '<span style="font-size: 14pt; color: #c00000">big red</span> words.</p>',
  );
});

test('headers and footers convert with their own pictures and links, counting lists afresh', async ({ page }) => {
  const listItem = '<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>n</w:t></w:r></w:p>';
  const headerPicture = `<w:p><w:r><w:drawing><wp:inline><wp:extent cx="95250" cy="1"/>${blip('r:embed="rIdLogo"')}</wp:inline></w:drawing></w:r></w:p>`;
  const document = docxBytes({
    body: listItem + listItem + para('one', '<w:sectPr><w:footerReference w:type="first" r:id="rIdF"/><w:titlePg/></w:sectPr>') +
      '<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/><w:headerReference w:type="even" r:id="rIdMissing"/><w:pgNumType w:start="7"/></w:sectPr>',
    numbering: NUMBERING,
    rels: rel('rIdH', 'header', 'header1.xml') + rel('rIdF', 'footer', 'footer1.xml') + rel('rIdSet', 'settings', 'settings.xml'),
    parts: {
      'word/header1.xml': wordPart('hdr', headerPicture + '<w:p><w:hyperlink r:id="rIdSite"><w:r><w:t>site</w:t></w:r></w:hyperlink></w:p>'),
      'word/_rels/header1.xml.rels': relationships(rel('rIdLogo', 'image', 'media/logo.png') + rel('rIdSite', 'hyperlink', 'https://example.com/', true)),
      'word/media/logo.png': PNG,
      'word/footer1.xml': wordPart('ftr', listItem + '<w:p/>'),
      'word/settings.xml': wordPart('settings', '<w:evenAndOddHeaders w:val="true"/>'),
    },
  });
  const [outcome] = await importAll(page, [document]);
  expect(html(outcome)).toBe('<ol><li>n</li><li>n</li></ol><p>one</p><hr class="page-break section-break">');
  expect((outcome as Imported).regions).toEqual({
    version: 1,
    evenAndOddHeaders: true,
    stories: {
      'word/header1.xml': {
        kind: 'header',
        html: `<p><img src="${pngUrl(PNG)}" alt="" width="10"></p><p><a href="https://example.com/">site</a></p>`,
        partName: 'word/header1.xml',
      },
      'word/footer1.xml': { kind: 'footer', html: '<ol><li>n</li></ol><p><br></p>', partName: 'word/footer1.xml' },
    },
    sections: [
      {
        differentFirstPage: true,
        pageNumbering: { start: null, format: null },
        headers: { default: null, first: null, even: null },
        footers: { default: null, first: 'word/footer1.xml', even: null },
      },
      {
        differentFirstPage: false,
        pageNumbering: { start: 7, format: null },
        headers: { default: 'word/header1.xml', first: null, even: null },
        footers: { default: null, first: 'word/footer1.xml', even: null },
      },
    ],
  });
});

test('a 20,000-style basedOn line and 20,000 numbering definitions cost each paragraph one look-up', async ({ page }) => {
  test.setTimeout(60_000);
  const count = 20_000;
  // Each style is based on the one before; only the root says anything. Walking the
  // line again for every paragraph would take 20,000 × 20,000 steps and time out.
  const styles =
    style('S0', 'Root', '<w:pPr><w:jc w:val="center"/></w:pPr>') +
    Array.from({ length: count - 1 }, (_, i) => style(`S${i + 1}`, `Level ${i + 1}`, `<w:basedOn w:val="S${i}"/>`)).join('');
  const numbering =
    `<w:abstractNum w:abstractNumId="0">${level(0, 'decimal')}</w:abstractNum>` +
    Array.from({ length: count }, (_, i) => `<w:num w:numId="${i + 1}"><w:abstractNumId w:val="0"/></w:num>`).join('');
  const body = Array.from({ length: count }, (_, i) =>
    `<w:p><w:pPr><w:pStyle w:val="S${count - 1}"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="${count - i}"/></w:numPr></w:pPr><w:r><w:t>${i}</w:t></w:r></w:p>`,
  ).join('');
  const started = Date.now();
  const [outcome] = await importAll(page, [docxBytes({ body, styles, numbering })]);
  const result = html(outcome);
  expect(Date.now() - started).toBeLessThan(30_000);
  // Every paragraph is its own list (another numId at the same depth), centred by the root style.
  expect(result.startsWith('<ol><li style="text-align: center">0</li></ol><ol><li style="text-align: center">1</li></ol>')).toBe(true);
  expect(result.match(/<ol>/g)).toHaveLength(count);
});

test('attributes are read by local name whatever their prefix or namespace, the first in the element\'s order winning', async ({ page }) => {
  await page.goto('/');
  const xml = await pageModule<typeof import('../../web/formats/docx_read/word_xml')>(page, 'web/formats/docx_read/word_xml.ts');
  const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
  const cases: [xml: string, localName: string, expected: string | null][] = [
    [`<w:jc xmlns:w="${W}" w:val="center"/>`, 'val', 'center'],
    [`<jc val="plain"/>`, 'val', 'plain'],
    [`<x:jc xmlns:x="${W}" x:val="any prefix"/>`, 'val', 'any prefix'],
    [`<w:jc xmlns:w="${W}" xmlns:o="urn:other" o:val="first" w:val="second"/>`, 'val', 'first'],
    [`<w:jc xmlns:w="${W}" w:val="" w:other="x"/>`, 'val', ''],
    [`<w:jc xmlns:w="${W}" w:value="longer" w:va="shorter"/>`, 'val', null],
    [`<w:jc xmlns:w="${W}" xmlns:val="urn:declared"/>`, 'val', 'urn:declared'],
    [`<w:jc xmlns:w="${W}" w:val="centre"/>`, 'w:val', null],
  ];
  const found = await xml.evaluate(
    (m, list) => list.map(([text, name]) => m.attributeByLocalName(new DOMParser().parseFromString(text, 'application/xml').documentElement, name)),
    cases,
  );
  expect(found).toEqual(cases.map(([, , expected]) => expected));
  expect(await xml.evaluate((m) => m.attributeByLocalName(null, 'val'))).toBeNull();
});

test('opening a document parses its main part\'s relationships once, and its links still resolve through them', async ({ page }) => {
  await page.goto('/');
  const docx = await pageModule<ImportModule>(page, 'web/formats/docx_read/docx_import.ts');
  const setupModel = await pageModule<SetupModule>(page, 'web/document/page_setup.ts');
  const target = 'https://example.com/only-here';
  const bytes = docxBytes({
    body: '<w:p><w:hyperlink r:id="rIdLink"><w:r><w:t>site</w:t></w:r></w:hyperlink></w:p>',
    rels: rel('rIdLink', 'hyperlink', target, true),
  });
  const outcome = await docx.evaluate(
    async (m, [model, base64, linkTarget]) => {
      const parse = DOMParser.prototype.parseFromString;
      let relsParses = 0;
      DOMParser.prototype.parseFromString = function (text, type) {
        if (text.includes(linkTarget)) relsParses += 1;
        return parse.call(this, text, type);
      };
      try {
        const result = await m.readDocx(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)), model);
        return { relsParses, html: result.body.innerHTML };
      } finally {
        DOMParser.prototype.parseFromString = parse;
      }
    },
    [setupModel, Buffer.from(bytes).toString('base64'), target] as const,
  );
  expect(outcome).toEqual({ relsParses: 1, html: `<p><a href="${target}">site</a></p>` });
});
