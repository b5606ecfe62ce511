// The Insert table dialog and the picture chooser, from the toolstrip's
// buttons to what lands in the document and where the focus goes.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

const dialog = (page: Page) => page.locator('#table-dialog');

async function tableShape(page: Page): Promise<number[] | null> {
  return page.evaluate(() => {
    const table = window.__brinmorwrite!.editor.flow.querySelector('table');
    return table ? Array.from(table.rows, (row) => row.cells.length) : null;
  });
}

async function focusInFlow(page: Page): Promise<boolean> {
  return page.evaluate(() => window.__brinmorwrite!.editor.flow.contains(document.activeElement));
}

async function openDialog(page: Page): Promise<void> {
  await openApp(page);
  await loadBody(page, '<p>before</p>');
  await page.evaluate(() => window.__brinmorwrite!.editor.focus());
  await page.locator('#toolstrip [data-action="insert-table"]').click();
  await expect(dialog(page)).toBeVisible();
}

/**
 * Opens `body` with the caret at the end of its last block. WebKit puts the
 * caret at the start of an editable element that takes the focus back, as the
 * flow does when the dialog closes: here the flow does so in every engine.
 */
async function caretAtEndWhereFocusResetsIt(page: Page, body: string): Promise<void> {
  await openApp(page);
  await loadBody(page, body);
  await page.evaluate(() => {
    const { editor } = window.__brinmorwrite!;
    editor.selection.caretTo(editor.flow.lastElementChild, true);
    editor.focus();
    editor.flow.addEventListener('focus', () => document.getSelection()!.collapse(editor.flow.firstElementChild, 0));
  });
}

test.describe('Insert table', () => {
  const cases: { columns: string; rows: string; shape: [rows: number, columns: number]; press: 'Insert' | 'Enter' }[] = [
    { columns: '0', rows: '', shape: [3, 3], press: 'Insert' },
    { columns: '50', rows: '2', shape: [2, 20], press: 'Insert' },
    { columns: '4', rows: '500', shape: [200, 4], press: 'Enter' },
    { columns: '-2', rows: '-2', shape: [1, 1], press: 'Insert' },
    { columns: '20', rows: '200', shape: [200, 20], press: 'Enter' },
    { columns: '2.7', rows: '1', shape: [1, 2], press: 'Insert' },
  ];
  for (const { columns, rows, shape, press } of cases) {
    test(`${columns || 'empty'} columns and ${rows || 'empty'} rows make ${shape[0]} × ${shape[1]} (${press})`, async ({ page }) => {
      await openDialog(page);
      // The columns' text is selected, ready to be typed over.
      expect(await page.evaluate(() => document.activeElement?.id)).toBe('table-cols');
      await page.locator('#table-cols').fill(columns);
      await page.locator('#table-rows').fill(rows);
      if (press === 'Enter') await page.locator('#table-rows').press('Enter');
      else await page.locator('#table-ok').click();
      await expect(dialog(page)).toBeHidden();
      expect(await tableShape(page)).toEqual(Array.from({ length: shape[0] }, () => shape[1]));
      await expect.poll(() => focusInFlow(page)).toBe(true);
    });
  }

  const dismissals: [how: string, dismiss: (page: Page) => Promise<void>][] = [
    ['Cancel', (page) => dialog(page).getByText('Cancel').click()],
    ['Escape', (page) => page.keyboard.press('Escape')],
  ];
  for (const [how, dismiss] of dismissals) {
    test(`${how} inserts nothing and gives the focus back`, async ({ page }) => {
      await openDialog(page);
      await dismiss(page);
      await expect(dialog(page)).toBeHidden();
      expect(await tableShape(page)).toBeNull();
      await expect.poll(() => focusInFlow(page)).toBe(true);
    });
  }
});

test.describe('the table goes where the caret was when the dialog opened', () => {
  const openers: [name: string, open: (page: Page) => Promise<void>][] = [
    ['the toolstrip', (page) => page.locator('#toolstrip [data-action="insert-table"]').click()],
    ['Table ▸ Insert table…', async (page) => {
      const menu = page.locator('.menu').filter({ has: page.locator('.dropdown [data-action="table-delete"]') });
      await menu.locator('.menu-btn').click();
      await menu.locator('[data-action="insert-table"]').click();
    }],
  ];
  for (const [name, open] of openers) {
    test(`opened from ${name}`, async ({ page }) => {
      await caretAtEndWhereFocusResetsIt(page, '<p>one</p><p>two</p><p>three</p>');
      await open(page);
      await expect(dialog(page)).toBeVisible();
      await page.keyboard.press('Enter');
      await expect(dialog(page)).toBeHidden();
      expect(await page.evaluate(() => Array.from(window.__brinmorwrite!.editor.flow.children, (el) => el.localName))).toEqual([
        'p', 'p', 'p', 'table', 'p',
      ]);
    });
  }

  test('Escape gives the caret back where it was', async ({ page }) => {
    await caretAtEndWhereFocusResetsIt(page, '<p>one</p><p>two</p>');
    await page.locator('#toolstrip [data-action="insert-table"]').click();
    await page.keyboard.press('Escape');
    await expect(dialog(page)).toBeHidden();
    await page.keyboard.type('X');
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.innerHTML)).toBe('<p>one</p><p>twoX</p>');
  });

  // The dialog's close event comes a task after Escape closed it: a key typed
  // in between went where the returning focus had put the caret.
  test('a key typed right after Escape goes where the caret was', async ({ page }) => {
    await caretAtEndWhereFocusResetsIt(page, '<p>one</p><p>two</p>');
    await page.locator('#toolstrip [data-action="insert-table"]').click();
    const typed = await page.evaluate(() => {
      document.getElementById('table-cols')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
      const dialog = document.getElementById('table-dialog') as HTMLDialogElement;
      // What Escape does to a modal dialog, then a letter in the same task.
      if (dialog.dispatchEvent(new Event('cancel', { cancelable: true }))) dialog.close();
      document.execCommand('insertText', false, 'X');
      return window.__brinmorwrite!.editor.flow.innerHTML;
    });
    expect(typed).toBe('<p>one</p><p>twoX</p>');
  });
});

test.describe('the picture chooser', () => {
  // A 1×1 PNG.
  const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
  const picture = (name: string) => ({ name, mimeType: 'image/png', buffer: PNG });

  test('the Picture button inserts the chosen files as one step and can choose the same file again', async ({ page }) => {
    await openApp(page);
    await loadBody(page, '<p>text</p>');
    await page.evaluate(() => window.__brinmorwrite!.editor.focus());
    for (const files of [[picture('a.png'), picture('b.png')], [picture('a.png')]]) {
      const chooser = page.waitForEvent('filechooser');
      await page.locator('#toolstrip [data-action="insert-picture"]').click();
      await (await chooser).setFiles(files);
      await expect(page.locator('#flow img')).toHaveCount(files.length === 2 ? 2 : 3);
      expect(await page.locator('#picture-input').inputValue()).toBe('');
    }
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.history.states.map((e) => e.label))).toEqual([
      'Open',
      'Insert picture',
      'Insert picture',
    ]);
    expect(await page.locator('#flow img').first().getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    expect(await focusInFlow(page)).toBe(true);
  });
});
