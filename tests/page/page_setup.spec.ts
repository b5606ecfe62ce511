// Page setup: effective margins and distances, geometry from the real core,
// the one-line setup string and the style sheets built from a setup.
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import type { PageSetup } from '../../web/document/page_setup';

type SetupModule = typeof import('../../web/document/page_setup');

async function loadSetup(page: Page): Promise<JSHandle<SetupModule>> {
  await page.goto('/');
  return pageModule<SetupModule>(page, 'web/document/page_setup.ts');
}

const a4 = (extra: Partial<PageSetup> = {}): PageSetup => ({
  size: 'a4',
  orientation: 'portrait',
  margins: 'normal',
  ...extra,
});

test('page geometry in whole pixels', async ({ page }) => {
  const m = await loadSetup(page);
  const cases: [string, PageSetup, Record<string, number>][] = [
    [
      'A4 portrait, normal margins',
      a4(),
      { width: 794, height: 1123, top: 96, bottom: 96, left: 96, right: 96, header: 48, footer: 48, contentWidth: 602, contentHeight: 931 },
    ],
    ['Letter landscape', { size: 'letter', orientation: 'landscape', margins: 'normal' }, { width: 1056, height: 816 }],
    ['Legal portrait', { size: 'legal', orientation: 'portrait', margins: 'normal' }, { width: 816, height: 1344 }],
    ['narrow margins put the header at half the margin', a4({ margins: 'narrow' }), { top: 48, header: 24, footer: 24 }],
    ['a header distance beyond the top margin is ignored', a4({ headerDistance: 30, footerDistance: 5 }), { header: 48, footer: 19 }],
    ['a distance equal to the margin is kept', a4({ headerDistance: 25.4 }), { header: 96 }],
    ['a size outside the table is A4', a4({ size: 'b5', orientation: 'sideways' }), { width: 794, height: 1123 }],
    [
      'custom margins leaving exactly 20 mm of width',
      a4({ margins: 'custom', customMargins: { t: 10, b: 10, l: 95, r: 95 } }),
      { top: 38, left: 359, right: 359, contentWidth: 76, header: 19 },
    ],
    [
      'custom margins leaving less than 20 mm fall back to normal',
      a4({ margins: 'custom', customMargins: { t: 10, b: 10, l: 95.1, r: 95 } }),
      { top: 96, left: 96, right: 96 },
    ],
  ];
  const results = await m.evaluate(
    (mod, list) => list.map(([, setup]) => mod.pageGeometry(setup)),
    cases,
  );
  cases.forEach(([name, , expected], i) => {
    expect.soft(results[i], name).toMatchObject(expected);
  });
});

test('custom margins are valid only with 20 mm left for the text', async ({ page }) => {
  const m = await loadSetup(page);
  const custom = (t: number, b: number, l: number, r: number, orientation = 'portrait'): PageSetup =>
    a4({ orientation, margins: 'custom', customMargins: { t, b, l, r } });
  const cases: [string, PageSetup, boolean][] = [
    ['l + r = W - 20', custom(10, 10, 95, 95), true],
    ['l + r just over', custom(10, 10, 95.1, 95), false],
    ['t + b = H - 20', custom(138.5, 138.5, 10, 10), true],
    ['t + b just over', custom(138.5, 138.6, 10, 10), false],
    ['landscape uses the swapped width', custom(10, 10, 138.5, 138.5, 'landscape'), true],
    ['landscape beyond 277', custom(10, 10, 138.5, 138.6, 'landscape'), false],
    ['portrait refuses what landscape allows', custom(10, 10, 138.5, 138.5), false],
    ['zero margins', custom(0, 0, 0, 0), true],
    ['a negative margin', custom(10, -1, 10, 10), false],
    ['a margin that is not a number', custom(10, 10, Number.NaN, 10), false],
  ];
  const answers = await m.evaluate(
    (mod, list) =>
      list.map(([, setup]) => {
        const margins = mod.resolveMargins(setup);
        return { custom: !('name' in margins), margins: { t: margins.t, b: margins.b, l: margins.l, r: margins.r } };
      }),
    cases,
  );
  cases.forEach(([name, setup, valid], i) => {
    expect.soft(answers[i]?.custom, name).toBe(valid);
    expect.soft(answers[i]?.margins, name).toEqual(valid ? setup.customMargins : { t: 25.4, b: 25.4, l: 25.4, r: 25.4 });
  });

  const named = await m.evaluate((mod) => [
    mod.resolveMargins({ size: 'a4', orientation: 'portrait', margins: 'wide' }),
    mod.resolveMargins({ size: 'a4', orientation: 'portrait', margins: 'custom' }),
    mod.resolveMargins({ size: 'a4', orientation: 'portrait', margins: 'huge' }),
    // Custom margins stored beside a preset are not used.
    mod.resolveMargins({ size: 'a4', orientation: 'portrait', margins: 'moderate', customMargins: { t: 1, b: 1, l: 1, r: 1 } }),
  ]);
  expect(named.map((margins) => margins.name)).toEqual(['Wide', 'Normal', 'Normal', 'Moderate']);
});

