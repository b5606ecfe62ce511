// Placing the pages out of sight waits while a person types: each slice's
// rules cost the engine a layout and a paint on top of each key's own work,
// which in a long document left typing further behind with every key. Once
// the keys pause, placing finishes as a full pass would.
import { test, expect } from './fixtures';
import type { Page } from '@playwright/test';
import { fixedBlocks, loadBody, openApp } from './app_page';

test.use({ viewport: { width: 1400, height: 1000 } });

/** Every unit's place in the flow and the page count, placement finished. */
function placement(page: Page): Promise<{ pages: number; tops: number[] }> {
  return page.evaluate(() => {
    const paginator = window.__brinmorwrite!.editor.paginator;
    const pages = paginator.flush();
    return { pages, tops: paginator.units().map((unit) => paginator.topOf(unit.el)) };
  });
}

/** The placement a pass from a plain column gives the same flow. */
function placementFromScratch(page: Page): Promise<{ pages: number; tops: number[] }> {
  return page.evaluate(() => {
    const paginator = window.__brinmorwrite!.editor.paginator;
    paginator.invalidate();
    paginator.update();
    const pages = paginator.flush();
    return { pages, tops: paginator.units().map((unit) => paginator.topOf(unit.el)) };
  });
}

test('keys typed 50 ms apart leave the pages out of sight unplaced until they pause, then placing ends where a full pass ends', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(2000, 100));
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    const found = { settled: 0 };
    Object.assign(window, { __found: found });
    editor.paginator.on('settled', () => (found.settled += 1));
    editor.focus();
  });
  // A new paragraph at the start moves every block after it; the letters after it move nothing.
  await page.keyboard.type('\nkeys that keep coming', { delay: 50 });
  const afterLastKey = await page.evaluate(() => ({
    pending: window.__brinmorwrite!.editor.paginator.pending,
    settled: (window as unknown as { __found: { settled: number } }).__found.settled,
    blocks: window.__brinmorwrite!.editor.flow.childElementCount,
  }));
  expect(afterLastKey).toEqual({ pending: true, settled: 0, blocks: 2001 });
  await page.waitForFunction(() => !window.__brinmorwrite!.editor.paginator.pending);
  expect(await page.evaluate(() => (window as unknown as { __found: { settled: number } }).__found.settled)).toBe(1);
  expect(await placement(page)).toEqual(await placementFromScratch(page));
});
