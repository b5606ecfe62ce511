// Placing the pages out of sight waits while a person types: each slice's
// rules cost the engine a layout and a paint on top of each key's own work,
// which in a long document left typing further behind with every key. Once
// the keys pause, placing finishes as a full pass would.
import { test, expect } from './fixtures';
import { fixedBlocks, loadBody, openApp, placement, placementFromScratch } from './app_page';

test.use({ viewport: { width: 1400, height: 1000 } });

test('placing out of sight writes no rule until the keys pause, then ends where a full pass ends', async ({ page }) => {
  await openApp(page);
  // A first block shorter than the rest: a new one above it moves each page's first block.
  await loadBody(page, `<p style="height:60px;margin:0">first</p>${fixedBlocks(2000, 100)}`);
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    // Rules written outside the keys' own events, each with how long after the
    // last key it came; a key places the pages in sight itself.
    const found = { settled: 0, sinceKey: [] as number[] };
    let lastKey = -Infinity;
    let inKey = false;
    const written = new MutationObserver((records) => {
      if (inKey) return;
      if (records.some((record) => [...record.addedNodes].some((node) => node instanceof HTMLStyleElement))) {
        found.sinceKey.push(performance.now() - lastKey);
      }
    });
    written.observe(document.getElementById('page-rules')!.parentNode!, { childList: true });
    document.addEventListener('input', () => {
      lastKey = performance.now();
      inKey = true;
    }, true);
    document.addEventListener('input', () => (inKey = false));
    Object.assign(window, { __found: found });
    editor.paginator.on('settled', () => (found.settled += 1));
    editor.focus();
  });
  // A new paragraph at the start moves every block after it; the letters after it move nothing.
  await page.keyboard.type('\nkeys that keep coming', { delay: 50 });
  await page.waitForFunction(() => !window.__brinmorwrite!.editor.paginator.pending);
  const found = await page.evaluate(() => (window as unknown as { __found: { settled: number; sinceKey: number[] } }).__found);
  expect(found.settled).toBe(1);
  // The rest was placed in later slices, none of them sooner than the pause after a key.
  expect(found.sinceKey.length).toBeGreaterThan(0);
  expect(found.sinceKey.filter((ms) => ms < 299)).toEqual([]);
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.childElementCount)).toBe(2002);
  expect(await placement(page)).toEqual(await placementFromScratch(page));
});
