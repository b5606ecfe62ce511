// The Word writer: what the editor's HTML becomes in WordprocessingML, and
// the package written around it, read back by XPath.
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';

type Harness = typeof import('./docx_export_harness');

async function harness(page: Page): Promise<JSHandle<Harness>> {
  await page.goto('/');
  return pageModule<Harness>(page, 'tests/page/docx_export_harness.ts');
}

// {fault, html, questions: XPath → expected answers}. "P" is the picture placeholder.
const blockCases: { fault: string; html: string; expected: Record<string, string[]> }[] = [
  {
    fault: 'bare text beside a paragraph is lost or merged',
    html: 'one<p>two</p>three',
    expected: { 'count(/w:body/w:p)': ['3'], '//w:t/text()': ['one', 'two', 'three'] },
  },
  {
    fault: 'white space and zero-width spaces make an empty paragraph',
    html: ' \u200B \n ',
    expected: { 'count(//w:p)': ['0'] },
  },
  {
    fault: 'paragraph spacing and a plain line height are misconverted',
    html: '<p style="margin-top:12pt;line-height:1.5">x</p><p style="line-height:150%">y</p><p style="line-height:18px">z</p>',
    expected: {
      '//w:p[1]/w:pPr/w:spacing/@w:before': ['240'],
      '//w:p/w:pPr/w:spacing/@w:line': ['360', '360', '270'],
      '//w:p/w:pPr/w:spacing/@w:lineRule': ['auto', 'auto', 'exact'],
    },
  },
  {
    fault: 'a negative text indent is not a hanging indent',
    html: '<p style="text-indent:-18pt;margin-left:36pt">x</p>',
    expected: { '//w:ind/@w:left': ['720'], '//w:ind/@w:hanging': ['360'], 'count(//w:ind/@w:firstLine)': ['0'] },
  },
  {
    fault: 'a later paragraph of a list item is numbered or not indented to its text',
    html: '<ul><li><p>first</p><p style="margin-right:10pt">second</p></li></ul>',
    expected: {
      '//w:p[1]/w:pPr/w:numPr/w:numId/@w:val': ['1'],
      '//w:p[2]/w:pPr/w:pStyle/@w:val': ['ListParagraph'],
      'count(//w:p[2]/w:pPr/w:numPr)': ['0'],
      'count(//w:p[2]/w:pPr/w:ind)': ['1'],
      '//w:p[2]/w:pPr/w:ind/@w:left': ['720'],
      '//w:p[2]/w:pPr/w:ind/@w:right': ['200'],
    },
  },
  {
    fault: 'text after a list nested in a list item is lost, or not indented to the item',
    html: '<ul><li>a<ul><li>b</li></ul>tail</li></ul>',
    expected: {
      '//w:p/w:pPr/w:numPr/w:ilvl/@w:val': ['0', '1'],
      '//w:p[3]//w:t/text()': ['tail'],
      '//w:p[3]/w:pPr/w:pStyle/@w:val': ['ListParagraph'],
      'count(//w:p[3]/w:pPr/w:numPr)': ['0'],
      '//w:p[3]/w:pPr/w:ind/@w:left': ['720'],
    },
  },
  {
    fault: 'headings, title and quotes lose their styles',
    html: '<h1>a</h1><h5>b</h5><p class="title">c</p><p class="subtitle">d</p><blockquote><p>e</p><p>f</p></blockquote>',
    expected: { '//w:pStyle/@w:val': ['Heading1', 'Heading4', 'Title', 'Subtitle', 'Quote', 'Quote'] },
  },
  {
    fault: 'run colours, sizes, highlights and shading are misconverted',
    html:
      '<p><span style="color:rgb(255, 0, 0);font-size:14pt">a</span><mark>b</mark>' +
      '<span style="background-color:#123456">c</span><span style="color:rgba(1,2,3,0)">d</span></p>',
    expected: {
      '//w:r[1]/w:rPr/w:color/@w:val': ['FF0000'],
      '//w:r[1]/w:rPr/w:sz/@w:val': ['28'],
      '//w:r[2]/w:rPr/w:highlight/@w:val': ['yellow'],
      '//w:r[3]/w:rPr/w:shd/@w:fill': ['123456'],
      'count(//w:r[4]/w:rPr)': ['0'],
    },
  },
  {
    fault: 'run properties come in an order Word refuses',
    html: '<p><a href="https://e.example/"><b><i><s><u><sup style="font-family:Georgia;font-size:10pt">x</sup></u></s></i></b></a></p>',
    expected: {
      '//w:rPr/*': ['w:rStyle', 'w:rFonts', 'w:b', 'w:bCs', 'w:i', 'w:iCs', 'w:strike', 'w:sz', 'w:szCs', 'w:u', 'w:vertAlign'],
    },
  },
  {
    fault: 'links lose their target, style or colour, or relative links become links',
    html: '<p><a href="https://a.example/x">web</a><a href="https://b.example/" style="color:#00ff00">green</a><a href="#top">here</a><a href="x.html">there</a></p>',
    expected: {
      'count(//w:hyperlink)': ['2'],
      '//w:hyperlink[1]//w:rStyle/@w:val': ['Hyperlink'],
      'count(//w:hyperlink[2]//w:rStyle)': ['0'],
      '//w:hyperlink[2]//w:color/@w:val': ['00FF00'],
      '/w:body/w:p/w:r/w:t/text()': ['here', 'there'],
    },
  },
  {
    fault: 'a tab or a line feed is written as text',
    html: '<pre>one\ttwo\nthree</pre>',
    expected: { 'count(//w:r)': ['5'], 'count(//w:r[2]/w:tab)': ['1'], 'count(//w:r[4]/w:br)': ['1'], '//w:r[1]/w:rPr/w:rFonts/@w:ascii': ['Consolas'] },
  },
  {
    fault: 'list numbering levels and formats are wrong',
    html: '<ol><li>a<ol type="i" start="4"><li>b</li></ol></li></ol>' + '<ul><li>n'.repeat(12) + '</li></ul>'.repeat(12),
    expected: {
      '//w:numPr/w:ilvl/@w:val': ['0', '1', '0', '1', '2', '3', '4', '5', '6', '7', '8', '8', '8', '8'],
      '//w:p[w:pPr/w:numPr/w:ilvl/@w:val="1"][1]/w:pPr/w:numPr/w:numId/@w:val': ['3'],
    },
  },
  {
    fault: 'table spans, header rows, bold header cells or widths are wrong',
    html:
      '<table style="width:50%"><thead><tr><th colspan="2">head</th><th>c</th></tr></thead>' +
      '<tbody><tr><td rowspan="2">tall</td><td>x</td><td>y</td></tr><tr><td>z</td><td>w</td></tr></tbody></table>',
    expected: {
      '//w:tblW/@w:w': ['4515'],
      'count(//w:gridCol)': ['3'],
      '//w:tr[w:trPr/w:tblHeader]/w:tc[1]/w:tcPr/w:gridSpan/@w:val': ['2'],
      '//w:tr[1]/w:tc[1]//w:r[w:rPr/w:b]/w:t/text()': ['head'],
      '//w:vMerge/@w:val': ['restart'],
      'count(//w:tr[3]/w:tc[1]/w:tcPr/w:vMerge[not(@w:val)])': ['1'],
      'count(//w:tr[3]/w:tc[1]/w:p)': ['1'],
      'count(//w:tr[2]/w:trPr)': ['0'],
    },
  },
  {
    fault: 'a table whose cells have no borders is drawn with borders',
    html: '<table><tr><td style="border-style:none">a</td><td style="border:none">b</td></tr></table>',
    expected: { '//w:tblBorders/*/@w:val': ['nil', 'nil', 'nil', 'nil', 'nil', 'nil'] },
  },
  {
    fault: 'a hostile row span makes rows that do not exist',
    html: '<table><tr><td rowspan="65534" colspan="1000">a</td></tr><tr><td>b</td></tr></table>',
    // The tall cell spans both rows; the second row's b takes column 1001, so row one ends in an empty cell.
    expected: { 'count(//w:tr)': ['2'], 'count(//w:gridCol)': ['1001'], 'count(//w:tc)': ['4'], '//w:vMerge/@w:val': ['restart'] },
  },
  {
    fault: 'rules and breaks are written as the wrong kind',
    html: '<p>a</p><hr class="page-break"><hr><hr class="section-break"><p>b</p>',
    expected: {
      '//w:br/@w:type': ['page'],
      '//w:pBdr/w:bottom/@w:color': ['A6A6A6'],
      '//w:sectPr/@data-brinmor-section': ['0'],
    },
  },
];

