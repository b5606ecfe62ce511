// The standalone HTML file and the plain-text rules: what the program writes
// it reads back whole, foreign HTML is cleaned, a text file keeps its line
// ending, and text becomes paragraphs and back.
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import type { RegionsSnapshot } from '../../web/document/regions_snapshot';
import type { PageSetup } from '../../web/document/page_setup';

type Format = typeof import('../../web/formats/html_text/html_format');
type TextFormat = typeof import('../../web/formats/html_text/text_format');
type Look = typeof import('../../web/shell/document/html_page_look');

async function modules(page: Page): Promise<{ format: JSHandle<Format>; look: JSHandle<Look> }> {
  await page.goto('/');
  return {
    format: await pageModule<Format>(page, 'web/formats/html_text/html_format.ts'),
    look: await pageModule<Look>(page, 'web/shell/document/html_page_look.ts'),
  };
}

function roundTrip(handles: { format: JSHandle<Format>; look: JSHandle<Look> }, content: { body: string; setup: PageSetup; title: string; regions?: unknown }) {
  return handles.format.evaluate(
    (m, [look, content]) => {
      const file = m.writeHtml(content as Parameters<typeof m.writeHtml>[0], look.HTML_PAGE_LOOK);
      return { file, read: m.readHtml(file, look.HTML_PAGE_LOOK) };
    },
    [handles.look, content] as const,
  );
}

const headerFooter: RegionsSnapshot = {
  version: 1,
  evenAndOddHeaders: true,
  stories: {
    h: { kind: 'header', html: '<p>Head &amp; "quoted" &lt;tag&gt;</p>', partName: null },
    f: { kind: 'footer', html: '<p>Foot</p>', partName: 'word/footer1.xml' },
    e: { kind: 'header', html: '<p>Even head</p>', partName: null },
  },
  sections: [
    {
      differentFirstPage: true,
      pageNumbering: { start: 3, format: 'decimal' },
      headers: { default: 'h', first: 'h', even: 'e' },
      footers: { default: 'f', first: 'f', even: 'f' },
    },
  ],
};

const identityCases: { fault: string; body: string; setup: PageSetup; title: string; regions?: RegionsSnapshot }[] = [
  {
    fault: 'white space of the program\'s own body is collapsed',
    body: '<p>two  spaces\tand a tab</p><p>  leading</p>',
    setup: { size: 'a4', orientation: 'portrait', margins: 'normal' },
    title: 'Plain',
  },
  {
    fault: 'a custom setup with distances is lost',
    body: '<h1>Title</h1><p class="title">x</p>',
    setup: { size: 'letter', orientation: 'landscape', margins: 'custom', customMargins: { t: 10, b: 12.5, l: 20, r: 30 }, headerDistance: 5, footerDistance: 6.25 },
    title: 'Odd <title> & "name"',
  },
  {
    fault: 'headers and footers are lost or leak into the body',
    body: '<p>body</p>',
    setup: { size: 'a5', orientation: 'portrait', margins: 'wide' },
    title: 'Regions',
    regions: headerFooter,
  },
];

for (const { fault, body, setup, title, regions } of identityCases) {
  test(`writeHtml then readHtml gives the document back: ${fault}`, async ({ page }) => {
    const handles = await modules(page);
    const { read } = await roundTrip(handles, { body, setup, title, regions });
    const expectedRegions = regions
      ? await handles.format.evaluate((m, r) => m.sanitizeRegions(r), regions)
      : null;
    expect(read).toEqual({ html: body, setup, title, regions: expectedRegions });
  });
}

