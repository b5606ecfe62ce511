// Page spacing guides in the running application: the millimetre fields and
// their limits, dragging and nudging the guides, Escape, the guides drawn on
// every page, and what opens and closes them.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { fixedBlocks, openApp } from './app_page';
import type { PageSetup } from '../../web/document/page_setup';
import type { RegionsSnapshot } from '../../web/document/regions_snapshot';

// Room for a whole page at zoom 1, so every guide can be pressed on screen.
test.use({ viewport: { width: 1600, height: 1300 } });

const NORMAL_A4: PageSetup = { size: 'a4', orientation: 'portrait', margins: 'normal' };
const custom = (m: Partial<Record<'t' | 'b' | 'l' | 'r', number>>, base: Partial<PageSetup> = {}): PageSetup => ({
  ...NORMAL_A4,
  ...base,
  margins: 'custom',
  customMargins: { t: 25.4, b: 25.4, l: 25.4, r: 25.4, ...m },
});

/** Opens a clean document with this setup string and body, as an agent's open does. */
async function openDocument(page: Page, setupText: string, body = '<p>text</p>'): Promise<void> {
  const reply = await page.evaluate(
    ([setupText, body]) =>
      window.__brinmorwrite!.call!('open_document', {
        name: 'spacing.html',
        text: `<!doctype html><html><head><meta name="brinmorwrite:page" content="${setupText}"></head><body>${body}</body></html>`,
        discard_changes: true,
      }),
    [setupText, body] as const,
  );
  expect(reply.ok, JSON.stringify(reply)).toBe(true);
  await page.evaluate(() => window.__brinmorwrite!.editor.paginator.flush());
}

async function start(page: Page, setupText = 'a4 portrait normal', body?: string): Promise<void> {
  await openApp(page);
  await page.waitForFunction(() => window.__brinmorwrite?.call !== undefined);
  await openDocument(page, setupText, body);
  await page.evaluate(() => window.__brinmorwrite!.setZoom(1));
}

async function openGuides(page: Page): Promise<void> {
  await page.locator('#page-box button[data-action="page-spacing"]').click();
  await expect(page.locator('#spacing-fields')).toBeVisible();
}

function state(page: Page) {
  return page.evaluate(() => {
    const app = window.__brinmorwrite!;
    const inputs = Array.from(document.querySelectorAll<HTMLInputElement>('#spacing-fields input'));
    return {
      setup: JSON.parse(JSON.stringify(app.doc.setup)) as PageSetup,
      dirty: app.editor.history.dirty,
      open: !document.getElementById('spacing-fields')!.hidden,
      layerShown: document.getElementById('page-spacing-guides')?.hidden === false,
      message: document.getElementById('spacing-message')!.textContent,
      invalid: inputs.filter((input) => input.getAttribute('aria-invalid') === 'true').map((input) => input.dataset.spacing),
      fields: Object.fromEntries(inputs.map((input) => [input.dataset.spacing, input.value])),
      status: document.getElementById('status-msg')!.textContent,
    };
  });
}

const guide = (page: Page, edge: string, pageIndex = 0) =>
  page.locator(`.spacing-handle[data-edge="${edge}"][data-page="${pageIndex}"]`);

/** A point on the guide's line inside the visible part of the stage. */
async function pressPoint(page: Page, edge: string): Promise<{ x: number; y: number }> {
  const handle = guide(page, edge);
  await handle.scrollIntoViewIfNeeded();
  const box = (await handle.boundingBox())!;
  const stage = (await page.locator('#stage').boundingBox())!;
  const middle = (from: number, size: number, viewFrom: number, viewSize: number) =>
    (Math.max(from, viewFrom) + Math.min(from + size, viewFrom + viewSize)) / 2;
  return { x: middle(box.x, box.width, stage.x, stage.width), y: middle(box.y, box.height, stage.y, stage.height) };
}

/**
 * Presses the guide, moves the pointer by each offset in turn (screen pixels
 * along the guide's axis) and, unless told not to, releases it. Answers where
 * the press was.
 */
async function drag(page: Page, edge: string, offsets: number[], release = true): Promise<{ x: number; y: number }> {
  const from = await pressPoint(page, edge);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const horizontal = edge === 'l' || edge === 'r';
  for (const offset of offsets) {
    await page.mouse.move(from.x + (horizontal ? offset : 0), from.y + (horizontal ? 0 : offset));
  }
  if (release) await page.mouse.up();
  return from;
}

