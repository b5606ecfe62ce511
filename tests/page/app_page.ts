// Shared steps for the page tests that drive the running application.
import type { Page } from '@playwright/test';
// The debug global's type comes with the application's module.
import type {} from '../../web/shell/app';
import type {} from './window_globals';

/** Loads the application and waits until its start-up has set the debug global. */
export async function openApp(page: Page): Promise<void> {
  await page.goto('/');
  await page.waitForFunction(() => window.__brinmorwrite !== undefined);
}

/** Resolves once the rest of a load is in the flow. */
export async function loadedWhole(page: Page): Promise<void> {
  await page.waitForFunction(() => !window.__brinmorwrite!.editor.partial);
}

/** A body of `count` paragraphs of a fixed height, so fonts cannot move page boundaries. */
export function fixedBlocks(count: number, height = 400): string {
  return Array.from({ length: count }, (_, i) => `<p style="height:${height}px;margin:0">block ${i + 1}</p>`).join('');
}

/** Loads `html` into the body editor as a fresh document and finishes its pagination. */
export async function loadBody(page: Page, html: string): Promise<void> {
  await page.evaluate((html) => {
    const editor = window.__brinmorwrite!.editor;
    editor.load(html, 'Open');
    editor.paginator.flush();
  }, html);
}

export async function text(page: Page, id: string): Promise<string> {
  return (await page.locator(`#${id}`).textContent()) ?? '';
}

/**
 * Gives the page `countPieces(flow)`: from then on, how many blocks each task
 * appended to the flow, as records delivered together are one task's piece.
 */
export async function addPieceCounter(page: Page): Promise<void> {
  await page.evaluate(() => {
    window.countPieces = (flow) => {
      const pieces: number[] = [];
      const observer = new MutationObserver((records) => {
        let added = 0;
        for (const record of records) for (const node of record.addedNodes) if (node instanceof Element) added += 1;
        if (added > 0) pieces.push(added);
      });
      observer.observe(flow, { childList: true });
      return {
        pieces,
        restart() {
          observer.takeRecords();
          pieces.length = 0;
        },
      };
    };
  });
}

/** Every unit's place in the flow and the page count, placement finished. */
export function placement(page: Page): Promise<{ pages: number; tops: number[] }> {
  return page.evaluate(() => {
    const paginator = window.__brinmorwrite!.editor.paginator;
    const pages = paginator.flush();
    return { pages, tops: paginator.units().map((unit) => paginator.topOf(unit.el)) };
  });
}

/** The placement a pass from a plain column gives the same flow. */
export function placementFromScratch(page: Page): Promise<{ pages: number; tops: number[] }> {
  return page.evaluate(() => {
    const paginator = window.__brinmorwrite!.editor.paginator;
    paginator.invalidate();
    paginator.update();
    const pages = paginator.flush();
    return { pages, tops: paginator.units().map((unit) => paginator.topOf(unit.el)) };
  });
}