test('the head lines, the regions meta escaped into one attribute, and the views placed by the setup', async ({ page }) => {
  const handles = await modules(page);
  const { file, read } = await roundTrip(handles, { body: '<p>b</p>', setup: { size: 'a4', orientation: 'portrait', margins: 'narrow', headerDistance: 4 }, title: 't', regions: headerFooter });
  expect(read.regions!.sections[0]).toEqual(headerFooter.sections[0]);
  expect(Object.keys(read.regions!.stories).sort()).toEqual(['e', 'f', 'h']);
  const lines = file.split('\n');
  expect(lines.slice(0, 7)).toEqual([
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    '<meta name="generator" content="BrinmorWrite 1.1.7 (18)">',
    '<meta name="brinmorwrite:page" content="a4 portrait narrow header=4">',
  ]);
  expect(lines[7]).toMatch(/^<meta name="brinmorwrite:regions" content="\{&quot;version&quot;:1,/);
  const content = /content="(.*)">$/.exec(lines[7]!)![1]!;
  expect(content).not.toMatch(/["<>]/);
  expect(lines.at(-3)).toBe('<body><header data-brinmorwrite-region-view="header"><p>Head &amp; "quoted" &lt;tag&gt;</p></header><p>b</p><footer data-brinmorwrite-region-view="footer"><p>Foot</p></footer></body>');
  expect(lines.at(-2)).toBe('</html>');
  expect(lines.at(-1)).toBe('');
  // Narrow margins are 12.7 mm (48 px); the header sits 4 mm (15 px, as the core rounds it) down,
  // the footer at the default half margin, 6.35 mm (24 px); in print both move by the margin.
  expect(file).toContain('\nbody > [data-brinmorwrite-region-view] { position:absolute; left:48px; right:48px; margin:0; }');
  for (const rule of ['header[data-brinmorwrite-region-view] { top:15px; }', 'footer[data-brinmorwrite-region-view] { bottom:24px; }', 'header[data-brinmorwrite-region-view] { top:-33px; }', 'footer[data-brinmorwrite-region-view] { bottom:-24px; } }</style>']) {
    expect(file).toContain(`\nbody > ${rule}`);
  }
  expect(file).toContain('@media print { body > [data-brinmorwrite-region-view] { position:fixed; left:0; right:0; }');
});

const readCases: { fault: string; file: string; expected: Record<string, unknown> }[] = [
  {
    fault: 'broken regions JSON loses the body or its header and footer elements',
    file:
      '<!doctype html><meta name="brinmorwrite:page" content="a4 portrait normal"><meta name="brinmorwrite:regions" content="{broken">' +
      '<body><header data-brinmorwrite-region-view="header"><p>H</p></header><p>b</p></body>',
    expected: { regions: null, html: '<header><p>H</p></header><p>b</p>' },
  },
  {
    fault: 'foreign HTML keeps white space a browser would not show, or its scripts',
    file: '<html><head><title>  Some\n  page </title></head><body>\n  <p>a   b</p>\n<script>alert(1)</script>  <p onclick="x()">c</p>\n</body></html>',
    expected: { title: 'Some page', html: '<p>a b</p><p>c</p>', setup: { size: 'a4', orientation: 'portrait', margins: 'normal' }, regions: null },
  },
  {
    fault: 'a file without meta data gets anything but the default setup',
    file: '<p>x</p>',
    expected: { setup: { size: 'a4', orientation: 'portrait', margins: 'normal' }, title: '', html: '<p>x</p>' },
  },
];

for (const { fault, file, expected } of readCases) {
  test(`readHtml: ${fault}`, async ({ page }) => {
    const { format, look } = await modules(page);
    expect(await format.evaluate((m, [look, file]) => m.readHtml(file, look.HTML_PAGE_LOOK), [look, file] as const)).toMatchObject(expected);
  });
}

test('blank stories write no regions meta, no views and no view rules; zero-width spaces leave the body', async ({ page }) => {
  const handles = await modules(page);
  const blank = { ...headerFooter, stories: { h: { kind: 'header', html: '<p><br></p>', partName: null } } };
  const { file } = await roundTrip(handles, { body: '<p>a\u200bb</p>', setup: { size: 'a4', orientation: 'portrait', margins: 'normal' }, title: 't', regions: blank });
  const lines = file.split('\n');
  expect(lines[7]).toBe('');
  expect(file).not.toContain('data-brinmorwrite-region-view');
  expect(file).toContain('<body><p>ab</p></body>');
});

test('the line ending of a text is its first break, a carriage return before a line feed counting as the pair', async ({ page }) => {
  await page.goto('/');
  const text = await pageModule<TextFormat>(page, 'web/formats/html_text/text_format.ts');
  const cases: [string, string][] = [
    ['a\r\nb\nc', '\r\n'],
    ['a\rb\r\nc', '\r'],
    ['a\nb\r\nc', '\n'],
    ['no break', '\n'],
    ['', '\n'],
    ['\r\n', '\r\n'],
  ];
  expect(await text.evaluate((m, cases) => cases.map(([input]) => m.lineEndingOf(input)), cases)).toEqual(cases.map(([, ending]) => ending));
  expect(await text.evaluate((m) => [m.textForFile('a\nb\n', '\r\n'), m.textForFile('a', '\r')])).toEqual(['a\r\nb\r\n', 'a']);
  // A byte-order mark is not part of the text.
  expect(await text.evaluate((m) => m.decodeText(new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0x69])))).toBe('hi');
});

test.describe('plain text to paragraphs and back', () => {
  async function textFormat(page: Page): Promise<JSHandle<TextFormat>> {
    await page.goto('/');
    return pageModule<TextFormat>(page, 'web/formats/html_text/text_format.ts');
  }

  test('a line becomes a paragraph, an empty one a paragraph holding a break', async ({ page }) => {
    const text = await textFormat(page);
    const cases: [string, string][] = [
      ['', '<p><br></p>'],
      ['one\r\n\r\ntwo', '<p>one</p><p><br></p><p>two</p>'],
      ['a\rb\nc', '<p>a</p><p>b</p><p>c</p>'],
      ['last line\n', '<p>last line</p><p><br></p>'],
      ['1 < 2 & "q" > 0', '<p>1 &lt; 2 &amp; "q" &gt; 0</p>'],
      ['  spaces\tkept  ', '<p>  spaces\tkept  </p>'],
      ['lone\rreturns\rhere', '<p>lone</p><p>returns</p><p>here</p>'],
      ['mixed\r\n\rbreaks\n\r\n', '<p>mixed</p><p><br></p><p>breaks</p><p><br></p><p><br></p>'],
      ['\r', '<p><br></p><p><br></p>'],
      ['<b>tags</b> &amp; 1 < 2 > 0 "q" \'s\'', '<p>&lt;b&gt;tags&lt;/b&gt; &amp;amp; 1 &lt; 2 &gt; 0 "q" \'s\'</p>'],
    ];
    const html = await text.evaluate((m, list) => list.map(([input]) => m.textToHtml(input)), cases);
    expect(html).toEqual(cases.map(([, expected]) => expected));
  });

  test('a body gives its blocks on lines of their own and its cells separated by tabs', async ({ page }) => {
    const text = await textFormat(page);
    const cases: [string, string][] = [
      ['<p>a</p><p></p><p>b</p>', 'a\n\nb'],
      ['<p>a</p><p><br></p><p>b</p>', 'a\n\nb'],
      ['<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>', 'a\tb\nc\td'],
      ['<p>line<br>break</p>', 'line\nbreak'],
      ['<ul><li>one</li><li>two</li></ul><p>after</p>', 'one\ntwo\nafter'],
      ['<p>x<b>y</b> z</p><script>bad()</script><style>p{}</style>', 'xy z'],
      ['<p>x<!-- note -->y</p>', 'xy'],
      ['<table><tbody><tr><th>a</th><td><br></td><td>c</td></tr><tr><td><p>d</p><p>e</p></td><td>f</td></tr></tbody></table>', 'a\t\tc\nd\ne\tf'],
      ['<ol><li>one<ul><li>nested</li></ul></li><li><br></li></ol><blockquote>quote</blockquote><pre>pre\n  formatted</pre>', 'one\nnested\n\nquote\npre\n  formatted'],
      ['<h1>title</h1>text between<div>in a div<br><br></div><section><p>a</p></section><hr><p>&nbsp;x&nbsp;</p>', 'title\ntext between\nin a div\n\n\na\n\n\u00a0x\u00a0'],
      ['', ''],
    ];
    const got = await text.evaluate((m, list) => list.map(([html]) => m.htmlToText(html)), cases);
    expect(got).toEqual(cases.map(([, expected]) => expected));
  });

  test('text made into paragraphs gives the same text back, its line endings made one', async ({ page }) => {
    const text = await textFormat(page);
    const texts = [
      'one\r\ntwo\r\n',
      'mixed\r\n\rbreaks\n\r\n',
      'tabs\tinside\t\tand\tat the end\t',
      '\n\nempty lines\n\n\nbetween\n\n',
      '  leading and trailing spaces  \n   \n\u00a0nbsp\u00a0',
      'non-BMP \u{1f600}\u{1d11e} and a lone surrogate \ud800 end',
      '<b>tags</b> & entities &amp; &lt;p&gt; 1 < 2 > 0 "quoted" \'single\'',
      '',
      '\r',
    ];
    const back = await text.evaluate((m, list) => list.map((input) => m.htmlToText(m.textToHtml(input))), texts);
    expect(back).toEqual(texts.map((input) => input.replace(/\r\n?/g, '\n')));
  });
});
