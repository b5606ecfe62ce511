// The window as a whole: leaving the page with unsaved work asks first, and
// switching to another window and back starts a new undo step and gives the
// document its focus back.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { openApp } from './app_page';

async function unloadCancelled(page: Page): Promise<boolean> {
  return page.evaluate(() => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });
}

test('leaving the page is questioned exactly while there are unsaved changes', async ({ page }) => {
  await openApp(page);
  expect(await unloadCancelled(page)).toBe(false);
  await page.locator('#flow').click();
  await page.keyboard.type('x');
  await expect.poll(() => unloadCancelled(page)).toBe(true);
  await page.keyboard.press('Control+z');
  expect(await unloadCancelled(page)).toBe(false);
});

async function labels(page: Page): Promise<string[]> {
  return page.evaluate(() => window.__brinmorwrite!.editor.history.states.map((state) => state.label));
}

const away = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event('blur')));
const back = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event('focus')));

test('typing after a switch to another window is a step of its own', async ({ page }) => {
  await openApp(page);
  await page.locator('#flow').click();
  await page.keyboard.type('one');
  await away(page);
  await back(page);
  await page.keyboard.type(' two');
  await expect.poll(() => labels(page)).toEqual(['New document', 'Typing', 'Typing']);
  await expect(page.locator('#flow')).toHaveText('one two');
});

test('coming back gives the focus to the document only from where it left it', async ({ page }) => {
  await openApp(page);
  const cases: [from: string, refocused: boolean][] = [
    ['#flow', true],
    ['body', true],
    ['#zoom-slider', false],
  ];
  for (const [from, refocused] of cases) {
    if (from === 'body') await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    else await page.locator(from).focus();
    await away(page);
    // Something on the page moved the focus to the body meanwhile, as a click on the stage does.
    if (from !== 'body') await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await back(page);
    expect(await page.evaluate(() => document.activeElement?.id ?? ''), `from ${from}`).toBe(refocused ? 'flow' : '');
  }
});

test('while a dialog is open the return leaves the focus alone, and the next return restores it', async ({ page }) => {
  await openApp(page);
  await page.locator('#flow').click();
  await away(page);
  await page.evaluate(() => window.__brinmorwrite!.actions.about!());
  await back(page);
  await expect(page.locator('#about-dialog button[data-close]')).toBeFocused();
  await page.keyboard.press('Escape');
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await back(page);
  await expect(page.locator('#flow')).toBeFocused();
});
