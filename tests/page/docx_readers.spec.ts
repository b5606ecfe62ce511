// Our Word files read by other programs: Python's ZIP and XML readers check
// the container, pandoc reads the structure back, and LibreOffice (when it is
// installed; it is too large to install for the tests) reads the text back.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, expect, pageModule } from './fixtures';

type Harness = typeof import('./docx_export_harness');

const BODY =
  '<h1>Report</h1><p>Plain <b>bold</b> <i>italic</i> <a href="https://example.com/">link</a></p>' +
  '<ol start="3"><li>three</li><li>four</li></ol><ul><li>dot</li></ul>' +
  '<table><tbody><tr><td colspan="2">wide</td></tr><tr><td>a</td><td>b</td></tr></tbody></table>' +
  '<p><img src="PICTURE"></p><hr class="section-break"><p>After break</p>';
const REGIONS = {
  stories: {
    h: { kind: 'header', html: '<p>Top words</p>', partName: null },
    f: { kind: 'footer', html: '<p>Bottom words</p>', partName: null },
  },
  sections: [{ headers: { default: 'h' }, footers: { default: 'f' } }],
};

let folder: string;
let file: string;

test.beforeAll(async ({ browser }) => {
  const page = await browser.newPage();
  await page.goto('/');
  const h = await pageModule<Harness>(page, 'tests/page/docx_export_harness.ts');
  const { bytes } = await h.evaluate(
    (m, [body, regions]) => m.writePackage({ body: body.replace('PICTURE', m.pictureUrl(30, 20)), regions: regions as never, title: 'Report' }, []),
    [BODY, REGIONS] as const,
  );
  await page.close();
  folder = mkdtempSync(join(tmpdir(), 'brinmor-docx-'));
  file = join(folder, 'report.docx');
  writeFileSync(file, Uint8Array.from(bytes));
});

test.afterAll(() => rmSync(folder, { recursive: true, force: true }));

test('Python reads the container: CRCs hold, content types first, pictures stored, every part well-formed, headers and footers hold their words', () => {
  const script = new URL('./readers/check_package.py', import.meta.url).pathname;
  const report = JSON.parse(execFileSync('python3', [script, file], { encoding: 'utf8' }));
  expect(report.badCrc).toBeNull();
  expect(report.illFormed).toEqual([]);
  expect(report.entries[0]).toEqual(['[Content_Types].xml', 'deflated']);
  expect(report.entries.filter(([name]: [string]) => name.startsWith('word/media/'))).toEqual([['word/media/image1.png', 'stored']]);
  expect(report.stories).toEqual({ 'word/header1.xml': 'Top words', 'word/footer2.xml': 'Bottom words' });
});

test('pandoc reads back the headings, formatting, link, lists, table spans, picture and the text after a section break', () => {
  const native = execFileSync('pandoc', ['-f', 'docx', '-t', 'native', file], { encoding: 'utf8' });
  const flat = native.replace(/\s+/g, ' ');
  for (const pattern of [
    /Header 1 \( "report" , \[\] , \[\] \) \[ Str "Report" \]/,
    /Strong \[ Str "bold" \]/,
    /Emph \[ Str "italic" \]/,
    /Link \( "" , \[\] , \[\] \) \[ Str "link" \] \( "https:\/\/example\.com\/" , "" \)/,
    /OrderedList \( 3 , Decimal , Period \) \[ \[ (Plain|Para) \[ Str "three" \] \] , \[ (Plain|Para) \[ Str "four" \] \] \]/,
    /BulletList \[ \[ (Plain|Para) \[ Str "dot" \] \] \]/,
    /\(ColSpan 2\) \[ Plain \[ Str "wide" \] \]/,
    /Image \( "" , \[\] , \[ \( "width" , "0\.3125in" \) , \( "height" , "0\.208\d*in" \) \] \)/,
    /Para \[ Str "After" , Space , Str "break" \]/,
  ]) {
    expect(flat, String(pattern)).toMatch(pattern);
  }
});