test('typed values apply within their limits and are refused with the range otherwise', async ({ page }) => {
  await start(page);
  await openGuides(page);
  const cases: { name: string; field: string; value: string; setup?: PageSetup; message?: string }[] = [
    { name: 'left beyond 210 - 25.4 - 20', field: 'l', value: '170', message: 'Enter a value from 0 to 164.6 mm.' },
    { name: 'left exactly at its limit', field: 'l', value: '164.6', setup: custom({ l: 164.6 }) },
    { name: 'a negative right margin', field: 'r', value: '-1', message: 'Enter a value from 0 to 164.6 mm.' },
    { name: 'an empty field', field: 't', value: '', message: 'Enter a value from 0 to 251.6 mm.' },
    { name: 'bottom margin', field: 'b', value: '40.5', setup: custom({ b: 40.5 }) },
    { name: 'header beyond the top margin', field: 'header', value: '25.5', message: 'Enter a value from 0 to 25.4 mm.' },
    { name: 'header at the top margin', field: 'header', value: '25.4', setup: { ...NORMAL_A4, headerDistance: 25.4 } },
    { name: 'footer at zero', field: 'footer', value: '0', setup: { ...NORMAL_A4, footerDistance: 0 } },
  ];
  for (const { name, field, value, setup, message } of cases) {
    await openDocument(page, 'a4 portrait normal');
    await openGuides(page);
    const input = page.locator(`#spacing-fields input[data-spacing="${field}"]`);
    await input.fill(value);
    await input.press('Enter');
    const after = await state(page);
    if (message) {
      expect.soft(after, name).toMatchObject({ setup: NORMAL_A4, dirty: false, message, invalid: [field] });
    } else {
      expect.soft(after, name).toMatchObject({ setup, dirty: true, message: '', invalid: [] });
    }
  }
});

test('a refused field clears once a valid value is entered, and the fields show the setup when opened', async ({ page }) => {
  await start(page, 'a4 portrait custom 30 20 15.25 10 header=7 footer=5');
  await openGuides(page);
  expect((await state(page)).fields).toEqual({ l: '15.3', r: '10', t: '30', b: '20', header: '7', footer: '5' });
  const left = page.locator('#spacing-fields input[data-spacing="l"]');
  await left.fill('190');
  await left.press('Enter');
  expect(await state(page)).toMatchObject({ message: 'Enter a value from 0 to 180 mm.', invalid: ['l'] });
  // The change event of a field that loses the focus applies it too.
  await left.fill('12');
  await page.locator('#spacing-fields input[data-spacing="r"]').focus();
  expect(await state(page)).toMatchObject({
    message: '',
    invalid: [],
    setup: custom({ t: 30, b: 20, l: 12, r: 10 }, { headerDistance: 7, footerDistance: 5 }),
  });
});

test('dragging a guide moves its margin in 0.1 mm steps at any zoom, within 0 and its limit', async ({ page }) => {
  await start(page);
  // Expected margins worked out by hand: offset / zoom × 25.4 / 96 mm, outward for right and bottom.
  const cases: { zoom: number; edge: string; offsets: number[]; margins: Partial<Record<string, number>> }[] = [
    { zoom: 1, edge: 'r', offsets: [10], margins: { r: 22.8 } },
    { zoom: 0.5, edge: 'r', offsets: [10], margins: { r: 20.1 } },
    { zoom: 2, edge: 'r', offsets: [10], margins: { r: 24.1 } },
    { zoom: 2, edge: 'l', offsets: [7], margins: { l: 26.3 } },
    { zoom: 1, edge: 'l', offsets: [-3], margins: { l: 24.6 } },
    { zoom: 1, edge: 't', offsets: [20], margins: { t: 30.7 } },
    { zoom: 1, edge: 'b', offsets: [20], margins: { b: 20.1 } },
    { zoom: 0.5, edge: 'b', offsets: [-1], margins: { b: 25.9 } },
    // The last position counts, not the furthest.
    { zoom: 1, edge: 'l', offsets: [40, 20], margins: { l: 30.7 } },
    { zoom: 0.5, edge: 'r', offsets: [100], margins: { r: 0 } },
    { zoom: 0.5, edge: 'l', offsets: [-100], margins: { l: 0 } },
    { zoom: 0.5, edge: 'l', offsets: [400], margins: { l: 164.6 } },
    { zoom: 0.5, edge: 't', offsets: [700], margins: { t: 251.6 } },
  ];
  for (const { zoom, edge, offsets, margins } of cases) {
    const name = `${edge} by ${offsets.join(', ')} at zoom ${zoom}`;
    await openDocument(page, 'a4 portrait normal');
    await page.evaluate((zoom) => window.__brinmorwrite!.setZoom(zoom), zoom);
    await openGuides(page);
    await drag(page, edge, offsets);
    const after = await state(page);
    expect.soft(after.setup, name).toEqual(custom(margins));
    expect.soft(after.dirty, name).toBe(true);
    expect.soft(after.status, name).not.toContain('20 mm');
  }
});

