// The page of the view at a point: the paginator's answer against the core's
// own at that point, and how often reading it asks the core.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { fixedBlocks, loadBody, openApp } from './app_page';

type Core = typeof import('../../web/core/core');

// Core requests the page makes meanwhile, from its own resource timing.
async function coreRequestsDuring(page: Page, xs: number[], y: number): Promise<number> {
  return page.evaluate(
    ([xs, y]) => {
      const count = () =>
        performance.getEntriesByType('resource').filter((e) => e.name.startsWith('http://brinmor-core.localhost/call')).length;
      performance.setResourceTimingBufferSize(100_000);
      performance.clearResourceTimings();
      const paginator = window.__brinmorwrite!.editor.paginator;
      for (const x of xs) paginator.pageAtPoint(x, y);
      return count();
    },
    [xs, y] as const,
  );
}

test('the page at a point is the core answer at that point, in every view', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(12));
  const core = await pageModule<Core>(page, 'web/core/core.ts');
  for (const view of ['vertical', 'horizontal', 'grid'] as const) {
    const rows = await core.evaluate((m, view) => {
      const paginator = window.__brinmorwrite!.editor.paginator;
      paginator.setView(view, 2600);
      const { width, height } = paginator.geometry!;
      const xs = [-(2 ** 31), -40, 0, width / 2, width + 4, width + 40, 2.5 * width, 2 ** 31];
      const ys = [-10, 0, height / 2, height + 4, 2.5 * height, 100 * height];
      return ys.flatMap((y) =>
        xs.map((x) => ({
          at: [x, y],
          shown: paginator.pageAtPoint(x, y),
          core: m.runCoreOpAfresh('view_page_at', [x, y, paginator.columns, width, height, paginator.pages]),
        })),
      );
    }, view);
    expect(rows.length).toBe(48);
    for (const { at, shown, core: answer } of rows) expect(shown, `${view} at ${at.join(', ')}`).toBe(answer);
  }
});

test('the caret moving along a line in one column of pages asks the core about its page once', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(12));
  const y = 1234.5;
  // The first point of the line may ask; the rest of it is known.
  await coreRequestsDuring(page, [100], y);
  const steps = Array.from({ length: 30 }, (_, i) => 101 + i * 7.25);
  expect(await coreRequestsDuring(page, steps, y)).toBe(0);
});