test('the body writer turns the editor\'s HTML into WordprocessingML', async ({ page }) => {
  const h = await harness(page);
  for (const { fault, html, expected } of blockCases) {
    const questions = Object.keys(expected);
    const { answers } = await h.evaluate((m, [html, questions]) => m.writeBlocks(html, questions), [html, questions] as const);
    expect(Object.fromEntries(questions.map((q, i) => [q, answers[i]])), fault).toEqual(expected);
  }
});

test('pictures: one media relationship per picture, narrowed ones keep their proportions, floated ones are anchored', async ({ page }) => {
  const h = await harness(page);
  const result = await h.evaluate(async (m) => {
    const wide = m.pictureUrl(1000, 500);
    const small = m.pictureUrl(40, 20);
    const html =
      `<p><img src="${wide}"><img src="${wide}" width="1204" height="100"></p>` +
      `<p><img src="${small}" style="float:right"><img src="data:image/png;base64,bm90IGEgcGljdHVyZQ=="></p>`;
    return m.writeBlocks(html, [
      '//wp:extent/@cx',
      '//wp:extent/@cy',
      '//wp:anchor/wp:positionH/wp:align/text()',
      'count(//wp:inline)',
      '//a:blip/@r:embed',
      '//wp:docPr/@id',
    ]);
  });
  expect(result.answers).toEqual([
    // 602 px of content width on A4 with normal margins.
    [String(602 * 9525), String(602 * 9525), String(40 * 9525)],
    [String(301 * 9525), String(50 * 9525), String(20 * 9525)],
    ['right'],
    ['2'],
    ['rId10', 'rId10', 'rId11'],
    ['1', '2', '3'],
  ]);
  expect(result.rels).toEqual(['image media/image1.png', 'image media/image2.png']);
});