test('while dragging the page follows without marking the document; a drag back to the start changes nothing', async ({ page }) => {
  await start(page);
  await openGuides(page);
  const flowLeft = () => page.evaluate(() => window.__brinmorwrite!.editor.flow.offsetLeft);
  const from = await drag(page, 'l', [20], false);
  // 20 px is 5.29 mm.
  expect(await state(page)).toMatchObject({ setup: custom({ l: 30.7 }), dirty: false });
  expect(await flowLeft()).toBe(116);
  await expect(guide(page, 'l')).toHaveClass(/dragging/);
  await page.mouse.move(from.x, from.y);
  expect(await flowLeft()).toBe(96);
  await page.mouse.up();
  expect(await state(page)).toMatchObject({ setup: NORMAL_A4, dirty: false });
  await expect(guide(page, 'l')).not.toHaveClass(/dragging/);

  // Pressed and released without moving.
  await drag(page, 'b', []);
  expect(await state(page)).toMatchObject({ setup: NORMAL_A4, dirty: false });
});

test('Escape cancels a drag, restoring the setup and the dirty state; without a drag it closes; a dialog keeps its own Escape', async ({ page }) => {
  for (const dirtyBefore of [false, true]) {
    await start(page, 'letter portrait wide');
    if (dirtyBefore) await page.evaluate(() => window.__brinmorwrite!.editor.history.markDirty());
    await openGuides(page);
    await drag(page, 'r', [30], false);
    expect((await state(page)).setup.margins, `dirty before: ${dirtyBefore}`).toBe('custom');
    await page.keyboard.press('Escape');
    await page.mouse.up();
    expect(await state(page), `dirty before: ${dirtyBefore}`).toMatchObject({
      setup: { size: 'letter', orientation: 'portrait', margins: 'wide' },
      dirty: dirtyBefore,
      open: true,
    });
    await expect(guide(page, 'r')).not.toHaveClass(/dragging/);
  }

  // A dialog open over the guides takes the key itself.
  await page.evaluate(() => window.__brinmorwrite!.actions.about!());
  await expect(page.locator('#about-dialog')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('#about-dialog')).toBeHidden();
  expect((await state(page)).open).toBe(true);

  await page.keyboard.press('Escape');
  expect(await state(page)).toMatchObject({ open: false, layerShown: false });
  // Done hands the keyboard back to the document.
  expect(await page.evaluate(() => document.activeElement?.id)).toBe('flow');
});

test('a blur of the window cancels a drag', async ({ page }) => {
  await start(page);
  await openGuides(page);
  await drag(page, 't', [40], false);
  expect((await state(page)).setup.margins).toBe('custom');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.mouse.up();
  expect(await state(page)).toMatchObject({ setup: NORMAL_A4, dirty: false, open: true });
});

function header(lines: number): RegionsSnapshot {
  const html = Array.from({ length: lines }, (_, i) => `<p style="height:20px;margin:0">line ${i}</p>`).join('');
  const refs = { default: 'h', first: 'h', even: 'h' };
  return {
    version: 1,
    evenAndOddHeaders: false,
    stories: { h: { kind: 'header', html, partName: null }, f: { kind: 'footer', html: '', partName: null } },
    sections: [
      { differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: refs, footers: { default: 'f', first: 'f', even: 'f' } },
    ],
  };
}

