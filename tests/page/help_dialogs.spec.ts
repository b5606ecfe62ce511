// The Help menu's commands: the update check against a stubbed feed (no
// network is ever reached), the donation link's validation, and the build line.
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { openApp } from './app_page';

type Help = typeof import('../../web/shell/chrome/help_dialogs');

declare global {
  interface Window {
    stub: {
      requests: { url: string; init: RequestInit }[];
      invocations: [string, unknown][];
      notices: string[];
      opened: [string, string][];
      /** Answers the feed requests, in the order they were made; a server answers even an aborted one. */
      answer: ((response: Response | Error) => void)[];
      signals: AbortSignal[];
    };
  }
}

const INSTALLED = { app: 'BrinmorWrite', product: 'Brinmor Write', version: '1.1.7', revision: 18 };
const HOST = 'oskavel.com';
const DIGEST = 'ab'.repeat(32);

function installer(version: string, arch = 'x64', host = HOST): string {
  return `https://${host}/BrinmorWrite/BrinmorWrite_${version}_${arch}-setup.exe`;
}

function release(version: string, revision: unknown, changes: Record<string, unknown> = {}): Record<string, unknown> {
  return { version, revision, url: installer(version), bytes: 1_234_567, sha256: DIGEST, ...changes };
}

function feed(entry: unknown, changes: Record<string, unknown> = {}): unknown {
  return { schema_version: 1, releases: { BrinmorWrite: { 'windows-x64': entry } }, ...changes };
}

/**
 * The page's markup without its own script, so that only the module under
 * test wires the updates dialog; the feed and the native side are stubs the
 * test answers.
 */
async function helpModule(page: Page): Promise<JSHandle<Help>> {
  await page.route(/\/assets\/.*\.js$/, (route) => route.abort());
  await page.goto('/');
  await page.evaluate(() => {
    window.stub = { requests: [], invocations: [], notices: [], opened: [], answer: [], signals: [] };
    window.open = (url?: string | URL, _target?: string, features?: string) => {
      window.stub.opened.push([String(url), features ?? '']);
      return null;
    };
  });
  return pageModule<Help>(page, 'web/shell/chrome/help_dialogs.ts');
}

/** Creates the update check with a desktop platform, a feed answered later, and a download command. */
async function startCheck(help: JSHandle<Help>, platform: string | Error, downloadFails = false): Promise<void> {
  await help.evaluate(
    (m, { installed, platform, downloadFails }) => {
      const check = m.createUpdateCheck(installed, {
        desktop: () => true,
        invoke: (async (name: string, args: unknown) => {
          window.stub.invocations.push([name, args]);
          if (name === 'update_platform') {
            if (typeof platform !== 'string') throw new Error('no platform');
            return platform;
          }
          if (downloadFails) throw new Error('no browser');
          return null;
        }) as never,
        request: (url, init) => {
          window.stub.requests.push({ url, init: { cache: init.cache, credentials: init.credentials, redirect: init.redirect } });
          window.stub.signals.push(init.signal!);
          return new Promise((resolve, reject) => {
            window.stub.answer.push((answer) => (answer instanceof Error ? reject(answer) : resolve(answer)));
          });
        },
      });
      Object.assign(window, { check });
      void check();
    },
    { installed: INSTALLED, platform: typeof platform === 'string' ? platform : null, downloadFails },
  );
}

async function answerFeed(page: Page, body: unknown, status = 200, request = 0): Promise<void> {
  await page.waitForFunction((request) => window.stub.answer.length > request, request);
  await page.evaluate(
    ({ body, status, request }) => window.stub.answer[request]!(new Response(typeof body === 'string' ? body : JSON.stringify(body), { status })),
    { body, status, request },
  );
}

interface DialogState {
  status: string;
  details: string;
  retry: boolean;
  download: boolean;
  busy: string | null;
}

function dialogState(page: Page): Promise<DialogState> {
  return page.evaluate(() => ({
    status: document.getElementById('updates-status')!.textContent!,
    details: document.getElementById('updates-details')!.textContent!,
    retry: !document.getElementById('updates-retry')!.hidden,
    download: !document.getElementById('updates-download')!.hidden,
    busy: document.getElementById('updates-dialog')!.getAttribute('aria-busy'),
  }));
}