test('ordered lists are collected with their format, start and depth', async ({ page }) => {
  const h = await harness(page);
  const { lists } = await h.evaluate((m) =>
    m.writeBlocks('<ol><li>a<ol type="i" start="4"><li>b</li></ol></li></ol><ol type="A" start="0"><li>c</li></ol><ul><li>d</li></ul>', []),
  );
  expect(lists).toEqual([
    { format: 'decimal', start: 1, depth: 0 },
    { format: 'lowerRoman', start: 4, depth: 1 },
    { format: 'upperLetter', start: 1, depth: 0 },
  ]);
});

const HEADER_AND_FOOTER = {
  version: 1,
  evenAndOddHeaders: false,
  stories: { h: { kind: 'header', html: '<p>Top</p>', partName: null }, f: { kind: 'footer', html: '<p>Bottom</p>', partName: null } },
  sections: [{ headers: { default: 'h' }, footers: { default: 'f' }, pageNumbering: { start: 0, format: null } }],
};
const BLANK_HEADER = {
  version: 1,
  evenAndOddHeaders: true,
  stories: { h: { kind: 'header', html: '<p><br></p>', partName: null } },
  sections: [{ headers: { default: 'h' }, pageNumbering: { start: 5, format: 'lowerRoman' } }, { differentFirstPage: true }],
};