test('with a header taller than the top margin the top guide sits at the widened margin and drags from there', async ({ page }) => {
  await start(page);
  await page.evaluate((regions) => {
    const app = window.__brinmorwrite!;
    app.pageRegions.load(regions);
    app.editor.load('<p>body</p>', 'Open');
    app.editor.paginator.flush();
  }, header(4));
  const top = () => page.evaluate(() => window.__brinmorwrite!.editor.paginator.geometry!.top);
  // 48 px header distance, 80 px of lines and the box's own spacing.
  expect(await top()).toBe(136);
  await openGuides(page);
  expect(await guide(page, 't').evaluate((el) => el.style.top)).toBe('136px');
  // The label still tells the setup's own margin.
  await expect(guide(page, 't').locator('span')).toHaveText('Header space 25.4 mm');
  // 136 px is 35.98 mm; 10 px more is 2.65 mm.
  await drag(page, 't', [10]);
  expect((await state(page)).setup).toEqual(custom({ t: 38.6 }));
});

test('arrow keys on a guide move its margin by 0.5 mm, with Shift by 5 mm', async ({ page }) => {
  await start(page);
  const cases: { edge: string; key: string; margins: Partial<Record<string, number>> | null }[] = [
    { edge: 'b', key: 'Shift+ArrowUp', margins: { b: 30.4 } },
    { edge: 'b', key: 'ArrowDown', margins: { b: 24.9 } },
    { edge: 'l', key: 'ArrowLeft', margins: { l: 24.9 } },
    { edge: 'r', key: 'ArrowRight', margins: { r: 25.9 } },
    { edge: 't', key: 'Shift+ArrowLeft', margins: { t: 20.4 } },
    { edge: 'l', key: 'Home', margins: null },
  ];
  for (const { edge, key, margins } of cases) {
    await openDocument(page, 'a4 portrait normal');
    await openGuides(page);
    await guide(page, edge).focus();
    await page.keyboard.press(key);
    expect.soft(await state(page), `${key} on ${edge}`).toMatchObject(
      margins ? { setup: custom(margins), dirty: true } : { setup: NORMAL_A4, dirty: false },
    );
  }

  // Clamped at zero.
  await openDocument(page, 'a4 portrait custom 25.4 25.4 3 25.4');
  await openGuides(page);
  await guide(page, 'l').focus();
  await page.keyboard.press('Shift+ArrowLeft');
  expect((await state(page)).setup.customMargins).toEqual({ t: 25.4, b: 25.4, l: 0, r: 25.4 });
});

test('every page gets one set of four labelled guides on its text area', async ({ page }) => {
  await start(page, 'a4 portrait normal', fixedBlocks(5));
  await openGuides(page);
  const pages = await page.evaluate(() => window.__brinmorwrite!.editor.paginator.pages);
  expect(pages).toBeGreaterThan(1);
  const guides = await page.evaluate(() => {
    const paginator = window.__brinmorwrite!.editor.paginator;
    return Array.from(document.querySelectorAll<HTMLElement>('#page-spacing-guides .spacing-handle'), (el) => {
      const at = paginator.pagePosition(Number(el.dataset.page));
      return {
        key: `${el.dataset.page}:${el.dataset.edge}`,
        box: [parseFloat(el.style.left) - at.x, parseFloat(el.style.top) - at.y, parseFloat(el.style.width), parseFloat(el.style.height)],
        label: el.getAttribute('aria-label'),
        text: el.querySelector('span')?.textContent,
        aria: ['role', 'aria-orientation', 'aria-valuemin', 'aria-valuemax', 'aria-valuenow', 'aria-valuetext'].map((name) => el.getAttribute(name)),
      };
    });
  });
  expect(guides.map((g) => g.key).sort()).toEqual(
    Array.from({ length: pages }, (_, p) => ['b', 'l', 'r', 't'].map((edge) => `${p}:${edge}`)).flat().sort(),
  );
  const last = pages - 1;
  // A4 with 96 px margins: 794 × 1123 px, text area 602 × 931 px.
  expect(guides.filter((g) => g.key.startsWith(`${last}:`)).sort((a, b) => a.key.localeCompare(b.key))).toEqual([
    { key: `${last}:b`, box: [96, 1027, 602, 12], label: `Footer space, page ${pages}`, text: 'Footer space 25.4 mm', aria: ['slider', 'vertical', '0', '251.6', '25.4', '25.4 millimetres'] },
    { key: `${last}:l`, box: [96, 96, 12, 931], label: `Left margin, page ${pages}`, text: 'Left margin 25.4 mm', aria: ['slider', 'horizontal', '0', '164.6', '25.4', '25.4 millimetres'] },
    { key: `${last}:r`, box: [698, 96, 12, 931], label: `Right margin, page ${pages}`, text: 'Right margin 25.4 mm', aria: ['slider', 'horizontal', '0', '164.6', '25.4', '25.4 millimetres'] },
    { key: `${last}:t`, box: [96, 96, 602, 12], label: `Header space, page ${pages}`, text: 'Header space 25.4 mm', aria: ['slider', 'vertical', '0', '251.6', '25.4', '25.4 millimetres'] },
  ]);
  await expect(guide(page, 'l', 0)).toHaveAttribute('aria-label', 'Left margin, page 1');

  // Fewer pages, fewer guides.
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    editor.load('<p>short</p>', 'Open');
    editor.paginator.flush();
  });
  await expect(page.locator('#page-spacing-guides .spacing-handle')).toHaveCount(4);
});

