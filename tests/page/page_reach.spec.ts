// What foreign HTML may ask of a page: lengths past the largest page Word allows
// (22 in, 2,112 px) once made a 1 KB file lay out tens of thousands of pages,
// so the cleaner brings them within it; values a page can show pass as they are.
// Neighbouring inline elements of one look are joined, which WebKit needs to
// break a long word into lines in linear time.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';

type SanitizeModule = typeof import('../../web/formats/html_text/sanitize');

async function cleaned(page: Page, fragments: readonly string[]): Promise<string[]> {
  await page.goto('/');
  const sanitize = await pageModule<SanitizeModule>(page, 'web/formats/html_text/sanitize.ts');
  return sanitize.evaluate((m, list) => list.map((html) => m.sanitizeFragment(html)), fragments);
}

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// [name, foreign HTML, what the cleaner makes of it]
const BOUNDED: [string, string, string][] = [
  ['a padding of 1e8 px', '<p style="padding-bottom: 1e8px">x</p>', '<p style="padding-bottom: 2112px;">x</p>'],
  ['a margin of 1e8 px', '<p style="margin-top: 1e8px">x</p>', '<p style="margin-top: 2112px;">x</p>'],
  ['a negative margin', '<p style="margin-top: -1e8px">x</p>', '<p style="margin-top: -2112px;">x</p>'],
  ['a minimum height', '<p style="min-height: 100000000px">x</p>', '<p style="min-height: 2112px;">x</p>'],
  ['a line height in pixels', '<p style="line-height: 1e8px">x</p>', '<p style="line-height: 2112px;">x</p>'],
  ['a line height of lines, at most 132', '<p style="line-height: 100000000">x</p>', '<p style="line-height: 132;">x</p>'],
  ['a line height in percent of the font', '<p style="line-height: 1e8%">x</p>', '<p style="line-height: 13200%;">x</p>'],
  ['a cell height', '<table><tbody><tr><td style="height: 1e8px">x</td></tr></tbody></table>', '<table><tbody><tr><td style="height: 2112px;">x</td></tr></tbody></table>'],
  ['a font size, at most 1,638 pt', '<p style="font-size: 1000000px">x</p>', '<p style="font-size: 2184px;">x</p>'],
  ['a font size in points', '<p style="font-size: 5000pt">x</p>', '<p style="font-size: 1638pt;">x</p>'],
  [
    'fonts relative to their parent\'s multiply no further than 1,638 pt',
    '<p><span style="font-size: 136em">a<span style="font-size: 13600%">b<b style="font-size: 2em">c</b></span></span></p>',
    '<p><span style="font-size: 136em;">a<span style="font-size: 2184px;">b<b style="font-size: 2184px;">c</b></span></span></p>',
  ],
  ['a padding in inches', '<p style="padding-top: 100in">x</p>', '<p style="padding-top: 22in;">x</p>'],
  ['a padding in ems, as if of a 16 px font', '<p style="padding: 1e8em">x</p>', '<p style="padding: 132em;">x</p>'],
  ['a padding in percent of the widest text column', '<p style="padding-bottom: 1e6%">x</p>', '<p style="padding-bottom: 157.14%;">x</p>'],
  ['a height in view heights', '<div style="height: 1e6vh">x</div>', '<div style="height: 132vh;">x</div>'],
  ['a computed length goes, the rest stays', '<p style="padding-bottom: calc(1px * 100000000); color: red">x</p>', '<p style="color: red;">x</p>'],
  ['a length from a custom property goes with it', '<p style="--tall: 1e8px; padding-top: var(--tall)">x</p>', '<p>x</p>'],
  ['a cell height attribute', '<table><tbody><tr><td height="100000000">x</td></tr></tbody></table>', '<table><tbody><tr><td height="2112">x</td></tr></tbody></table>'],
  ['table spacing attributes', '<table cellpadding="100000000" cellspacing="99999999%"><tbody><tr><td>x</td></tr></tbody></table>', '<table cellpadding="2112" cellspacing="157%"><tbody><tr><td>x</td></tr></tbody></table>'],
  ['a rule height', '<hr size="100000000">', '<hr size="2112">'],
  ['a picture a pixel wide and 1e8 tall keeps its proportions', '<img width="1" height="100000000">', '<img width="0.000021" height="2112">'],
  ['a picture wider than the page keeps its proportions', '<img width="5000" height="2500">', '<img width="2112" height="1056">'],
  ['a picture 1e8 tall takes its width from its own proportions', `<img src="${PNG}" height="100000000">`, `<img src="${PNG}" height="2112" width="2112">`],
  ['spacing around a picture', '<img vspace="100000000" alt="">', '<img vspace="2112" alt="">'],
];