const FAILED = { status: 'Could not check for updates.', details: 'Check your internet connection and try again.', retry: true, download: false };
const UP_TO_DATE = { status: 'You’re up to date.', details: 'You already have the latest published release or a newer build.', retry: false, download: false };
const offered = (label: string, size: string) => ({
  status: `Brinmor Write ${label} is available.`,
  details: `Download size: ${size} MB. The installer downloads in your browser. Save your work and close the app before installing.`,
  retry: false,
  download: true,
});

const FEED_CASES: { fault: string; feed: unknown; status?: number; platform?: string; shows: Omit<DialogState, 'busy'> }[] = [
  { fault: 'the installed release is offered again', feed: feed(release('1.1.7', 18)), shows: UP_TO_DATE },
  { fault: 'a newer revision of this version is missed', feed: feed(release('1.1.7', 19)), shows: offered('1.1.7 (19)', '1.2') },
  { fault: 'versions compare as text (1.1.10 before 1.1.7)', feed: feed(release('1.1.10', 0)), shows: offered('1.1.10 (0)', '1.2') },
  { fault: 'an older version with a higher revision is offered', feed: feed(release('1.1.6', 99)), shows: UP_TO_DATE },
  { fault: 'a tiny installer size is not shown to one decimal', feed: feed(release('2.0.0', 1, { bytes: 64 })), shows: offered('2.0.0 (1)', '0.0') },
  {
    fault: 'a feed without this platform counts as a failure',
    feed: { schema_version: 1, releases: { BrinmorWrite: { 'windows-arm64': release('9.0.0', 1) } } },
    shows: { status: 'No Windows update is published for this edition yet.', details: '', retry: false, download: false },
  },
  { fault: 'a leading zero in a version number passes', feed: feed(release('1.01.0', 20)), shows: FAILED },
  { fault: 'a version of two numbers passes', feed: feed(release('1.2', 20)), shows: FAILED },
  { fault: 'a version with a letter in front passes', feed: feed(release('v1.2.0', 20)), shows: FAILED },
  { fault: 'a negative revision passes', feed: feed(release('1.2.0', -1)), shows: FAILED },
  { fault: 'a fractional revision passes', feed: feed(release('1.2.0', 1.5)), shows: FAILED },
  { fault: 'an installer on another host passes', feed: feed(release('1.2.0', 1, { url: installer('1.2.0', 'x64', 'example.com') })), shows: FAILED },
  { fault: 'an installer on another path passes', feed: feed(release('1.2.0', 1, { url: installer('1.2.0', 'arm64') })), shows: FAILED },
  { fault: 'an installer under 64 bytes passes', feed: feed(release('1.2.0', 1, { bytes: 63 })), shows: FAILED },
  { fault: 'an upper-case digest passes', feed: feed(release('1.2.0', 1, { sha256: DIGEST.toUpperCase() })), shows: FAILED },
  { fault: 'a schema version written as text passes', feed: feed(release('1.2.0', 1), { schema_version: '1' }), shows: FAILED },
  { fault: 'a platform that is not a Windows one is accepted', platform: 'windows-mips', feed: { schema_version: 1, releases: { BrinmorWrite: { 'windows-mips': release('1.2.0', 1, { url: installer('1.2.0', 'mips') }) } } }, shows: FAILED },
  { fault: 'a server error is read as a feed', feed: feed(release('1.2.0', 1)), status: 500, shows: FAILED },
  { fault: 'a body that is not JSON is not a failure', feed: '{"schema_version": 1,', shows: FAILED },
];

test.describe('the update check against a published feed:', () => {
  for (const { fault, feed, status = 200, platform = 'windows-x64', shows } of FEED_CASES) {
    test(fault, async ({ page }) => {
      const help = await helpModule(page);
      await startCheck(help, platform);
      await answerFeed(page, feed, status);
      await expect.poll(() => dialogState(page)).toEqual({ ...shows, busy: 'false' });
    });
  }
});