test.describe('open guides follow the pages as they move', () => {
  const changes: { name: string; change: (page: Page) => Promise<unknown> }[] = [
    {
      name: 'pages added at the end',
      change: (page) =>
        page.evaluate((more) => {
          const editor = window.__brinmorwrite!.editor;
          editor.load(`${editor.flow.innerHTML}${more}`, 'Open');
        }, fixedBlocks(4)),
    },
    { name: 'the arrangement changed', change: (page) => page.evaluate(() => document.querySelector<HTMLElement>('[data-page-view="horizontal"]')!.click()) },
    {
      name: 'a zoom that fits more pages in a row',
      change: async (page) => {
        await page.evaluate(() => document.querySelector<HTMLElement>('[data-page-view="grid"]')!.click());
        await page.evaluate(() => window.__brinmorwrite!.setZoom(0.25));
      },
    },
  ];
  for (const { name, change } of changes) {
    test(name, async ({ page }) => {
      await start(page, 'a4 portrait normal', fixedBlocks(5));
      await openGuides(page);
      const drawn = () =>
        page.evaluate(() => {
          const paginator = window.__brinmorwrite!.editor.paginator;
          paginator.flush();
          return new Promise<{ pages: number; columns: number; guides: Record<string, readonly number[]> }>((resolve) =>
            requestAnimationFrame(() => {
              const guides = Array.from(document.querySelectorAll<HTMLElement>('#page-spacing-guides .spacing-handle'), (el) => {
                const at = paginator.pagePosition(Number(el.dataset.page));
                // Where the guide lies on its own page.
                return [`${el.dataset.page}:${el.dataset.edge}`, [parseFloat(el.style.left) - at.x, parseFloat(el.style.top) - at.y]] as const;
              });
              resolve({ pages: paginator.pages, columns: paginator.columns, guides: Object.fromEntries(guides) });
            }),
          );
        });
      const before = await drawn();
      await change(page);
      const after = await drawn();
      expect([after.pages, after.columns]).not.toEqual([before.pages, before.columns]);
      // Every page, those added included, has its four guides where the first page has them.
      const expected = Object.fromEntries(
        Array.from({ length: after.pages }, (_, p) => ['b', 'l', 'r', 't'].map((edge) => [`${p}:${edge}`, before.guides[`0:${edge}`]])).flat(),
      );
      expect(after.guides).toEqual(expected);
    });
  }
});

test('guides follow a change of page setup and of zoom while open', async ({ page }) => {
  await start(page);
  await openGuides(page);
  await page.selectOption('#page-orientation', 'landscape');
  expect(await guide(page, 'r').evaluate((el) => [el.style.left, el.getAttribute('aria-valuemax')])).toEqual(['1027px', '251.6']);
  expect((await state(page)).fields).toMatchObject({ l: '25.4', r: '25.4' });
  await page.locator('#spacing-fields input[data-spacing="r"]').fill('260');
  await page.locator('#spacing-fields input[data-spacing="r"]').press('Enter');
  expect((await state(page)).message).toBe('Enter a value from 0 to 251.6 mm.');

  const width = () => guide(page, 't').evaluate((el) => el.getBoundingClientRect().width);
  await page.evaluate(() => window.__brinmorwrite!.setZoom(1));
  const atOne = await width();
  await page.evaluate(() => window.__brinmorwrite!.setZoom(0.5));
  expect(await width()).toBeCloseTo(atOne / 2, 0);
});

