// The document-type select: switching to plain text asks only when something
// would be lost, is one undo step, and unties the document from its file.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

const conversion = (page: Page) => page.locator('#text-conversion-dialog');

async function labels(page: Page): Promise<string[]> {
  return page.evaluate(() => window.__brinmorwrite!.editor.history.states.map((state) => state.label));
}

async function tieToFile(page: Page, format: 'html' | 'txt' | 'docx'): Promise<void> {
  await page.evaluate((format) => {
    const doc = window.__brinmorwrite!.doc;
    doc.handle = { nativePath: `/tmp/kept.${format}`, name: `kept.${format}` };
    doc.format = format;
    doc.wordImport = format === 'docx';
  }, format);
}

const LOSSES: [what: string, body: string, asks: boolean][] = [
  ['an empty document', '', false],
  ['a blank paragraph', '<p><br></p>', false],
  ['text', '<p>words</p>', true],
  ['a picture alone', '<p><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="10"></p>', true],
  ['an empty table', '<table><tbody><tr><td><br></td></tr></tbody></table>', true],
];

for (const [what, body, asks] of LOSSES) {
  test(`switching ${what} to plain text ${asks ? 'asks first' : 'asks nothing'}`, async ({ page }) => {
    await openApp(page);
    await loadBody(page, body);
    await page.locator('#document-type').selectOption('text');
    if (asks) {
      await expect(conversion(page)).toBeVisible();
      await conversion(page).locator('button[value="convert"]').click();
    }
    await expect(page.locator('body')).toHaveClass(/text-mode/);
    await expect(conversion(page)).toBeHidden();
    expect(await labels(page)).toEqual(['Open', 'Switch to plain text']);
  });
}

test('headers or footers with content are worth a question too', async ({ page }) => {
  await openApp(page);
  await page.evaluate(() => {
    window.__brinmorwrite!.pageRegions.load({
      version: 1,
      evenAndOddHeaders: false,
      stories: { h: { kind: 'header', html: '<p>Head</p>', partName: null } },
      sections: [{ differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: { default: 'h', first: 'h', even: 'h' }, footers: { default: 'f', first: 'f', even: 'f' } }],
    });
  });
  await page.locator('#document-type').selectOption('text');
  await expect(conversion(page)).toBeVisible();
  await conversion(page).locator('button[value="convert"]').click();
  // Plain text has no headers and footers to keep for the next save.
  await expect.poll(() => page.evaluate(() => window.__brinmorwrite!.pageRegions.hasVisibleContent)).toBe(false);
});

test('declining leaves the select, the document and its file as they were', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>keep me</p>');
  await tieToFile(page, 'html');
  for (const decline of ['cancel', 'Escape']) {
    await page.locator('#document-type').selectOption('text');
    await expect(conversion(page)).toBeVisible();
    if (decline === 'Escape') await page.keyboard.press('Escape');
    else await conversion(page).locator('button[value="cancel"]').click();
    await expect(conversion(page)).toBeHidden();
    await expect(page.locator('#document-type')).toHaveValue('document');
  }
  await expect(page.locator('body')).not.toHaveClass(/text-mode/);
  await expect(page.locator('#flow')).toHaveText('keep me');
  expect(await labels(page)).toEqual(['Open']);
  expect(await page.evaluate(() => window.__brinmorwrite!.doc.handle)).not.toBeNull();
});

test('a document loaded while the question is open is not switched', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>first</p>');
  await page.locator('#document-type').selectOption('text');
  await expect(conversion(page)).toBeVisible();
  // File > New finishing meanwhile (nothing is unsaved, so it asks nothing).
  await page.evaluate(() => window.__brinmorwrite!.actions.new!());
  await expect.poll(() => labels(page)).toEqual(['New document']);
  await conversion(page).locator('button[value="convert"]').click();
  await expect(conversion(page)).toBeHidden();
  await expect(page.locator('body')).not.toHaveClass(/text-mode/);
  await expect(page.locator('#document-type')).toHaveValue('document');
  expect(await labels(page)).toEqual(['New document']);
});