test('the feed is asked for without cache, credentials or redirects, and a native failure fails the check', async ({ page }) => {
  const help = await helpModule(page);
  await startCheck(help, 'windows-x64');
  await expect(page.locator('#updates-status')).toHaveText('Checking Oskavel for updates…');
  expect((await dialogState(page)).busy).toBe('true');
  await answerFeed(page, feed(release('1.1.7', 18)));
  expect(await page.evaluate(() => window.stub.requests)).toEqual([
    { url: 'https://oskavel.com/api/updates/', init: { cache: 'no-store', credentials: 'omit', redirect: 'error' } },
  ]);

  // Try Again after the native side could not name the platform.
  await startCheck(help, new Error('no platform'));
  await expect.poll(() => dialogState(page)).toEqual({ ...FAILED, busy: 'false' });
  expect(await page.evaluate(() => window.stub.requests.length)).toBe(1);
});

test('this build answers "unsupported" in a browser without asking anyone', async ({ page }) => {
  const help = await helpModule(page);
  await help.evaluate((m, installed) => {
    const check = m.createUpdateCheck(installed, {
      invoke: (async () => window.stub.invocations.push(['called', null])) as never,
      request: async () => {
        window.stub.requests.push({ url: 'called', init: {} });
        return new Response('{}');
      },
    });
    return check();
  }, INSTALLED);
  expect(await dialogState(page)).toEqual({
    status: 'Update checks are available in the Windows desktop app.',
    details: '',
    retry: false,
    download: false,
    busy: 'false',
  });
  expect(await page.locator('#updates-current').textContent()).toBe('Installed: Brinmor Write 1.1.7 (18)');
  expect(await page.evaluate(() => [window.stub.invocations.length, window.stub.requests.length])).toEqual([0, 0]);
  await page.locator('#updates-close').click();
  await expect(page.locator('#updates-dialog')).not.toBeVisible();
});

test('an answer to a check abandoned by closing the dialog never shows', async ({ page }) => {
  const help = await helpModule(page);
  await startCheck(help, 'windows-x64');
  await page.waitForFunction(() => window.stub.answer.length === 1);
  await page.keyboard.press('Escape');
  await expect(page.locator('#updates-dialog')).not.toBeVisible();
  expect((await dialogState(page)).busy).toBe('false');
  expect(await page.evaluate(() => window.stub.signals[0]!.aborted)).toBe(true);

  // Opening again starts a new check; the first one's late answer changes nothing.
  await page.evaluate(() => void (window as unknown as { check: () => Promise<void> }).check());
  await answerFeed(page, feed(release('1.1.7', 18)), 200, 1);
  await expect.poll(() => dialogState(page)).toEqual({ ...UP_TO_DATE, busy: 'false' });
  await answerFeed(page, feed(release('3.0.0', 1)), 200, 0);
  await page.waitForTimeout(200);
  expect(await dialogState(page)).toEqual({ ...UP_TO_DATE, busy: 'false' });
});

test('Download Update opens the offered version and tells how it went, and may be pressed again', async ({ page }) => {
  for (const fails of [false, true]) {
    const help = await helpModule(page);
    await startCheck(help, 'windows-x64', fails);
    await answerFeed(page, feed(release('1.2.0', 3)));
    await page.locator('#updates-download').click();
    await expect(page.locator('#updates-details')).toHaveText(
      fails
        ? 'Could not open your browser. Try Download Update again.'
        : 'The download has opened in your browser. Save your work and close the app before running the installer.',
    );
    await expect(page.locator('#updates-download')).toBeEnabled();
    expect(await page.evaluate(() => window.stub.invocations)).toEqual([
      ['update_platform', {}],
      ['open_update_download', { version: '1.2.0' }],
    ]);
  }
});

const LONG_PATH = 'a'.repeat(2048 - 'https://oskavel.com/'.length);
const DONATION_CASES: { fault: string; address: unknown; feedChanges?: Record<string, unknown>; opens: string | null }[] = [
  { fault: 'an address of 2048 characters is refused', address: `https://oskavel.com/${LONG_PATH}`, opens: `https://oskavel.com/${LONG_PATH}` },
  { fault: 'an address of 2049 characters is opened', address: `https://oskavel.com/${LONG_PATH}a`, opens: null },
  { fault: 'an address with a space is opened', address: 'https://oskavel.com/tip me', opens: null },
  { fault: 'a plain http address is opened', address: 'http://oskavel.com/tip', opens: null },
  { fault: 'an address with a user name is opened', address: 'https://ann@oskavel.com/tip', opens: null },
  { fault: 'a relative address is opened', address: '/tip', opens: null },
  { fault: 'a schema version written as text passes', address: 'https://oskavel.com/tip', feedChanges: { schema_version: '1' }, opens: null },
  { fault: 'the address is opened as written rather than normalised', address: 'HTTPS://Oskavel.COM/tip', opens: 'https://oskavel.com/tip' },
];

