// Placing the pages out of sight waits while a person types: each slice's
// rules cost the engine a layout and a paint on top of each key's own work,
// which in a long document left typing further behind with every key. Once
// the keys pause, placing finishes as a full pass would. Keys that bring no
// input to the flow (undo and redo) count as typing as much as letters do.
import { test, expect } from './fixtures';
import type { Page } from '@playwright/test';
import { fixedBlocks, loadBody, openApp, placement, placementFromScratch } from './app_page';

test.use({ viewport: { width: 1400, height: 1000 } });

const modifier = process.platform === 'darwin' ? 'Meta' : 'Control';

const keyRuns: { name: string; keys: (page: Page) => Promise<void>; blocks: number }[] = [
  {
    name: 'letters',
    // A new paragraph at the start moves every block after it; the letters after it move nothing.
    keys: (page) => page.keyboard.type('\nkeys that keep coming', { delay: 50 }),
    blocks: 2002,
  },
  {
    name: 'undo and redo',
    keys: async (page) => {
      await page.keyboard.press('Enter');
      // Each undo or redo moves every block after the start, with no input event in the flow.
      for (let i = 0; i < 12; i += 1) {
        const undo = i % 2 === 0;
        await page.keyboard.press(`${modifier}+${undo ? 'z' : 'y'}`);
        await page.waitForFunction((count) => window.__brinmorwrite!.editor.flow.childElementCount === count, undo ? 2001 : 2002);
        await page.waitForTimeout(50);
      }
    },
    blocks: 2002,
  },
];

for (const { name, keys, blocks } of keyRuns) {
  test(`placing out of sight writes no rule until the keys pause (${name}), then ends where a full pass ends`, async ({ page }) => {
    await openApp(page);
    // A first block shorter than the rest: a new one above it moves each page's first block.
    await loadBody(page, `<p style="height:60px;margin:0">first</p>${fixedBlocks(2000, 100)}`);
    await page.evaluate(() => {
      const editor = window.__brinmorwrite!.editor;
      // Rules written outside the keys' own events, each with how long after the
      // last key it came; a key places the pages in sight itself.
      const found = { settledSinceKey: [] as number[], sinceKey: [] as number[] };
      let lastKey = -Infinity;
      let inKey = false;
      const written = new MutationObserver((records) => {
        if (inKey) return;
        if (records.some((record) => [...record.addedNodes].some((node) => node instanceof HTMLStyleElement))) {
          found.sinceKey.push(performance.now() - lastKey);
        }
      });
      written.observe(document.getElementById('page-rules')!.parentNode!, { childList: true });
      // A letter typed into text is inserted by the page in its beforeinput, with no input event after it.
      for (const type of ['keydown', 'beforeinput', 'input']) {
        window.addEventListener(type, () => {
          lastKey = performance.now();
          inKey = true;
        }, true);
        // Added after the page's own listeners on the window, so it hears the event last.
        window.addEventListener(type, () => (inKey = false));
      }
      Object.assign(window, { __found: found });
      editor.paginator.on('settled', () => found.settledSinceKey.push(performance.now() - lastKey));
      editor.focus();
    });
    await keys(page);
    await page.waitForFunction(() => !window.__brinmorwrite!.editor.paginator.pending);
    const found = await page.evaluate(
      () => (window as unknown as { __found: { settledSinceKey: number[]; sinceKey: number[] } }).__found,
    );
    // The rest was placed in later slices, none of them sooner than the pause
    // after a key, and placing settled only in a pause: once after the last key,
    // and on a busy machine also where keys came further apart than the pause.
    expect(found.settledSinceKey.length).toBeGreaterThan(0);
    expect(found.settledSinceKey.filter((ms) => ms < 299)).toEqual([]);
    expect(found.sinceKey.length).toBeGreaterThan(0);
    expect(found.sinceKey.filter((ms) => ms < 299)).toEqual([]);
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.childElementCount)).toBe(blocks);
    expect(await placement(page)).toEqual(await placementFromScratch(page));
  });
}
