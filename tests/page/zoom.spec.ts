// Zoom and page arrangement in the running application, against the real core.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { fixedBlocks, loadBody, openApp, text } from './app_page';

const STAGE_PADDING = 24;

async function zoomTo(page: Page, zoom: number): Promise<void> {
  await page.evaluate((zoom) => window.__brinmorwrite!.setZoom(zoom), zoom);
}

async function shownZoom(page: Page): Promise<{ status: string; slider: string; zoom: number }> {
  return {
    status: await text(page, 'status-zoom'),
    slider: await page.locator('#zoom-slider').inputValue(),
    zoom: await page.evaluate(() => window.__brinmorwrite!.editor.zoom),
  };
}

test('start-up zoom is the page width, but never above 100 %', async ({ page }) => {
  for (const [width, height] of [[1400, 900], [900, 700]] as const) {
    await page.setViewportSize({ width, height });
    await openApp(page);
    const expected = await page.evaluate((padding) => {
      const stage = document.getElementById('stage')!;
      const pageWidth = window.__brinmorwrite!.editor.paginator.geometry!.width;
      return Math.min(1, (stage.clientWidth - 2 * padding) / pageWidth);
    }, STAGE_PADDING);
    if (width === 1400) expect(expected).toBe(1);
    else expect(expected).toBeLessThan(1);
    expect(await shownZoom(page)).toEqual({
      status: `${Math.round(expected * 100)}%`,
      slider: String(Math.round(expected * 20) * 5),
      zoom: expected,
    });
  }
});

test('zoom buttons move to the neighbouring step, and the ends hold', async ({ page }) => {
  await openApp(page);
  const cases: [number, 'in' | 'out', string][] = [
    [3, 'in', '300%'],
    [0.25, 'out', '25%'],
    [0.8, 'in', '90%'],
    [0.8, 'out', '75%'],
    [1, 'in', '110%'],
    [1, 'out', '90%'],
    [0.33, 'out', '25%'],
    [1.249, 'in', '150%'],
  ];
  for (const [from, direction, shown] of cases) {
    await zoomTo(page, from);
    await page.click(`#zoom-${direction}-btn`);
    expect(`${from} ${direction} → ${await text(page, 'status-zoom')}`).toBe(`${from} ${direction} → ${shown}`);
  }
});

test('the zoom is held to 25 %..300 %, and the slider follows', async ({ page }) => {
  await openApp(page);
  await zoomTo(page, 5);
  expect(await shownZoom(page)).toEqual({ status: '300%', slider: '300', zoom: 3 });
  await zoomTo(page, 0.1);
  expect(await shownZoom(page)).toEqual({ status: '25%', slider: '25', zoom: 0.25 });

  // Moving the slider sets the zoom to its value.
  await page.locator('#zoom-slider').evaluate((slider: HTMLInputElement) => {
    slider.value = '155';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  });
  expect(await shownZoom(page)).toEqual({ status: '155%', slider: '155', zoom: 1.55 });
});

test('Ctrl+wheel zooms by 1.1 per notch; the plain wheel scrolls', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(12));
  await zoomTo(page, 1);
  const box = (await page.locator('#stage').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);

  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  await expect(page.locator('#status-zoom')).toHaveText('121%');
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.zoom)).toBeCloseTo(1.21, 10);

  // 1.21 lies between steps: the next step up is 1.25.
  await page.click('#zoom-in-btn');
  await expect(page.locator('#status-zoom')).toHaveText('125%');

  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Control');
  await expect(page.locator('#status-zoom')).toHaveText('114%');

  const before = await page.locator('#stage').evaluate((stage) => stage.scrollTop);
  await page.mouse.wheel(0, 300);
  await expect.poll(() => page.locator('#stage').evaluate((stage) => stage.scrollTop)).toBeGreaterThan(before);
  await expect(page.locator('#status-zoom')).toHaveText('114%');
});

test('zooming keeps the point under the middle of the stage in place', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(20));
  await zoomTo(page, 1);
  const centre = () =>
    page.evaluate(() => {
      const stage = document.getElementById('stage')!;
      const stack = document.getElementById('page-stack')!.getBoundingClientRect();
      const box = stage.getBoundingClientRect();
      const zoom = window.__brinmorwrite!.editor.zoom;
      return {
        x: (box.left + stage.clientWidth / 2 - stack.left) / zoom,
        y: (box.top + stage.clientHeight / 2 - stack.top) / zoom,
      };
    });
  await page.locator('#stage').evaluate((stage) => {
    stage.scrollTop = 3000;
  });
  const start = await centre();
  for (const zoom of [1.5, 0.75, 2]) {
    await zoomTo(page, zoom);
    const now = await centre();
    expect(Math.abs(now.x - start.x), `x at ${zoom}`).toBeLessThan(1.5);
    expect(Math.abs(now.y - start.y), `y at ${zoom}`).toBeLessThan(1.5);
  }
});