test.describe('the donation link', () => {
  for (const { fault, address, feedChanges = {}, opens } of DONATION_CASES) {
    test(fault, async ({ page }) => {
      const help = await helpModule(page);
      await help.evaluate(
        (m, body) => {
          const donate = m.createDonationAction({
            desktop: () => true,
            invoke: (async (name: string, args: unknown) => window.stub.invocations.push([name, args])) as never,
            request: async () => new Response(JSON.stringify(body)),
            notify: (message) => window.stub.notices.push(message),
          });
          return donate();
        },
        { schema_version: 1, donation_url: address, ...feedChanges },
      );
      expect(await page.evaluate(() => [window.stub.invocations, window.stub.notices])).toEqual(
        opens === null
          ? [[], ['Could not open the donation page. Check your internet connection and try again.']]
          : [[['open_donation_url', { url: opens }]], []],
      );
    });
  }
});

test('the donation link fetches once for two quick presses, opens in a browser tab without opener, and reports every failure', async ({ page }) => {
  const help = await helpModule(page);
  const outcome = await help.evaluate(async (m) => {
    let requests = 0;
    const answers: ((response: Response) => void)[] = [];
    const donate = m.createDonationAction({
      request: () => {
        requests += 1;
        return new Promise((resolve) => answers.push(resolve));
      },
      notify: (message) => window.stub.notices.push(message),
    });
    const first = donate();
    const second = donate();
    await second;
    answers[0]!(new Response(JSON.stringify({ schema_version: 1, donation_url: 'https://oskavel.com/tip' })));
    await first;
    const afterBoth = requests;

    // A failed native open and a failed request end in the same one message.
    const failing = m.createDonationAction({
      desktop: () => true,
      invoke: (async () => {
        throw new Error('no launcher');
      }) as never,
      request: async () => new Response(JSON.stringify({ schema_version: 1, donation_url: 'https://oskavel.com/tip' })),
      notify: (message) => window.stub.notices.push(`native: ${message}`),
    });
    await failing();
    const offline = m.createDonationAction({
      request: async () => {
        throw new TypeError('Failed to fetch');
      },
      notify: (message) => window.stub.notices.push(`offline: ${message}`),
    });
    await offline();
    return { afterBoth, opened: window.stub.opened, notices: window.stub.notices };
  });
  const failed = 'Could not open the donation page. Check your internet connection and try again.';
  expect(outcome).toEqual({
    afterBoth: 1,
    opened: [['https://oskavel.com/tip', 'noopener,noreferrer']],
    notices: [`native: ${failed}`, `offline: ${failed}`],
  });
});

test('the running page shows the build line, and Check for Updates answers "unsupported" from the Help menu', async ({ page }) => {
  await openApp(page);
  const lines = await page.locator('[data-build-info]').allTextContents();
  expect(lines).toEqual([
    'Version 1.1.7 (18). Built November 26, 2026 11:42am',
    'Version 1.1.7 (18). Built November 26, 2026 11:42am',
  ]);
  await page.evaluate(() => (document.querySelector('[data-action="check-updates"]') as HTMLElement).click());
  await expect(page.locator('#updates-dialog')).toBeVisible();
  await expect(page.locator('#updates-status')).toHaveText('Update checks are available in the Windows desktop app.');
  await expect(page.locator('#updates-current')).toHaveText('Installed: Brinmor Write 1.1.7 (18)');
  await page.locator('#updates-close').click();
  for (const [action, dialog] of [['revision-history', 'revision-history-dialog'], ['about', 'about-dialog']]) {
    await page.evaluate((action) => (document.querySelector(`[data-action="${action}"]`) as HTMLElement).click(), action);
    await expect(page.locator(`#${dialog}`)).toBeVisible();
    await page.locator(`#${dialog} [data-close]`).click();
    await expect(page.locator(`#${dialog}`)).not.toBeVisible();
  }
});