const UNCHANGED: [string, string][] = [
  ['spacing, line height and font size a page shows', '<p style="margin-top: 12pt; line-height: 1.5; font-size: 72pt; padding-left: 0.5in;">x</p>'],
  ['the largest lengths themselves', '<p style="padding-bottom: 2112px; line-height: 1584pt; font-size: 1638pt;">x</p>'],
  ['fonts relative to their parent\'s that a page shows', '<p style="font-size: 2em;"><span style="font-size: 150%;">x<b style="font-size: 72pt;">y</b></span></p>'],
  ['colours, angles and times are no lengths', '<p style="color: rgb(30, 142, 142); transform: rotate(720deg); transition-duration: 5000s;">x</p>'],
  ['numbers inside an address', '<p style="background-image: url(&quot;a100000000px.png&quot;);">x</p>'],
  ['a picture that fits a page', `<p><img src="${PNG}" width="600" height="400"></p>`],
  ['a row height that fits', '<table><tbody><tr><td height="40">x</td></tr></tbody></table>'],
];

// [name, foreign HTML, what the cleaner makes of it]
const JOINED: [string, string, string][] = [
  ['neighbouring bold elements', '<p><b>a</b><b>b</b><b>c</b></p>', '<p><b>abc</b></p>'],
  ['neighbouring spans of one colour', '<p><span style="color: red">a</span><span style="color: red">b</span></p>', '<p><span style="color: red;">ab</span></p>'],
  ['nested alike on both sides', '<p><b><i>a</i></b><b><i>b</i></b></p>', '<p><b><i>ab</i></b></p>'],
  ['spans of two colours stay apart', '<p><span style="color: red">a</span><span style="color: blue">b</span></p>', '<p><span style="color: red;">a</span><span style="color: blue;">b</span></p>'],
  ['spans with a margin stay apart, each drawing its own', '<p><span style="margin-left: 4px">a</span><span style="margin-left: 4px">b</span></p>', '<p><span style="margin-left: 4px;">a</span><span style="margin-left: 4px;">b</span></p>'],
  ['text between them keeps them apart', '<p><b>a</b> <b>b</b></p>', '<p><b>a</b> <b>b</b></p>'],
  ['links stay apart', '<p><a href="https://example.com/">a</a><a href="https://example.com/">b</a></p>', '<p><a href="https://example.com/">a</a><a href="https://example.com/">b</a></p>'],
  ['different attributes stay apart', '<p><b title="x">a</b><b title="y">b</b></p>', '<p><b title="x">a</b><b title="y">b</b></p>'],
];

test('lengths past what a page can show are brought within it, in styles and size attributes', async ({ page }) => {
  const results = await cleaned(page, BOUNDED.map(([, html]) => html));
  BOUNDED.forEach(([name, , expected], i) => expect.soft(results[i], name).toBe(expected));
});

test('lengths a page can show pass unchanged', async ({ page }) => {
  const results = await cleaned(page, UNCHANGED.map(([, html]) => html));
  UNCHANGED.forEach(([name, html], i) => expect.soft(results[i], name).toBe(html));
});

test('neighbouring inline elements of one look are joined, others kept apart', async ({ page }) => {
  const results = await cleaned(page, JOINED.map(([, html]) => html));
  JOINED.forEach(([name, , expected], i) => expect.soft(results[i], name).toBe(expected));
});

test('a paragraph of 99,999 bold letters is one bold word, laid out at once', async ({ page }) => {
  const [html] = await cleaned(page, [`<p>${'<b>x</b>'.repeat(99999)}</p>`]);
  expect(html).toBe(`<p><b>${'x'.repeat(99999)}</b></p>`);
});