test('page width fills the stage with one page; one page fits it whole', async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await openApp(page);
  await loadBody(page, fixedBlocks(6));
  const fit = () =>
    page.evaluate((padding) => {
      const stage = document.getElementById('stage')!;
      const sheet = document.querySelector('#sheets > .sheet')!.getBoundingClientRect();
      return {
        width: sheet.width,
        height: sheet.height,
        innerWidth: stage.clientWidth - 2 * padding,
        innerHeight: stage.clientHeight - 2 * padding,
      };
    }, STAGE_PADDING);

  await page.evaluate(() => window.__brinmorwrite!.actions['zoom-width']!());
  const wide = await fit();
  expect(wide.width).toBeCloseTo(wide.innerWidth, 0);
  expect(wide.height).toBeGreaterThan(wide.innerHeight);

  await page.evaluate(() => window.__brinmorwrite!.actions['zoom-page']!());
  const whole = await fit();
  expect(whole.height).toBeCloseTo(whole.innerHeight, 0);
  expect(whole.width).toBeLessThanOrEqual(whole.innerWidth + 0.5);

  await page.evaluate(() => window.__brinmorwrite!.actions['zoom-100']!());
  expect(await text(page, 'status-zoom')).toBe('100%');
});

test('the page arrangement is remembered across a reload; unknown values give vertical', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(12));
  await page.selectOption('#page-view', 'grid');
  const shown = () =>
    page.evaluate(() => ({
      select: (document.getElementById('page-view') as HTMLSelectElement).value,
      buttons: Array.from(document.querySelectorAll<HTMLElement>('[data-page-view]'), (el) =>
        `${el.dataset.pageView}:${el.classList.contains('checked')}:${el.getAttribute('aria-pressed')}`),
      stored: localStorage.getItem('brinmorwrite:page-view'),
      view: window.__brinmorwrite!.editor.paginator.view,
    }));
  const grid = {
    select: 'grid',
    buttons: ['vertical:false:false', 'horizontal:false:false', 'grid:true:true'],
    stored: 'grid',
    view: 'grid',
  };
  expect(await shown()).toEqual(grid);
  // More than one page across once zoomed out.
  await zoomTo(page, 0.25);
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.paginator.columns)).toBeGreaterThan(1);

  await page.reload();
  await page.waitForFunction(() => window.__brinmorwrite !== undefined);
  expect(await shown()).toEqual(grid);

  // The View menu's buttons set it too.
  await page.locator('[data-page-view="horizontal"]').evaluate((el: HTMLElement) => el.click());
  expect((await shown()).stored).toBe('horizontal');

  await page.evaluate(() => localStorage.setItem('brinmorwrite:page-view', 'diagonal'));
  await page.reload();
  await page.waitForFunction(() => window.__brinmorwrite !== undefined);
  expect((await shown()).select).toBe('vertical');
  expect((await shown()).buttons).toEqual(['vertical:true:true', 'horizontal:false:false', 'grid:false:false']);
});

test("switching the arrangement brings the caret's page to the top of the view", async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(24));
  // Two 400 px blocks fit on a page: block 7 lies on page 4.
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    editor.selection.caretTo(editor.flow.children[6] as HTMLElement);
  });
  const caretPage = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    return editor.paginator.pageAt(editor.caretY());
  });
  expect(caretPage).toBe(3);
  for (const [view, zoom] of [['horizontal', 1], ['grid', 0.5], ['vertical', 1]] as const) {
    await zoomTo(page, zoom);
    await page.selectOption('#page-view', view);
    const offset = await page.evaluate((index) => {
      const stage = document.getElementById('stage')!.getBoundingClientRect();
      const sheet = document.querySelectorAll('#sheets > .sheet')[index]!.getBoundingClientRect();
      return { left: sheet.left - stage.left, top: sheet.top - stage.top };
    }, caretPage);
    // Scroll positions are whole pixels.
    expect(Math.abs(offset.top - STAGE_PADDING), view).toBeLessThanOrEqual(1);
    // Only a row of pages is wider than the stage; narrower arrangements stay centred.
    if (view === 'horizontal') expect(Math.abs(offset.left - STAGE_PADDING), view).toBeLessThanOrEqual(1);
  }
});
