// What reaches the printer: the print copy filled on "beforeprint" with the
// document and its page rule, emptied on "afterprint", and nothing else.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

interface PrintState {
  copyHtml: string;
  copyText: string;
  style: string;
}

async function beforePrint(page: Page): Promise<PrintState> {
  return page.evaluate(() => {
    window.dispatchEvent(new Event('beforeprint'));
    const copy = document.getElementById('print-document')!;
    const style = Array.from(document.head.querySelectorAll('style')).find((el) => el.textContent?.includes('@page'));
    return { copyHtml: copy.innerHTML, copyText: copy.textContent ?? '', style: style?.textContent ?? '' };
  });
}

async function useSetup(page: Page, size: string, orientation: string, margins: string): Promise<void> {
  await page.locator('#page-size').selectOption(size);
  await page.locator('#page-orientation').selectOption(orientation);
  await page.locator('#page-margins').selectOption(margins);
}

test('a rich document prints its body with the page rule of its own setup', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>first <b>bold</b></p><p>second</p>');
  await useSetup(page, 'letter', 'landscape', 'narrow');
  const printed = await beforePrint(page);
  expect(printed.copyHtml).toBe('<p>first <b>bold</b></p><p>second</p>');
  expect(printed.style).toContain('@page { size: 279.4mm 215.9mm; margin: 12.7mm 12.7mm 12.7mm 12.7mm; }');
  // The document's own look, kept for print only.
  expect(printed.style).toMatch(/@media print \{[^]*#print-document p/);
});

test('a document with a header prints one page per page, each with its header, on pages without margins', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p style="height:700px;margin:0">one</p><p style="height:700px;margin:0">two</p>');
  await page.evaluate(() => {
    const keys = { default: 'h', first: 'h', even: 'h' };
    window.__brinmorwrite!.pageRegions.load({
      version: 1,
      evenAndOddHeaders: false,
      stories: { h: { kind: 'header', html: '<p>Report head</p>', partName: null } },
      sections: [{ differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: keys, footers: keys }],
    });
  });
  const printed = await beforePrint(page);
  const pages = await page.evaluate(() =>
    Array.from(document.querySelectorAll('#print-document .printed-page'), (el) => el.textContent ?? ''),
  );
  expect(pages.length).toBe(await page.evaluate(() => window.__brinmorwrite!.editor.paginator.pages));
  expect(pages.length).toBeGreaterThan(1);
  for (const text of pages) expect(text).toContain('Report head');
  expect(printed.style).toMatch(/@page \{ size: 210mm 297mm; margin: 0; \}/);
  expect(printed.style).toContain('.printed-page:last-child { break-after:auto; }');
});

test('a plain-text document prints as text on A4 with the normal margins, whatever its setup', async ({ page }) => {
  await openApp(page);
  await useSetup(page, 'letter', 'landscape', 'wide');
  await page.locator('#document-type').selectOption('text');
  await page.locator('#plain-text').fill('<not markup>\n\tindented');
  const printed = await beforePrint(page);
  expect(printed.copyText).toBe('<not markup>\n\tindented');
  expect(printed.style).toBe(
    '@page { size: 210mm 297mm; margin: 25.4mm 25.4mm 25.4mm 25.4mm; }\n' +
      '@media print { #print-document { white-space:pre-wrap; overflow-wrap:anywhere; font:11pt/1.5 Consolas,monospace; } }',
  );
});

test('the copy is emptied after printing and is never shown on screen', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>secret</p>');
  await beforePrint(page);
  await expect(page.locator('#print-document')).toBeHidden();
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await expect(page.locator('#print-document')).toBeEmpty();
});

test('the print action fills the copy itself, then asks the browser to print', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>printed by the action</p>');
  const seen = await page.evaluate(() => {
    let atPrint = '';
    window.print = () => {
      atPrint = document.getElementById('print-document')!.textContent ?? '';
    };
    window.__brinmorwrite!.actions.print!();
    return atPrint;
  });
  expect(seen).toBe('printed by the action');
});

test('the desktop shell is told the paper of the next print in millimetres', async ({ page }) => {
  await openApp(page);
  await useSetup(page, 'a5', 'landscape', 'moderate');
  const paper = () => page.evaluate(() => window.__brinmorwriteShell!.printPaper!());
  expect(await paper()).toEqual([210, 148, 25.4, 19.05, 25.4, 19.05]);
  // Plain text prints on the default page.
  await page.locator('#document-type').selectOption('text');
  expect(await paper()).toEqual([210, 297, 25.4, 25.4, 25.4, 25.4]);
});
