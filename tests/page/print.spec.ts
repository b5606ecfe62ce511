// What reaches the printer: the print copy filled on "beforeprint" with the
// document and its page rule, emptied on "afterprint", and nothing else.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { fixedBlocks, loadBody, openApp } from './app_page';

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

async function loadWithHeader(page: Page, body: string): Promise<void> {
  await loadBody(page, body);
  await page.evaluate(() => {
    const keys = { default: 'h', first: 'h', even: 'h' };
    window.__brinmorwrite!.pageRegions.load({
      version: 1,
      evenAndOddHeaders: false,
      stories: { h: { kind: 'header', html: '<p>Letter head</p>', partName: null } },
      sections: [{ differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: keys, footers: keys }],
    });
  });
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
  await loadWithHeader(page, '<p style="height:700px;margin:0">one</p><p style="height:700px;margin:0">two</p>');
  const printed = await beforePrint(page);
  const pages = await page.evaluate(() =>
    Array.from(document.querySelectorAll('#print-document .printed-page'), (el) => el.textContent ?? ''),
  );
  expect(pages.length).toBe(await page.evaluate(() => window.__brinmorwrite!.editor.paginator.pages));
  expect(pages.length).toBeGreaterThan(1);
  for (const text of pages) expect(text).toContain('Letter head');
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

// The sheets, body boxes and blocks of a printed copy as the printer lays them out.
async function printedLayout(page: Page) {
  await page.emulateMedia({ media: 'print' });
  return page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>('#print-document .printed-page'), (sheet) => {
      const top = sheet.getBoundingClientRect().top;
      const body = sheet.querySelector<HTMLElement>('.printed-body')!;
      return {
        bodyTop: body.offsetTop,
        bodyBottom: body.offsetTop + body.offsetHeight,
        blocks: Array.from(body.children, (block) => {
          const box = block.getBoundingClientRect();
          return { text: block.textContent ?? '', top: box.top - top, bottom: box.bottom - top };
        }),
      };
    }),
  );
}

test.describe('a printed page with a header never reaches past its paper, so no sheet spills onto a blank one', () => {
  const PAPER_MM: Record<string, [number, number]> = { a4: [210, 297], a5: [148, 210], letter: [215.9, 279.4], legal: [215.9, 355.6] };
  for (const size of Object.keys(PAPER_MM)) {
    for (const orientation of ['portrait', 'landscape']) {
      test(`${size} ${orientation}`, async ({ page }) => {
        await openApp(page);
        await useSetup(page, size, orientation, 'normal');
        await loadWithHeader(page, fixedBlocks(3, 500));
        await beforePrint(page);
        const sheets = await page.evaluate(() =>
          Array.from(document.querySelectorAll<HTMLElement>('#print-document .printed-page'), (el) => [parseFloat(el.style.width), parseFloat(el.style.height)]),
        );
        const [w, h] = PAPER_MM[size]!;
        const [paperWidth, paperHeight] = (orientation === 'landscape' ? [h, w] : [w, h]).map((mm) => (mm * 96) / 25.4);
        expect(sheets.length).toBe(await page.evaluate(() => window.__brinmorwrite!.editor.paginator.pages));
        for (const [width, height] of sheets) {
          expect(width).toBeLessThanOrEqual(paperWidth!);
          expect(height).toBeLessThanOrEqual(paperHeight!);
        }
      });
    }
  }
});

test('printed lines never lie over each other: a block the printer wraps taller pushes the blocks below it down', async ({ page }) => {
  await openApp(page);
  await loadWithHeader(page, '<p>first paragraph</p><p>second paragraph</p><p>third paragraph</p>');
  await beforePrint(page);
  // The printer's own text metrics, which the screen never sees.
  await page.addStyleTag({ content: '@media print { #print-document .printed-body > :first-child { font-size: 40px; } }' });
  const [first] = await printedLayout(page);
  const blocks = first!.blocks;
  expect(blocks.map((block) => block.text)).toEqual(['first paragraph', 'second paragraph', 'third paragraph']);
  for (const [i, block] of blocks.entries()) {
    if (i > 0) expect(block.top).toBeGreaterThanOrEqual(blocks[i - 1]!.bottom);
  }
});

test('blocks the printer makes taller than the page are scaled down into its text area, none cut off', async ({ page }) => {
  await openApp(page);
  await loadWithHeader(page, Array.from({ length: 30 }, (_, i) => `<p>paragraph ${i + 1}</p>`).join(''));
  // Text twice as tall for the printer as on screen: the first page's blocks no longer fit.
  await page.addStyleTag({ content: '#print-document .printed-body p { line-height: 2.5; }' });
  await beforePrint(page);
  const sheets = await printedLayout(page);
  const texts = sheets.flatMap((sheet) => sheet.blocks.map((block) => block.text));
  expect(texts).toEqual(Array.from({ length: 30 }, (_, i) => `paragraph ${i + 1}`));
  for (const sheet of sheets) {
    for (const block of sheet.blocks) expect(block.bottom).toBeLessThanOrEqual(sheet.bodyBottom + 0.5);
  }
});

