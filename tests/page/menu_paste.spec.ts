// Edit > Paste and Paste as plain text read the clipboard through the
// browser's asynchronous interface; a refusal names the keys that still work.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

async function clickMenuItem(page: Page, action: string): Promise<void> {
  await page.locator('.menu-btn', { hasText: 'Edit' }).click();
  await page.locator(`.dropdown [data-action="${action}"]`).click();
}

/** Replaces the clipboard's read with one that answers `items` (or refuses when null). */
async function fakeClipboard(page: Page, items: Record<string, string>[] | null): Promise<void> {
  await page.evaluate((items) => {
    Object.defineProperty(navigator.clipboard, 'read', {
      configurable: true,
      value: async () => {
        if (items === null) throw new DOMException('Read permission denied.', 'NotAllowedError');
        return items.map((entry) => {
          const parts: Record<string, Blob> = {};
          for (const [type, value] of Object.entries(entry)) {
            parts[type] = type.startsWith('image/')
              ? new Blob([Uint8Array.from(atob(value), (c) => c.charCodeAt(0))], { type })
              : new Blob([value], { type });
          }
          return new ClipboardItem(parts);
        });
      },
    });
  }, items);
}

const PIXEL_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

const REFUSALS: [platform: string, action: string, message: string][] = [
  ['Linux x86_64', 'paste', 'The browser blocks menu paste here — use Ctrl+V'],
  ['Linux x86_64', 'paste-plain', 'The browser blocks menu paste here — use Ctrl+Shift+V'],
  ['MacIntel', 'paste', 'The browser blocks menu paste here — use ⌘V'],
  ['MacIntel', 'paste-plain', 'The browser blocks menu paste here — use ⇧⌘V'],
];

for (const [platform, action, message] of REFUSALS) {
  test(`a refused clipboard on ${platform} says which keys paste instead (${action})`, async ({ page }) => {
    await page.addInitScript((platform) => {
      Object.defineProperty(Navigator.prototype, 'platform', { get: () => platform });
    }, platform);
    await openApp(page);
    await loadBody(page, '<p>unchanged</p>');
    await fakeClipboard(page, null);
    await clickMenuItem(page, action);
    await expect(page.locator('#status-msg')).toHaveText(message);
    await expect(page.locator('#flow')).toHaveText('unchanged');
  });
}

test('a clipboard without the interface is refused the same way', async ({ page }) => {
  await openApp(page);
  await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { configurable: true, value: undefined }));
  await clickMenuItem(page, 'paste');
  await expect(page.locator('#status-msg')).toHaveText('The browser blocks menu paste here — use Ctrl+V');
});

const PASTES: [what: string, action: string, items: Record<string, string>[], html: RegExp][] = [
  ['HTML keeps its formatting', 'paste', [{ 'text/html': '<b>bold</b>', 'text/plain': 'bold' }], /<b>bold<\/b>/],
  ['a plain paste drops the HTML', 'paste-plain', [{ 'text/html': '<b>bold</b>', 'text/plain': 'bold' }], /^<p>bold<\/p>$/],
  ['a later item wins', 'paste', [{ 'text/plain': 'first' }, { 'text/plain': 'second' }], /^<p>second<\/p>$/],
  ['a picture becomes a picture', 'paste', [{ 'image/png': PIXEL_PNG }], /<img [^>]*src="data:image\/png/],
  ['a picture after HTML is not looked at', 'paste', [{ 'text/html': '<i>it</i>' }, { 'image/png': PIXEL_PNG }], /^<p><i>it<\/i><\/p>$/],
  ['a plain paste ignores pictures', 'paste-plain', [{ 'image/png': PIXEL_PNG, 'text/plain': 'words' }], /^<p>words<\/p>$/],
];

for (const [what, action, items, html] of PASTES) {
  test(`menu paste: ${what}, as one Paste step`, async ({ page }) => {
    await openApp(page);
    await loadBody(page, '');
    await fakeClipboard(page, items);
    await clickMenuItem(page, action);
    await expect.poll(() => page.evaluate(() => window.__brinmorwrite!.editor.history.index)).toBe(1);
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.innerHTML)).toMatch(html);
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.history.states.at(-1)!.label)).toBe('Paste');
  });
}

test('in a plain-text document a formatted paste inserts the text only', async ({ page }) => {
  await openApp(page);
  await page.locator('#document-type').selectOption('text');
  await fakeClipboard(page, [{ 'text/html': '<b>bold</b>', 'text/plain': 'just text' }]);
  await clickMenuItem(page, 'paste');
  await expect(page.locator('#plain-text')).toHaveValue('just text');
});

test('the real clipboard pastes from the menu once the browser allows reading it', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openApp(page);
  await loadBody(page, '');
  await page.evaluate(() => navigator.clipboard.writeText('from the clipboard'));
  await clickMenuItem(page, 'paste');
  await expect(page.locator('#flow')).toHaveText('from the clipboard');
});