test('a document with more text than a plain-text document may hold stays a word-processor document, saying why', async ({ page }) => {
  await openApp(page);
  // Four paragraphs of 2.25 MB: within the document's text limit, past plain text's 8 MB.
  await loadBody(page, `<p>${'word '.repeat(450_000)}</p>`.repeat(4));
  await page.locator('#document-type').selectOption('text');
  await expect(page.locator('#status-msg')).toHaveText('The document is too large for plain text (9 MB; the limit is 8 MB).');
  await expect(conversion(page)).toBeHidden();
  await expect(page.locator('#document-type')).toHaveValue('document');
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.plainText)).toBe(false);
  expect(await labels(page)).toEqual(['Open']);
});

test('the switch and its way back unties the file: Save then asks, suggesting .txt, then .docx', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>line one</p><p>line two</p>');
  await tieToFile(page, 'html');
  await page.evaluate(() => document.getElementById('word-notice')!.removeAttribute('hidden'));

  await page.locator('#document-type').selectOption('text');
  await conversion(page).locator('button[value="convert"]').click();
  await expect(page.locator('#plain-text')).toHaveValue('line one\nline two');
  await expect(page.locator('#plain-text')).toBeFocused();
  await expect(page.locator('#word-notice')).toBeHidden();
  expect(await page.evaluate(() => {
    const { handle, format, wordImport } = window.__brinmorwrite!.doc;
    return { handle, format, wordImport };
  })).toEqual({ handle: null, format: 'txt', wordImport: false });

  // Back to a word processor never asks.
  await page.locator('#document-type').selectOption('document');
  await expect(conversion(page)).toBeHidden();
  await expect(page.locator('#flow > p')).toHaveText(['line one', 'line two']);
  expect(await page.evaluate(() => window.__brinmorwrite!.doc.format)).toBe('docx');
  expect(await labels(page)).toEqual(['Open', 'Switch to plain text', 'Switch to word processor']);
});

test('undoing the switch brings the other mode back, and the select follows', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>undo me</p>');
  await page.locator('#document-type').selectOption('text');
  await conversion(page).locator('button[value="convert"]').click();
  // The select shows the choice at once; the switch follows the dialog's answer.
  await expect(page.locator('body')).toHaveClass(/text-mode/);
  await expect(page.locator('#document-type')).toHaveValue('text');

  await page.evaluate(() => window.__brinmorwrite!.actions.undo!());
  await expect(page.locator('body')).not.toHaveClass(/text-mode/);
  await expect(page.locator('#document-type')).toHaveValue('document');
  await expect(page.locator('#flow')).toHaveText('undo me');

  await page.evaluate(() => window.__brinmorwrite!.actions.redo!());
  await expect(page.locator('#document-type')).toHaveValue('text');
  await expect(page.locator('#plain-text')).toHaveValue('undo me');
});

test('a newcomer who undoes and redoes the switch to plain text after writing a header types into the text again', async ({ page }) => {
  await openApp(page);
  await page.locator('#flow').click();
  await page.keyboard.type('Body text');
  await page.evaluate(() => window.__brinmorwrite!.actions['edit-header']!());
  await page.keyboard.type('Head');
  await page.keyboard.press('Escape');
  await page.locator('#document-type').selectOption('text');
  await conversion(page).locator('button[value="convert"]').click();
  await expect(page.locator('#plain-text')).toBeFocused();

  await page.keyboard.press('Control+z');
  await expect(page.locator('#document-type')).toHaveValue('document');
  await page.keyboard.press('Control+y');
  await expect(page.locator('#document-type')).toHaveValue('text');
  await expect(page.locator('#region-strip')).toBeHidden();
  await expect(page.locator('#plain-text')).toBeFocused();

  const steps = (await labels(page)).length;
  await page.keyboard.type('!');
  await expect(page.locator('#plain-text')).toHaveValue('Body text!');
  expect(await labels(page)).toHaveLength(steps + 1);
});
