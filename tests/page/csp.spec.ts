// The page under its own content security policy, as the harness otherwise
// bypasses it: the application works, and foreign content is refused.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { openApp } from './app_page';

test.use({ bypassCSP: false });

declare global {
  interface Window {
    __violations?: string[];
  }
}

/** Notes each refusal of the policy as "directive blocked-address", from before the page's own scripts run. */
async function noteViolations(page: Page): Promise<void> {
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (event) => {
      window.__violations!.push(`${event.effectiveDirective} ${event.blockedURI}`);
    });
  });
}

const PIXEL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

test('the application starts under its policy, reaches the core and shows data and blob pictures without a refusal', async ({ page }) => {
  await noteViolations(page);
  await openApp(page);
  const shown = await page.evaluate(async (pixel) => {
    const bytes = Uint8Array.from(atob(pixel.split(',')[1]!), (c) => c.charCodeAt(0));
    const blob = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    const editor = window.__brinmorwrite!.editor;
    editor.load(`<p><img src="${pixel}"><img src="${blob}"></p>`, 'Open');
    editor.paginator.flush();
    const pictures = Array.from(document.querySelectorAll<HTMLImageElement>('#flow img'));
    await Promise.all(pictures.map((picture) => picture.decode()));
    return pictures.map((picture) => picture.naturalWidth);
  }, PIXEL);
  expect(shown).toEqual([1, 1]);
  await expect(page.locator('#status-page')).toHaveText('Page 1 of 1');
  // The update feed is the one other address the page may ask.
  await page.evaluate(() => fetch('https://oskavel.com/api/updates/').catch(() => undefined));
  expect(await page.evaluate(() => window.__violations)).toEqual([]);
});

test('scripts, frames, pictures and connections from another origin, and inline scripts, are refused', async ({ page }) => {
  await noteViolations(page);
  await openApp(page);
  const ran = await page.evaluate(async () => {
    const elsewhere = 'http://elsewhere.localhost';
    const inline = document.createElement('script');
    inline.textContent = 'window.__inlineRan = true;';
    document.head.append(inline);
    const foreign = document.createElement('script');
    foreign.src = `${elsewhere}/x.js`;
    document.head.append(foreign);
    const picture = document.createElement('img');
    picture.src = `${elsewhere}/x.png`;
    document.body.append(picture);
    const frame = document.createElement('iframe');
    frame.src = `${elsewhere}/`;
    document.body.append(frame);
    await fetch(`${elsewhere}/x`).catch(() => undefined);
    await new Promise((done) => setTimeout(done, 300));
    return (window as { __inlineRan?: boolean }).__inlineRan === true;
  });
  expect(ran).toBe(false);
  const refused = await page.evaluate(() => window.__violations!.map((entry) => entry.split(' ')[0]).sort());
  expect(refused).toEqual(['connect-src', 'frame-src', 'img-src', 'script-src-elem', 'script-src-elem']);
});
