// The colour buttons and their popover in the running application: the two
// palettes, what a choice does to the selection and to the button's bar, and
// everything that closes the popover.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

const popover = (page: Page) => page.locator('#popover');
const arrow = (page: Page, kind: 'color' | 'highlight') => page.locator(`.split-arrow[data-popover="${kind}"]`);

/** Selects the text of the `n`th paragraph of the body. */
async function selectParagraph(page: Page, n: number): Promise<void> {
  await page.evaluate((n) => {
    const editor = window.__brinmorwrite!.editor;
    editor.flow.focus();
    document.getSelection()!.selectAllChildren(editor.flow.querySelectorAll('p')[n]!);
  }, n);
}

async function paragraphStyle(page: Page, n: number, property: 'color' | 'backgroundColor'): Promise<string> {
  return page.evaluate(
    ([n, property]) => {
      const p = window.__brinmorwrite!.editor.flow.querySelectorAll('p')[n]!;
      const inner = p.querySelector('span, font') ?? p;
      return getComputedStyle(inner)[property];
    },
    [n, property] as const,
  );
}

async function bar(page: Page, id: 'color-bar' | 'highlight-bar'): Promise<string> {
  return page.locator(`#${id}`).evaluate((el) => getComputedStyle(el).backgroundColor);
}

async function openState(page: Page): Promise<{ hidden: boolean; kind: string }> {
  return popover(page).evaluate((el: HTMLElement) => ({ hidden: el.hidden, kind: el.dataset.kind ?? '' }));
}

const CLOSED = { hidden: true, kind: '' };

test.describe('the palettes', () => {
  const cases: { kind: 'color' | 'highlight'; wide: string; count: number; first: string; last: string; custom: boolean }[] = [
    { kind: 'color', wide: 'Automatic', count: 24, first: '#000000', last: '#a02b93', custom: true },
    { kind: 'highlight', wide: 'No colour', count: 15, first: '#ffff00', last: '#000000', custom: false },
  ];
  for (const { kind, wide, count, first, last, custom } of cases) {
    test(`the ${kind} arrow opens its palette and a second click closes it`, async ({ page }) => {
      await openApp(page);
      expect(await openState(page)).toEqual(CLOSED);
      await arrow(page, kind).click();
      expect(await openState(page)).toEqual({ hidden: false, kind });
      await expect(popover(page).locator('button.wide')).toHaveText(wide);
      const swatches = popover(page).locator('.swatches button');
      await expect(swatches).toHaveCount(count);
      expect(await swatches.first().getAttribute('title')).toBe(first);
      expect(await swatches.last().getAttribute('title')).toBe(last);
      await expect(popover(page).locator('input[type="color"]')).toHaveCount(custom ? 1 : 0);
      if (custom) await expect(popover(page).locator('label')).toHaveText('Custom colour');
      // Just under its split button.
      const [split, box] = await Promise.all([
        arrow(page, kind).locator('xpath=..').boundingBox(),
        popover(page).boundingBox(),
      ]);
      expect(Math.round(box!.y)).toBe(Math.round(split!.y + split!.height + 4));
      expect(Math.round(box!.x)).toBe(Math.round(split!.x));
      await arrow(page, kind).click();
      expect(await openState(page)).toEqual(CLOSED);
    });
  }

  test('the other arrow switches the palette instead of closing', async ({ page }) => {
    await openApp(page);
    await arrow(page, 'color').click();
    await arrow(page, 'highlight').click();
    expect(await openState(page)).toEqual({ hidden: false, kind: 'highlight' });
    await expect(popover(page).locator('.swatches button')).toHaveCount(15);
  });

  test('the swatches are painted in their colours', async ({ page }) => {
    await openApp(page);
    await arrow(page, 'color').click();
    const painted = await popover(page).locator('.swatches button').evaluateAll((buttons) =>
      buttons.slice(8, 11).map((b) => getComputedStyle(b).backgroundColor),
    );
    expect(painted).toEqual(['rgb(192, 0, 0)', 'rgb(255, 0, 0)', 'rgb(255, 192, 0)']);
  });
});

