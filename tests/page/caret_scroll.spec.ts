// Typing keeps the caret inside the stage, 40 px from its edges, and leaves
// the stage alone while the caret is comfortably in view.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

/** How far the caret lies inside the stage's top and bottom edges. */
async function caretInset(page: Page): Promise<{ top: number; bottom: number }> {
  return page.evaluate(() => {
    const caret = document.getSelection()!.getRangeAt(0).getClientRects()[0]!;
    const stage = document.getElementById('stage')!.getBoundingClientRect();
    return { top: Math.round(caret.top - stage.top), bottom: Math.round(stage.bottom - caret.bottom) };
  });
}

/** Puts the caret at the end of the `n`th paragraph and scrolls the stage to `scrollTop`. */
async function caretAtEndOf(page: Page, n: number, scrollTop: number): Promise<void> {
  await page.evaluate(
    ([n, scrollTop]) => {
      const editor = window.__brinmorwrite!.editor;
      const text = editor.flow.querySelectorAll('p')[n]!.firstChild!;
      editor.flow.focus({ preventScroll: true });
      document.getSelection()!.collapse(text, text.textContent!.length);
      document.getElementById('stage')!.scrollTop = scrollTop;
    },
    [n, scrollTop] as const,
  );
}

const stageScroll = (page: Page) => page.evaluate(() => document.getElementById('stage')!.scrollTop);

const paragraphs = Array.from({ length: 80 }, (_, i) => `<p>line ${i + 1}</p>`).join('');

const cases: { name: string; paragraph: number; from: 'top' | 'bottom'; edge: 'top' | 'bottom' }[] = [
  { name: 'typing below the stage scrolls down to it', paragraph: 79, from: 'top', edge: 'bottom' },
  { name: 'typing above the stage scrolls up to it', paragraph: 0, from: 'bottom', edge: 'top' },
];
for (const { name, paragraph, from, edge } of cases) {
  test(name, async ({ page }) => {
    await openApp(page);
    await loadBody(page, paragraphs);
    const bottom = await page.evaluate(() => {
      const stage = document.getElementById('stage')!;
      return stage.scrollHeight - stage.clientHeight;
    });
    expect(bottom).toBeGreaterThan(500);
    await caretAtEndOf(page, paragraph, from === 'top' ? 0 : bottom);
    await page.keyboard.type('x');
    await expect.poll(async () => (await caretInset(page))[edge]).toBe(40);
  });
}

test('typing with the caret well inside the stage does not scroll', async ({ page }) => {
  await openApp(page);
  await loadBody(page, paragraphs);
  await caretAtEndOf(page, 3, 0);
  const inset = await caretInset(page);
  expect(inset.top).toBeGreaterThan(40);
  expect(inset.bottom).toBeGreaterThan(40);
  await page.keyboard.type('xyz');
  // The change's frame has passed once the next frame comes.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  expect(await stageScroll(page)).toBe(0);
});