test('Custom in the margins list and each spacing button open the guides; loading a document or plain text closes them', async ({ page }) => {
  await start(page);
  // The list lives in the Page box, so that opener needs the box open; the others open a collapsed box.
  const openers: [string, (page: Page) => Promise<void>, boolean][] = [
    [
      'Custom in the margins list',
      async (page) => {
        await page.selectOption('#page-margins', 'custom');
      },
      false,
    ],
    [
      'the Layout menu item',
      async (page) => {
        await page.locator('.menu-btn', { hasText: 'Layout' }).click();
        await page.locator('.menu [data-action="page-spacing"]').click();
      },
      true,
    ],
    ['the action', (page) => page.evaluate(() => window.__brinmorwrite!.actions['page-spacing']!()), true],
  ];
  for (const [name, open, collapse] of openers) {
    if (collapse) {
      await page.locator('#page-box .panel-toggle').click();
      await expect(page.locator('#page-box')).toHaveClass(/collapsed/);
    }
    await open(page);
    expect(await state(page), name).toMatchObject({ open: true, layerShown: true, setup: NORMAL_A4, dirty: false });
    await expect(page.locator('#page-box'), name).not.toHaveClass(/collapsed/);
    await expect(page.locator('#page-margins'), name).toHaveValue('normal');
    await page.locator('#spacing-done').click();
    expect((await state(page)).open, name).toBe(false);
  }

  await openGuides(page);
  await openDocument(page, 'letter portrait normal');
  expect(await state(page)).toMatchObject({ open: false, layerShown: false });

  await openGuides(page);
  await openDocument(page, 'a4 portrait normal', '');
  await page.selectOption('#document-type', 'text');
  await expect(page.locator('#plain-text')).toBeVisible();
  expect(await state(page)).toMatchObject({ open: false, layerShown: false });
});

test('on Letter and Legal with wide margins a side guide reaches its limit without being refused', async ({ page }) => {
  await start(page);
  const limitSetup = (size: string, edge: 'l' | 'r'): PageSetup =>
    custom({ t: 25.4, b: 25.4, l: 50.8, r: 50.8, [edge]: 145.1 }, { size });
  for (const size of ['letter', 'legal']) {
    for (const edge of ['l', 'r'] as const) {
      const name = `${size} ${edge}`;
      // Dragged far past the limit: held there, the page never falls back to normal margins.
      await openDocument(page, `${size} portrait wide`);
      await page.evaluate(() => window.__brinmorwrite!.setZoom(0.5));
      await openGuides(page);
      await expect(guide(page, edge), name).toHaveAttribute('aria-valuemax', '145.1');
      await drag(page, edge, [edge === 'l' ? 300 : -300]);
      let after = await state(page);
      expect.soft(after.setup, `${name} dragged`).toEqual(limitSetup(size, edge));
      expect.soft(after.status, `${name} dragged`).not.toContain('20 mm');

      // Five millimetres at a time from below the limit.
      await openDocument(page, `${size} portrait wide`);
      await openGuides(page);
      await guide(page, edge).focus();
      for (let i = 0; i < 30; i++) await page.keyboard.press(edge === 'l' ? 'Shift+ArrowRight' : 'Shift+ArrowUp');
      after = await state(page);
      expect.soft(after.setup, `${name} by keys`).toEqual(limitSetup(size, edge));

      // Typed as the field's message gives the maximum.
      await openDocument(page, `${size} portrait wide`);
      await openGuides(page);
      const input = page.locator(`#spacing-fields input[data-spacing="${edge}"]`);
      await input.fill('145.1');
      await input.press('Enter');
      after = await state(page);
      expect.soft(after, `${name} typed`).toMatchObject({ setup: limitSetup(size, edge), message: '', invalid: [] });
    }
  }
});
