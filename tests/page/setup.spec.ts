// Page setup: the Layout menu and Page box controls in the running
// application, and the rules of `setSetup` on a page of its own.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { openApp } from './app_page';
import type { PageSetup } from '../../web/document/page_setup';
import type { SetSetupOptions } from '../../web/layout/setup_apply';

const REFUSED = 'Leave at least 20 mm for the document text.';

function appState(page: Page) {
  return page.evaluate(() => {
    const app = window.__brinmorwrite!;
    const sheet = document.querySelector<HTMLElement>('#sheets > .sheet')!;
    const checked = (attribute: string) =>
      Array.from(document.querySelectorAll<HTMLElement>(`[${attribute}].checked`), (el) => el.getAttribute(attribute));
    const value = (id: string) => (document.getElementById(id) as HTMLSelectElement).value;
    return {
      setup: JSON.parse(JSON.stringify(app.doc.setup)) as PageSetup,
      sheet: [sheet.offsetWidth, sheet.offsetHeight],
      flowLeft: app.editor.flow.offsetLeft,
      checked: [checked('data-size'), checked('data-orientation'), checked('data-margins')].flat(),
      selects: [value('page-size'), value('page-orientation'), value('page-margins')],
      dirty: app.editor.history.dirty,
      steps: app.editor.history.states.map((entry) => entry.label),
      title: document.title,
    };
  });
}

test('the Layout menu and the Page box list the sizes and margin presets', async ({ page }) => {
  await openApp(page);
  const lists = await page.evaluate(() => {
    const texts = (selector: string) => Array.from(document.querySelectorAll(selector), (el) => el.textContent);
    const values = (selector: string) =>
      Array.from(document.querySelectorAll<HTMLElement>(selector), (el) => el.getAttribute('value') ?? el.dataset.size ?? el.dataset.margins);
    return {
      sizeMenu: texts('#size-menu > button'),
      sizeKeys: values('#size-menu > button'),
      sizeOptions: texts('#page-size > option'),
      marginsMenu: texts('#margins-menu > button'),
      marginOptions: values('#page-margins > option'),
      marginTexts: texts('#page-margins > option'),
    };
  });
  expect(lists).toEqual({
    sizeMenu: ['A4  (210 × 297 mm)', 'Letter  (215.9 × 279.4 mm)', 'Legal  (215.9 × 355.6 mm)', 'A5  (148 × 210 mm)'],
    sizeKeys: ['a4', 'letter', 'legal', 'a5'],
    sizeOptions: ['A4', 'Letter', 'Legal', 'A5'],
    marginsMenu: ['Normal', 'Narrow', 'Moderate', 'Wide'],
    marginOptions: ['normal', 'narrow', 'moderate', 'wide', 'custom'],
    marginTexts: ['Normal', 'Narrow', 'Moderate', 'Wide', 'Custom'],
  });
  const start = await appState(page);
  expect(start).toMatchObject({
    setup: { size: 'a4', orientation: 'portrait', margins: 'normal' },
    sheet: [794, 1123],
    flowLeft: 96,
    checked: ['a4', 'portrait', 'normal'],
    selects: ['a4', 'portrait', 'normal'],
    dirty: false,
    steps: ['New document'],
    title: 'Untitled — Brinmor Write',
  });
});

test('a setup change marks the document unsaved without an undo step', async ({ page }) => {
  await openApp(page);
  await page.selectOption('#page-size', 'letter');
  expect(await appState(page)).toMatchObject({
    setup: { size: 'letter', orientation: 'portrait', margins: 'normal' },
    sheet: [816, 1056],
    checked: ['letter', 'portrait', 'normal'],
    selects: ['letter', 'portrait', 'normal'],
    dirty: true,
    steps: ['New document'],
    title: '• Untitled — Brinmor Write',
  });
  await expect(page.locator('#doc-title')).toHaveText('Untitled •');
  await expect(page.locator('#doc-title > span.dirty')).toHaveText(' •');

  // Undo has nothing to take back: the size stays.
  await page.evaluate(() => window.__brinmorwrite!.actions.undo!());
  expect((await appState(page)).setup.size).toBe('letter');

  // The Layout menu's buttons, which the menus show when open.
  const click = (selector: string) => page.locator(selector).evaluate((el: HTMLElement) => el.click());
  await click('[data-orientation="landscape"]');
  await click('#margins-menu > [data-margins="wide"]');
  await click('#size-menu > [data-size="a4"]');
  expect(await appState(page)).toMatchObject({
    setup: { size: 'a4', orientation: 'landscape', margins: 'wide' },
    sheet: [1123, 794],
    flowLeft: 192,
    checked: ['a4', 'landscape', 'wide'],
    selects: ['a4', 'landscape', 'wide'],
    steps: ['New document'],
  });
});

test('choosing Custom margins keeps the list on the margins in force and changes nothing', async ({ page }) => {
  await openApp(page);
  await page.selectOption('#page-margins', 'narrow');
  await page.selectOption('#page-margins', 'custom');
  const state = await appState(page);
  expect(state.setup).toEqual({ size: 'a4', orientation: 'portrait', margins: 'narrow' });
  expect(state.selects).toEqual(['a4', 'portrait', 'narrow']);
});

// ---- setSetup's rules, on the bare page with a host that records what it is asked ----

interface Recorded {
  setup: PageSetup;
  calls: string[];
  marginsSelect: string;
}

