// An editor left alone wakes nothing: once the work an edit leaves for later
// (the word count, the draft, placement in idle slices) is done, no timer,
// frame or idle callback of the page runs until something happens again.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { fixedBlocks, openApp } from './app_page';

type Scheduler = (callback: (...args: unknown[]) => void, ...rest: unknown[]) => number;

test('a page left alone after an edit runs no timer, frame or idle callback', async ({ page }) => {
  await page.clock.install({ time: new Date('2026-03-01T09:00:00Z') });
  // Runs after the clock's own script, so it counts the callbacks the clock runs.
  await page.addInitScript(() => {
    const ran: string[] = [];
    Object.assign(window, { __callbacksRun: ran });
    const target = window as unknown as Record<string, Scheduler>;
    for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame', 'requestIdleCallback']) {
      const schedule = target[name]!.bind(window);
      target[name] = (callback, ...rest) =>
        schedule((...args) => {
          ran.push(name);
          callback(...args);
        }, ...rest);
    }
  });
  await openApp(page);
  await page.clock.pauseAt(new Date('2026-03-01T09:01:00Z'));

  await page.locator('#flow').click();
  await page.keyboard.type('Left alone');
  // Enough pages that placement goes on in idle slices.
  await page.evaluate((html) => window.__brinmorwrite!.editor.load(html, 'Open'), fixedBlocks(40));
  await page.keyboard.type('!');
  const callbacksRun = () => page.evaluate(() => (window as unknown as { __callbacksRun: string[] }).__callbacksRun.splice(0));
  // The draft is written a second after the edit. Its database opens in real
  // time, and its time limit must not run out on the page's stopped clock.
  await page.clock.runFor(1500);
  await expect.poll(() => draftStored(page)).toBe(true);
  await page.clock.runFor(5000);
  // The edits' delayed work ran through the counted callbacks.
  expect((await callbacksRun()).length).toBeGreaterThan(0);
  await expect(page.locator('#status-page')).toHaveText('Page 1 of 20');

  await page.clock.runFor(60_000);
  expect(await callbacksRun()).toEqual([]);
});

function draftStored(page: Page): Promise<boolean> {
  return page.evaluate(
    () =>
      new Promise<boolean>((resolve) => {
        const request = indexedDB.open('brinmorwrite');
        request.onerror = () => resolve(false);
        request.onsuccess = () => {
          const db = request.result;
          const read = db.transaction('draft').objectStore('draft').get('current');
          read.onsuccess = () => resolve(read.result !== undefined);
          read.onerror = () => resolve(false);
          db.close();
        };
      }),
  );
}