// {fault, content, questions: [part, XPath, expected answers]}.
const packageCases: { fault: string; content: Record<string, unknown>; parts?: string[]; questions: [string, string, string[]][] }[] = [
  {
    fault: 'an empty document is not the minimal A4 package',
    content: {},
    parts: [
      '[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'word/document.xml', 'word/_rels/document.xml.rels',
      'word/styles.xml', 'word/numbering.xml', 'word/settings.xml',
    ],
    questions: [
      ['word/document.xml', 'count(/w:document/w:body/w:p)', ['1']],
      ['word/document.xml', 'count(/w:document/w:body/w:p[1]/*)', ['0']],
      ['word/document.xml', '/w:document/w:body/w:sectPr/w:pgSz/@*', ['11906', '16838']],
      ['word/document.xml', '/w:document/w:body/w:sectPr/w:pgMar/@*', ['1440', '1440', '1440', '1440', '720', '720', '0']],
      ['word/document.xml', 'count(//w:headerReference | //w:footerReference | //w:pgNumType | //w:titlePg)', ['0']],
      ['word/_rels/document.xml.rels', '/rel:Relationships/rel:Relationship/@Id', ['rId1', 'rId2', 'rId3']],
      ['docProps/core.xml', 'count(/cp:coreProperties/dc:title/node())', ['0']],
      ['word/settings.xml', '/w:settings/*', ['w:defaultTabStop', 'w:compat']],
      ['word/styles.xml', '/w:styles/w:style/@w:styleId', [
        'Normal', 'Heading1', 'Heading2', 'Heading3', 'Heading4', 'Title', 'Subtitle', 'Quote', 'ListParagraph', 'Hyperlink', 'TableNormal',
      ]],
      ['[Content_Types].xml', '/ct:Types/ct:Override/@PartName', [
        '/word/document.xml', '/word/styles.xml', '/word/numbering.xml', '/word/settings.xml', '/docProps/core.xml',
      ]],
    ],
  },
  {
    fault: 'a landscape Letter page keeps portrait measures',
    content: { setup: { size: 'letter', orientation: 'landscape', margins: 'normal' }, title: 'A & B' },
    questions: [
      ['word/document.xml', '//w:pgSz/@*', ['15840', '12240', 'landscape']],
      ['docProps/core.xml', '//dc:title/text()', ['A & B']],
    ],
  },
  {
    fault: 'headers and footers are not written as parts, related and referenced',
    content: { body: '<p><a href="https://x.example/">x</a></p>', regions: HEADER_AND_FOOTER },
    parts: ['word/header1.xml', 'word/footer2.xml'],
    questions: [
      ['word/_rels/document.xml.rels', '/rel:Relationships/rel:Relationship/@Target', [
        'styles.xml', 'numbering.xml', 'settings.xml', 'https://x.example/', 'header1.xml', 'footer2.xml',
      ]],
      ['word/document.xml', '//w:sectPr/*[self::w:headerReference or self::w:footerReference]/@r:id', ['rId11', 'rId12']],
      ['word/document.xml', '//w:pgNumType/@w:start', ['1']],
      ['word/header1.xml', '/w:hdr//w:r/w:rPr/*', ['w:rFonts', 'w:color', 'w:sz', 'w:szCs']],
      ['word/header1.xml', '/w:hdr/w:p/w:pPr/w:spacing/@*', ['0', '0', '276', 'auto']],
      ['[Content_Types].xml', '/ct:Types/ct:Override[contains(@PartName, "header") or contains(@PartName, "footer")]/@ContentType', [
        'application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml',
        'application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml',
      ]],
    ],
  },
  {
    fault: 'a blank header gets a part, or section breaks do not make sections',
    content: { body: '<p>a</p><hr class="section-break"><p>b</p><hr class="section-break"><p>c</p>', regions: BLANK_HEADER },
    questions: [
      ['word/document.xml', 'count(//w:sectPr)', ['3']],
      ['word/document.xml', 'count(//w:headerReference)', ['0']],
      ['word/document.xml', '//w:pgNumType/@w:start', ['5']],
      ['word/document.xml', 'count(//w:p/w:pPr/w:sectPr[w:titlePg])', ['1']],
      ['word/document.xml', 'count(/w:document/w:body/w:sectPr/w:titlePg)', ['1']],
      ['word/settings.xml', '/w:settings/*', ['w:defaultTabStop', 'w:evenAndOddHeaders', 'w:compat']],
    ],
  },
  {
    fault: 'lists do not get one numbering each, or bullet lists do not share theirs',
    content: { body: '<ol><li>1</li></ol><ul><li>a</li></ul><ol><li>2</li></ol><ul><li>b</li></ul><ol start="3"><li>3</li></ol>' },
    questions: [
      ['word/numbering.xml', '/w:numbering/*', ['w:abstractNum', 'w:abstractNum', 'w:abstractNum', 'w:abstractNum', 'w:num', 'w:num', 'w:num', 'w:num']],
      ['word/numbering.xml', '//w:num/w:abstractNumId/@w:val', ['0', '1', '2', '3']],
      ['word/numbering.xml', '//w:abstractNum[@w:abstractNumId="3"]/w:lvl[1]/w:start/@w:val', ['3']],
      ['word/numbering.xml', '//w:abstractNum[@w:abstractNumId="0"]/w:lvl/w:lvlText/@w:val', ['•', 'o', '▪', '•', 'o', '▪', '•', 'o', '▪']],
      ['word/document.xml', '//w:numId/@w:val', ['2', '1', '3', '1', '4']],
    ],
  },
];