test('setup string written from a setup', async ({ page }) => {
  const m = await loadSetup(page);
  const cases: [PageSetup, string][] = [
    [a4(), 'a4 portrait normal'],
    [
      { size: 'letter', orientation: 'landscape', margins: 'custom', customMargins: { t: 20, b: 20, l: 15, r: 15 }, headerDistance: 10, footerDistance: 8 },
      'letter landscape custom 20 20 15 15 header=10 footer=8',
    ],
    [a4({ margins: 'custom', customMargins: { t: 10, b: 10, l: 100, r: 100 } }), 'a4 portrait custom 25.4 25.4 25.4 25.4'],
    [a4({ margins: 'custom', customMargins: { t: 0.1 + 0.2, b: 19.05, l: 1e-7, r: 12.5 } }), 'a4 portrait custom 0.30000000000000004 19.05 1e-7 12.5'],
    [a4({ size: 'b5', margins: 'wide', footerDistance: 600 }), 'b5 portrait wide footer=600'],
    [a4({ headerDistance: Number.NaN, footerDistance: 0 }), 'a4 portrait normal footer=0'],
  ];
  const written = await m.evaluate((mod, list) => list.map(([setup]) => mod.formatPageSetup(setup)), cases);
  expect(written).toEqual(cases.map(([, text]) => text));
});

test('setup string read into a setup', async ({ page }) => {
  const m = await loadSetup(page);
  const cases: [string, unknown, PageSetup][] = [
    ['empty text', '', a4()],
    ['null', null, a4()],
    [
      'custom margins and an out-of-range footer',
      'letter landscape custom 10 10 10 10 header=5 footer=600',
      { size: 'letter', orientation: 'landscape', margins: 'custom', customMargins: { t: 10, b: 10, l: 10, r: 10 }, headerDistance: 5 },
    ],
    ['custom margins too wide for A5', 'a5 portrait custom 10 10 70 70', { size: 'a5', orientation: 'portrait', margins: 'normal' }],
    ['too few custom numbers', 'a4 portrait custom 10 10 10', a4()],
    ['a custom number above 500', 'legal portrait custom 10 10 10 501', { size: 'legal', orientation: 'portrait', margins: 'normal' }],
    ['an unknown orientation', 'a4 sideways wide', a4({ margins: 'wide' })],
    ['an unknown size', 'b5 landscape narrow', a4({ orientation: 'landscape', margins: 'narrow' })],
    ['an empty header value reads as 0', 'a4 portrait normal header=', a4({ headerDistance: 0 })],
    ['only the first header token counts', '  a4\tportrait  normal header=x header=4 footer=3=9 ', a4({ footerDistance: 3 })],
    ['numbers in the page\'s own notation', 'a4 portrait custom 1e1 +10 0x14 10.5 header=0x8', a4({ margins: 'custom', customMargins: { t: 10, b: 10, l: 20, r: 10.5 }, headerDistance: 8 })],
    ['a negative distance', 'a4 portrait normal footer=-1', a4()],
  ];
  const read = await m.evaluate((mod, list) => list.map(([, text]) => mod.parsePageSetup(text)), cases);
  cases.forEach(([name, , expected], i) => expect.soft(read[i], name).toEqual(expected));

  // What the program writes it reads back unchanged.
  const roundTrips = await m.evaluate((mod) =>
    [
      'a4 portrait normal',
      'letter landscape custom 20 20 15 15 header=10 footer=8',
      'a5 landscape moderate header=0.30000000000000004',
      'legal portrait custom 12.7 19.05 0 31.75 footer=0',
    ].map((text) => [text, mod.formatPageSetup(mod.parsePageSetup(text))]),
  );
  for (const [text, again] of roundTrips) expect(again).toBe(text);
});

test('page rule of a setup', async ({ page }) => {
  const m = await loadSetup(page);
  const rules = await m.evaluate((mod) => [
    mod.pageRuleCss({ size: 'a4', orientation: 'portrait', margins: 'normal' }),
    mod.pageRuleCss({ size: 'letter', orientation: 'landscape', margins: 'custom', customMargins: { t: 20, b: 15, l: 10, r: 5 } }),
    mod.pageRuleCss({ size: 'a5', orientation: 'portrait', margins: 'moderate' }),
  ]);
  expect(rules).toEqual([
    '@page { size: 210mm 297mm; margin: 25.4mm 25.4mm 25.4mm 25.4mm; }',
    '@page { size: 279.4mm 215.9mm; margin: 20mm 5mm 15mm 10mm; }',
    '@page { size: 148mm 210mm; margin: 25.4mm 19.05mm 25.4mm 19.05mm; }',
  ]);
});