test('LibreOffice reads back the text in order', () => {
  test.skip(!existsSync('/usr/bin/soffice'), 'LibreOffice is not installed');
  test.setTimeout(120_000);
  execFileSync('soffice', [
    '--headless', `-env:UserInstallation=file://${folder}/profile`, '--convert-to', 'txt:Text (encoded):UTF8', '--outdir', folder, file,
  ], { stdio: 'ignore', timeout: 110_000 });
  const lines = readFileSync(join(folder, 'report.txt'), 'utf8').replace(/^\uFEFF/, '').split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  expect(lines).toEqual(['Report', 'Plain bold italic link', '3. three', '4. four', '• dot', 'wide', 'a', 'b', 'After break']);
});

// [case, editor HTML, every word the editor shows, in order]
const NESTINGS: [string, string, string[]][] = [
  ['text after a list nested in a list item', '<ul><li>a<ul><li>b</li></ul>tail</li></ul>', ['a', 'b', 'tail']],
  [
    'three levels, with text after each nested list',
    '<ol><li>one<ul><li>two<ol><li>three</li></ol>after three</li></ul>after two</li></ol>',
    ['one', 'two', 'three', 'after', 'three', 'after', 'two'],
  ],
  ['a table in a list item, with text after it', '<ul><li>item<table><tbody><tr><td>cell</td></tr></tbody></table>after table</li></ul>', ['item', 'cell', 'after', 'table']],
  ['a table opening a list item', '<ul><li><table><tbody><tr><td>left</td><td>right</td></tr></tbody></table>below</li></ul>', ['left', 'right', 'below']],
  ['a list in a table cell, with text after it', '<table><tbody><tr><td><ul><li>x</li></ul>after list</td></tr></tbody></table>', ['x', 'after', 'list']],
  ['text in a list outside its items', '<ul>loose<li>item</li>more</ul>', ['loose', 'item', 'more']],
  ['a block of paragraphs opening a list item', '<ul><li><div><p>first</p><p>second</p></div>third</li></ul>', ['first', 'second', 'third']],
  ['a table caption', '<table><caption>Caption words</caption><tbody><tr><td>c</td></tr></tbody></table>', ['Caption', 'words', 'c']],
];

/** Every Str of pandoc's reading, in order. */
function pandocWords(path: string): string[] {
  const words: string[] = [];
  const walk = (node: unknown): void => {
    if (Array.isArray(node)) node.forEach(walk);
    else if (node && typeof node === 'object') {
      const { t, c } = node as { t?: string; c?: unknown };
      if (t === 'Str' && typeof c === 'string') words.push(c);
      else Object.values(node).forEach(walk);
    }
  };
  walk(JSON.parse(execFileSync('pandoc', ['-f', 'docx', '-t', 'json', path], { encoding: 'utf8' })).blocks);
  return words;
}

test('every word the editor shows reaches the Word file, however lists, tables and text nest (pandoc and Python read it back)', async ({ page }) => {
  await page.goto('/');
  const h = await pageModule<Harness>(page, 'tests/page/docx_export_harness.ts');
  const files = await h.evaluate(
    (m, list) => Promise.all(list.map(async (body) => (await m.writePackage({ body }, [])).bytes)),
    NESTINGS.map(([, body]) => body),
  );
  const paths = files.map((bytes, i) => {
    const path = join(folder, `nesting${i}.docx`);
    writeFileSync(path, Uint8Array.from(bytes));
    return path;
  });
  const script = new URL('./readers/docx_words.py', import.meta.url).pathname;
  const python: string[][] = JSON.parse(execFileSync('python3', [script, ...paths], { encoding: 'utf8' }));
  NESTINGS.forEach(([name, , words], i) => {
    expect.soft(python[i], `Python: ${name}`).toEqual(words);
    expect.soft(pandocWords(paths[i]!), `pandoc: ${name}`).toEqual(words);
  });
});