for (const { fault, content, parts, questions } of packageCases) {
  test(`package: ${fault}`, async ({ page }) => {
    const h = await harness(page);
    const written = await h.evaluate(
      (m, [content, questions]) => m.writePackage(content as never, questions.map(([part, xpath]) => [part, xpath] as [string, string])),
      [content, questions] as const,
    );
    // Every package starts with the local header of [Content_Types].xml, as the native save checks.
    expect(written.head).toEqual([0x50, 0x4b, 3, 4]);
    expect(written.parts[0]).toBe('[Content_Types].xml');
    if (parts) expect(parts.every((part) => written.parts.includes(part)), written.parts.join(', ')).toBe(true);
    if (parts && Object.keys(content).length === 0) expect(written.parts).toEqual(parts);
    expect(written.answers).toEqual(questions.map(([, , expected]) => expected));
  });
}

test('package: pictures become one stored media part each, and a WebP picture is written as PNG', async ({ page }) => {
  const h = await harness(page);
  const written = await h.evaluate(async (m) => {
    const png = m.pictureUrl(10, 10);
    const webp = m.pictureUrl(12, 8, 'image/webp');
    const regions = { stories: { h: { kind: 'header', html: `<p><img src="${png}"></p>`, partName: null } }, sections: [{ headers: { default: 'h' } }] };
    return m.writePackage({ body: `<p><img src="${png}"><img src="${png}"><img src="${webp}"></p>`, regions: regions as never }, [
      ['word/_rels/document.xml.rels', '//rel:Relationship[contains(@Type, "image")]/@Target'],
      ['word/_rels/header1.xml.rels', '//rel:Relationship/@Id'],
      ['word/header1.xml', '//a:blip/@r:embed'],
    ]);
  });
  expect(written.answers).toEqual([['media/image1.png', 'media/image2.png'], ['rId10'], ['rId10']]);
  expect(written.parts.filter((part) => part.startsWith('word/media/'))).toEqual(['word/media/image1.png', 'word/media/image2.png']);
});

// The HTML parser stops nesting at about 512 levels and leaves the rest beside the
// deepest element: cells outside any row, items in items.
test('a body nested 1,500 deep in tables, lists, quotes or bold is written with its inmost words, never ended by the engine\'s stack', async ({ page }) => {
  const h = await harness(page);
  const bodies = [
    '<table><tbody><tr><td>'.repeat(1500) + 'inmost' + '</td></tr></tbody></table>'.repeat(1500),
    '<ul><li>a'.repeat(1500) + 'inmost' + '</li></ul>'.repeat(1500),
    '<blockquote>'.repeat(1500) + 'inmost' + '</blockquote>'.repeat(1500),
    '<p>' + '<b>'.repeat(1500) + 'inmost' + '</b>'.repeat(1500) + '</p>',
  ];
  const outcomes = await h.evaluate(
    (m, list) =>
      Promise.all(
        list.map((body) =>
          m.writePackage({ body }, [['word/document.xml', 'count(//w:t[contains(., "inmost")])']]).then(
            (written) => written.answers[0]![0],
            (error: Error) => error.message,
          ),
        ),
      ),
    bodies,
  );
  expect(outcomes).toEqual(['1', '1', '1', '1']);
});