test('document styles apply only inside their scope', async ({ page }) => {
  const m = await loadSetup(page);
  const seen = await m.evaluate((mod) => {
    const style = document.createElement('style');
    style.textContent = mod.documentCss('.scope-under-test');
    document.head.append(style);
    const host = document.createElement('div');
    host.innerHTML =
      '<div class="scope-under-test"><p>in</p><h1>heading</h1><table><tr><td><p>cell</p></td></tr></table></div><p>out</p>';
    document.body.append(host);
    const styleOf = (selector: string) => getComputedStyle(host.querySelector(selector)!);
    const inside = styleOf('.scope-under-test > p');
    const heading = styleOf('h1');
    const cell = styleOf('td > p');
    const outside = styleOf(':scope > p');
    const scope = styleOf('.scope-under-test');
    const selectors = Array.from(style.sheet!.cssRules).map((rule) => (rule as CSSStyleRule).selectorText);
    return {
      insideMargin: inside.marginBottom,
      outsideMargin: outside.marginBottom,
      headingSize: heading.fontSize,
      headingColour: heading.color,
      cellMargin: cell.marginBottom,
      scopeWhiteSpace: scope.whiteSpace,
      scopeSize: scope.fontSize,
      selectors,
    };
  });
  // 8pt, 20pt and 11pt at 96 pixels per inch.
  expect(seen.insideMargin).toBe('10.6667px');
  expect(seen.outsideMargin).not.toBe(seen.insideMargin);
  expect(seen.headingSize).toBe('26.6667px');
  expect(seen.headingColour).toBe('rgb(15, 71, 97)');
  expect(seen.cellMargin).toBe('0px');
  expect(seen.scopeWhiteSpace).toBe('pre-wrap');
  expect(seen.scopeSize).toBe('14.6667px');
  expect(seen.selectors).toHaveLength(22);
  expect(seen.selectors[0]).toBe('.scope-under-test');
  for (const selector of seen.selectors) {
    for (const part of selector.split(',')) expect(part.trim().startsWith('.scope-under-test')).toBe(true);
  }

  const texts = await m.evaluate((mod) => [mod.documentCss('.page-region-content'), mod.documentCss('#flow')]);
  expect(texts[0]).toContain('.page-region-content td > p, .page-region-content th > p {');
  expect(texts[1]).toContain('#flow li > ul, #flow li > ol {');
  expect(texts[1]?.startsWith('#flow { font-family: Aptos, Calibri, "Segoe UI", Arial, sans-serif;')).toBe(true);
});

test('a saved file is styled as one page of the setup', async ({ page }) => {
  const m = await loadSetup(page);
  const seen = await m.evaluate((mod) => {
    const setup = { size: 'letter', orientation: 'portrait', margins: 'narrow' };
    const text = mod.standalonePageCss(setup);
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(text);
    const rules = Array.from(sheet.cssRules);
    const screen = rules.find((rule) => rule instanceof CSSMediaRule && rule.conditionText === 'screen') as CSSMediaRule;
    const print = rules.find((rule) => rule instanceof CSSMediaRule && rule.conditionText === 'print') as CSSMediaRule;
    const body = Array.from(screen.cssRules).find((rule) => (rule as CSSStyleRule).selectorText === 'body') as CSSStyleRule;
    return {
      startsWithBreak: text.startsWith('\n'),
      pageRule: rules[0] instanceof CSSPageRule,
      hasPageRule: text.includes(mod.pageRuleCss(setup)),
      width: body.style.width,
      minHeight: body.style.minHeight,
      padding: body.style.padding,
      boxSizing: body.style.boxSizing,
      printMargin: (print.cssRules[0] as CSSStyleRule).style.margin,
    };
  });
  // Letter with narrow margins: 816 x 1056 px, 48 px margins.
  expect(seen).toEqual({
    startsWithBreak: true,
    pageRule: true,
    hasPageRule: true,
    width: '720px',
    minHeight: '960px',
    padding: '48px',
    boxSizing: 'content-box',
    printMargin: '0px',
  });
});

test('the default setup cannot be changed by accident', async ({ page }) => {
  const m = await loadSetup(page);
  const outcome = await m.evaluate((mod) => {
    try {
      (mod.DEFAULT_PAGE_SETUP as { size: string }).size = 'letter';
    } catch {
      // Frozen: strict code throws.
    }
    const copy = { ...mod.DEFAULT_PAGE_SETUP };
    copy.size = 'a5';
    return { size: mod.DEFAULT_PAGE_SETUP.size, copy: copy.size, keys: Object.keys(mod.DEFAULT_PAGE_SETUP) };
  });
  expect(outcome).toEqual({ size: 'a4', copy: 'a5', keys: ['size', 'orientation', 'margins'] });
});
