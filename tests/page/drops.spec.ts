// Files dropped on the page as page content: the first document among them
// opens (after the save-or-discard question, with no file to save back to);
// pictures dropped on the text are the editor's to insert.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

const PIXEL_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

interface Dropped {
  name: string;
  type: string;
  text?: string;
  base64?: string;
}

/** Drops `files` on the element `selector` at its middle; answers whether the drop's default was cancelled. */
async function drop(page: Page, selector: string, files: Dropped[]): Promise<boolean> {
  return page.evaluate(
    ([selector, files]) => {
      const target = document.querySelector<HTMLElement>(selector)!;
      const transfer = new DataTransfer();
      for (const file of files) {
        const bytes = file.base64 ? Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0)) : file.text ?? '';
        transfer.items.add(new File([bytes], file.name, { type: file.type }));
      }
      const box = target.getBoundingClientRect();
      const at = { clientX: box.left + box.width / 2, clientY: box.top + Math.min(box.height / 2, 40) };
      const over = new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true, ...at });
      target.dispatchEvent(over);
      if (!over.defaultPrevented) throw new Error('dragover was not accepted: the browser would open the file');
      const event = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true, ...at });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    },
    [selector, files] as const,
  );
}

async function state(page: Page) {
  return page.evaluate(() => {
    const { editor, doc } = window.__brinmorwrite!;
    return { name: doc.name, handle: doc.handle, format: doc.format, text: editor.text, plain: editor.plainText };
  });
}

const TEXT_FILE: Dropped = { name: 'Notes.TXT', type: 'text/plain', text: 'dropped text' };
const HTML_FILE: Dropped = { name: 'page.htm', type: 'text/html', text: '<p>dropped page</p>' };
const PICTURE: Dropped = { name: 'dot.png', type: 'image/png', base64: PIXEL_PNG };
const OTHER: Dropped = { name: 'data.csv', type: 'text/csv', text: 'a,b' };

const OPENS: [where: string, selector: string, files: Dropped[], expected: { name: string; text: string; plain: boolean }][] = [
  ['on the stage beside the page', '#stage', [TEXT_FILE], { name: 'Notes', text: 'dropped text', plain: true }],
  ['on the status bar', '#statusbar', [OTHER, HTML_FILE, TEXT_FILE], { name: 'page', text: 'dropped page', plain: false }],
  ['on the text, before a picture', '#flow', [PICTURE, TEXT_FILE], { name: 'Notes', text: 'dropped text', plain: true }],
];

for (const [where, selector, files, expected] of OPENS) {
  test(`a document dropped ${where} opens, the first of its kind, with no file to save back to`, async ({ page }) => {
    await openApp(page);
    await loadBody(page, '<p>before</p>');
    expect(await drop(page, selector, files)).toBe(true);
    await expect.poll(() => state(page)).toEqual({ ...expected, handle: null, format: expected.plain ? 'txt' : 'html' });
    await expect(page.locator('#flow img')).toHaveCount(0);
  });
}

test('a drop of files of other kinds beside the page opens nothing and is kept from the browser', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>before</p>');
  expect(await drop(page, '#panel', [OTHER, PICTURE])).toBe(true);
  expect((await state(page)).text).toBe('before');
});

test('a picture dropped on the text is inserted there by the editor', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>before</p>');
  expect(await drop(page, '#flow', [PICTURE])).toBe(true);
  await expect(page.locator('#flow img')).toHaveCount(1);
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.history.states.at(-1)!.label)).toBe('Insert picture');
});

test('a dropped document asks about unsaved changes first, and Cancel keeps them', async ({ page }) => {
  await openApp(page);
  await page.locator('#flow').click();
  await page.keyboard.type('unsaved');
  await expect.poll(() => page.evaluate(() => window.__brinmorwrite!.editor.history.dirty)).toBe(true);
  await drop(page, '#stage', [TEXT_FILE]);
  await expect(page.locator('#discard-dialog')).toBeVisible();
  await page.locator('#discard-dialog button[value="cancel"]').click();
  await expect(page.locator('#flow')).toHaveText('unsaved');
});