test.describe('choosing a colour', () => {
  test('the colour buttons start dark red and yellow and apply those', async ({ page }) => {
    await openApp(page);
    await loadBody(page, '<p>one</p><p>two</p>');
    expect(await bar(page, 'color-bar')).toBe('rgb(192, 0, 0)');
    expect(await bar(page, 'highlight-bar')).toBe('rgb(255, 255, 0)');
    await selectParagraph(page, 0);
    await page.locator('#color-apply').click();
    await page.locator('#highlight-apply').click();
    expect(await paragraphStyle(page, 0, 'color')).toBe('rgb(192, 0, 0)');
    expect(await paragraphStyle(page, 0, 'backgroundColor')).toBe('rgb(255, 255, 0)');
  });

  const choices: { name: string; kind: 'color' | 'highlight'; pick: (page: Page) => Promise<void>; applied: string; bar: string }[] = [
    {
      name: 'Automatic makes the font colour black',
      kind: 'color',
      pick: (page) => popover(page).locator('button.wide').click(),
      applied: 'rgb(0, 0, 0)',
      bar: 'rgb(0, 0, 0)',
    },
    {
      name: 'a font swatch',
      kind: 'color',
      pick: (page) => popover(page).locator('.swatches button[title="#0070c0"]').click(),
      applied: 'rgb(0, 112, 192)',
      bar: 'rgb(0, 112, 192)',
    },
    {
      name: 'a custom colour',
      kind: 'color',
      pick: (page) => popover(page).locator('input[type="color"]').fill('#123456'),
      applied: 'rgb(18, 52, 86)',
      bar: 'rgb(18, 52, 86)',
    },
    {
      name: 'a highlight swatch',
      kind: 'highlight',
      pick: (page) => popover(page).locator('.swatches button[title="#00ff00"]').click(),
      applied: 'rgb(0, 255, 0)',
      bar: 'rgb(0, 255, 0)',
    },
  ];
  for (const { name, kind, pick, applied, bar: painted } of choices) {
    test(`${name}: applied, painted, closed, and the button applies it next time`, async ({ page }) => {
      await openApp(page);
      await loadBody(page, '<p>one</p><p>two</p>');
      const property = kind === 'color' ? 'color' : 'backgroundColor';
      // Black text would not show that Automatic did anything.
      if (kind === 'color') {
        await selectParagraph(page, 0);
        await page.locator('#color-apply').click();
      }
      await selectParagraph(page, 0);
      await arrow(page, kind).click();
      await pick(page);
      expect(await openState(page)).toEqual(CLOSED);
      expect(await paragraphStyle(page, 0, property)).toBe(applied);
      expect(await bar(page, kind === 'color' ? 'color-bar' : 'highlight-bar')).toBe(painted);
      await selectParagraph(page, 1);
      await page.locator(kind === 'color' ? '#color-apply' : '#highlight-apply').click();
      expect(await paragraphStyle(page, 1, property)).toBe(applied);
    });
  }

  test('No colour removes the highlight and the button keeps its last colour', async ({ page }) => {
    await openApp(page);
    await loadBody(page, '<p>one</p>');
    await selectParagraph(page, 0);
    await arrow(page, 'highlight').click();
    await popover(page).locator('.swatches button[title="#00ffff"]').click();
    expect(await paragraphStyle(page, 0, 'backgroundColor')).toBe('rgb(0, 255, 255)');
    await selectParagraph(page, 0);
    await arrow(page, 'highlight').click();
    await popover(page).locator('button.wide').click();
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.innerHTML)).not.toContain('background');
    expect(await bar(page, 'highlight-bar')).toBe('rgb(0, 255, 255)');
    expect(await openState(page)).toEqual(CLOSED);
  });

  test('the custom colour input starts at the last font colour', async ({ page }) => {
    await openApp(page);
    await arrow(page, 'color').click();
    await expect(popover(page).locator('input[type="color"]')).toHaveValue('#c00000');
    await popover(page).locator('.swatches button[title="#7030a0"]').click();
    await arrow(page, 'color').click();
    await expect(popover(page).locator('input[type="color"]')).toHaveValue('#7030a0');
  });
});

test.describe('what closes the popover', () => {
  const closers: [what: string, close: (page: Page) => Promise<void>][] = [
    ['a click elsewhere', (page) => page.locator('#status-words').click()],
    ['a click on the pages', (page) => page.locator('#stage').click({ position: { x: 10, y: 400 } })],
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['the Insert table dialog', (page) => page.evaluate(() => window.__brinmorwrite!.actions['insert-table']!())],
    ['switching to plain text', (page) => page.locator('#document-type').selectOption('text').then(() => undefined)],
  ];
  for (const [what, close] of closers) {
    test(what, async ({ page }) => {
      await openApp(page);
      await arrow(page, 'color').click();
      await close(page);
      expect(await openState(page)).toEqual(CLOSED);
    });
  }

  test('a click inside the popover leaves it open', async ({ page }) => {
    await openApp(page);
    await arrow(page, 'color').click();
    await popover(page).click({ position: { x: 3, y: 3 } });
    expect(await openState(page)).toEqual({ hidden: false, kind: 'color' });
  });
});