// Each block of the printed body with what the printer is told about it.
async function printedBreaks(page: Page) {
  await page.emulateMedia({ media: 'print' });
  return page.evaluate(() => {
    const copy = document.getElementById('print-document')!;
    const blocks = Array.from(copy.children).flatMap((el) => (el.matches('ul, ol') ? Array.from(el.children) : [el]));
    return blocks.map((el) => {
      const style = getComputedStyle(el);
      return {
        text: el.textContent ?? '',
        breakBefore: style.breakBefore === 'page',
        marginTop: style.marginTop,
        marginBottom: style.marginBottom,
        whole: style.breakInside === 'avoid',
      };
    });
  });
}

test('without headers and footers the printer breaks pages where the screen does, and only there', async ({ page }) => {
  await openApp(page);
  // A4 with the normal margins holds two of these blocks a page; the list's second item begins page 3.
  await loadBody(
    page,
    `${fixedBlocks(3, 400)}<ul><li style="height:400px">item 1</li><li style="height:400px">item 2</li></ul>` +
      '<table><tbody><tr><td style="height:500px">cell</td></tr></tbody></table><h1>Heading</h1><hr class="page-break"><p>after the break</p>',
  );
  const shown = await page.evaluate(() => {
    const pager = window.__brinmorwrite!.editor.paginator;
    return pager.units().map(({ el }) => ({ text: el.textContent ?? '', page: pager.pageAt(pager.topOf(el)), pageBreak: el.matches('hr.page-break') }));
  });
  await beforePrint(page);
  const printed = await printedBreaks(page);
  expect(printed.map((block) => block.text)).toEqual(shown.map((unit) => unit.text));
  const startsPage = shown.map((unit, i) => i > 0 && unit.page > shown[i - 1]!.page);
  expect(startsPage.filter(Boolean).length).toBeGreaterThanOrEqual(4);
  printed.forEach((block, i) => {
    // After a page break the break is that rule's own.
    const forced = startsPage[i] === true && shown[i - 1]?.pageBreak === false;
    expect({ text: block.text, breakBefore: block.breakBefore }).toEqual({ text: block.text, breakBefore: forced });
    if (startsPage[i]) expect(block.marginTop).toBe('0px');
    expect(block.whole).toBe(true);
  });
  // The screen's last page ends with the last block's border: a margin below it would start a sheet of its own.
  expect(printed.at(-1)?.marginBottom).toBe('0px');
});

test("the paper behind the printed copy is white, never the window's dark background", async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>short</p>');
  await beforePrint(page);
  await page.emulateMedia({ media: 'print' });
  const backgrounds = await page.evaluate(() => [document.documentElement, document.body].map((el) => getComputedStyle(el).backgroundColor));
  expect(backgrounds).toEqual(['rgb(255, 255, 255)', 'rgb(255, 255, 255)']);
});

test('without headers and footers, a page whose blocks the printer makes taller than its text area is shrunk to fit it', async ({ page }) => {
  await openApp(page);
  await loadBody(page, Array.from({ length: 60 }, (_, i) => `<p>paragraph ${i + 1}</p>`).join(''));
  const pages = await page.evaluate(() => {
    const pager = window.__brinmorwrite!.editor.paginator;
    return pager.units().filter(({ el }, i, units) => i === 0 || pager.pageAt(pager.topOf(el)) > pager.pageAt(pager.topOf(units[i - 1]!.el))).length;
  });
  // Text twice as tall for the printer as on screen: no page's blocks fit any more.
  await page.addStyleTag({ content: '#print-document p { line-height: 2.5; }' });
  const printed = await beforePrint(page);
  expect(printed.style).toContain('zoom:');
  await page.emulateMedia({ media: 'print' });
  const runs = await page.evaluate(() => {
    const runs: { height: number }[] = [];
    let top = 0;
    for (const el of document.getElementById('print-document')!.children) {
      const box = el.getBoundingClientRect();
      if (runs.length === 0 || getComputedStyle(el).breakBefore === 'page') {
        runs.push({ height: 0 });
        top = box.top;
      }
      runs[runs.length - 1]!.height = box.bottom - top;
    }
    return runs;
  });
  expect(pages).toBeGreaterThan(1);
  expect(runs.length).toBe(pages);
  // A4 with the normal margins: 246.2 mm of text a page.
  for (const run of runs) expect(run.height).toBeLessThanOrEqual((246.2 * 96) / 25.4 + 0.5);
});