async function bareSetup(page: Page, setup: PageSetup): Promise<void> {
  await page.route(/\/assets\/.*\.js$/, (route) => route.abort());
  await page.goto('/');
  const module = await pageModule<typeof import('../../web/layout/setup_apply')>(page, 'web/layout/setup_apply.ts');
  await module.evaluate((m, setup) => {
    const calls: string[] = [];
    const host = {
      doc: { setup },
      editor: {
        setGeometry: (g: { width: number; height: number; left: number; top: number }) =>
          calls.push(`geometry ${g.width}×${g.height} left ${g.left} top ${g.top}`),
        history: { markDirty: () => calls.push('unsaved') },
      },
      closeMenus: () => calls.push('menus closed'),
      notify: (message: string) => calls.push(`notify: ${message}`),
      scheduleDraftSave: () => calls.push('draft'),
    };
    window.setupUnderTest = Object.assign(m.installPageSetupControls(host), { host, calls });
  }, setup);
}

async function apply(page: Page, patch: Partial<PageSetup>, options?: SetSetupOptions): Promise<Recorded & { applied: boolean }> {
  return page.evaluate(
    ([patch, options]) => {
      const t = window.setupUnderTest;
      t.calls.length = 0;
      const applied = t.setSetup(patch, options);
      return {
        applied,
        setup: JSON.parse(JSON.stringify(t.host.doc.setup)) as PageSetup,
        calls: [...t.calls],
        marginsSelect: (document.getElementById('page-margins') as HTMLSelectElement).value,
      };
    },
    [patch, options] as const,
  );
}

const NORMAL: PageSetup = { size: 'a4', orientation: 'portrait', margins: 'normal' };
const custom = (l: number, r: number, t = 20, b = 20): Partial<PageSetup> => ({
  margins: 'custom',
  customMargins: { t, b, l, r },
});

test('custom margins that leave under 20 mm of text are refused from a user or an agent', async ({ page }) => {
  await bareSetup(page, { ...NORMAL });
  const refused: [string, Partial<PageSetup>][] = [
    ['190.1 mm of 210 mm across', custom(95, 95.1)],
    ['a negative margin', custom(-1, 10)],
    ['a margin that is not a number', custom(Number.NaN, 10)],
    ['277.1 mm of 297 mm down', custom(10, 10, 200, 77.1)],
  ];
  for (const [name, patch] of refused) {
    expect(await apply(page, patch), name).toEqual({
      applied: false,
      setup: NORMAL,
      calls: ['menus closed', `notify: ${REFUSED}`],
      marginsSelect: 'normal',
    });
  }
  // Exactly 20 mm left is enough.
  expect(await apply(page, custom(95, 95))).toEqual({
    applied: true,
    setup: { ...NORMAL, margins: 'custom', customMargins: { t: 20, b: 20, l: 95, r: 95 } },
    calls: ['menus closed', 'geometry 794×1123 left 359 top 76', 'unsaved', 'draft'],
    marginsSelect: 'custom',
  });
  // 250 mm of top and bottom margins fit 297 mm, but not the 210 mm of a turned page: refused, the setup holds.
  expect((await apply(page, custom(10, 10, 130, 120))).applied).toBe(true);
  const turned = await apply(page, { orientation: 'landscape' });
  expect(turned.applied).toBe(false);
  expect(turned.calls).toEqual(['menus closed', `notify: ${REFUSED}`]);
  expect(turned.setup.orientation).toBe('portrait');
});

test('a loaded document with impossible margins falls back to normal margins, clean', async ({ page }) => {
  await bareSetup(page, { size: 'letter', orientation: 'landscape', margins: 'narrow', headerDistance: 5 });
  const loaded = await apply(
    page,
    { size: 'a4', orientation: 'portrait', margins: 'custom', customMargins: { t: 10, b: 10, l: 100, r: 100 } },
    { dirty: false, replace: true },
  );
  expect(loaded).toEqual({
    applied: true,
    setup: NORMAL,
    calls: ['menus closed', 'geometry 794×1123 left 96 top 96'],
    marginsSelect: 'normal',
  });
});

test('a preset after custom margins drops them; a patch keeps the other fields', async ({ page }) => {
  await bareSetup(page, { ...NORMAL, headerDistance: 10 });
  await apply(page, custom(30, 30));
  const preset = await apply(page, { margins: 'wide', size: 'a5' });
  expect(preset.setup).toEqual({ size: 'a5', orientation: 'portrait', margins: 'wide', headerDistance: 10 });
  expect(preset.calls).toEqual(['menus closed', 'geometry 559×794 left 192 top 96', 'unsaved', 'draft']);
});

test('every way of arriving at the same setup gives the same JSON text, so an unchanged document never looks changed', async ({ page }) => {
  const target = '{"size":"a4","orientation":"landscape","margins":"custom","customMargins":{"t":20,"b":20,"l":30,"r":30},"headerDistance":10,"footerDistance":8}';
  const routes: [string, PageSetup, Partial<PageSetup>, SetSetupOptions?][] = [
    ['custom margins added after the distances', { ...NORMAL, headerDistance: 10, footerDistance: 8 }, { orientation: 'landscape', ...custom(30, 30) }],
    [
      'a whole setup given in another key order',
      { ...NORMAL },
      { footerDistance: 8, customMargins: { r: 30, l: 30, b: 20, t: 20 }, headerDistance: 10, margins: 'custom', orientation: 'landscape', size: 'a4' },
      { replace: true },
    ],
  ];
  for (const [route, start, patch, options] of routes) {
    await bareSetup(page, start);
    await apply(page, patch, options);
    const json = await page.evaluate(() => JSON.stringify(window.setupUnderTest!.host.doc.setup));
    expect(json, route).toBe(target);
  }
});
