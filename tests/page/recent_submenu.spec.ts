// File ▸ Recent: its list, its keys, its pointer grace, its placement, and
// reopening an entry from its file or from the copy kept with it.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { openApp } from './app_page';

type RecentFiles = typeof import('../../web/storage/recent_files');
type RecentList = typeof import('../../web/shell/document/recent_list');

/** Adds entries through the page's own storage code, oldest first. */
async function seedRecent(page: Page, entries: { name: string; text?: string }[]): Promise<void> {
  const recent = await pageModule<RecentFiles>(page, 'web/storage/recent_files.ts');
  await recent.evaluate(async (m, entries) => {
    for (const entry of entries) await m.addRecentFile(entry);
  }, entries);
}

function submenuOpen(page: Page): Promise<{ open: boolean; expanded: string | null }> {
  return page.evaluate(() => ({
    open: document.querySelector('.recent-submenu')!.classList.contains('open'),
    expanded: document.getElementById('recent-trigger')!.getAttribute('aria-expanded'),
  }));
}

function focusedText(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement;
    return el.dataset.action ?? (el.id || (el.querySelector('.recent-name')?.textContent ?? el.textContent ?? ''));
  });
}

test('an empty list says so', async ({ page }) => {
  await openApp(page);
  await page.locator('.menu-btn', { hasText: 'File' }).click();
  await page.locator('#recent-trigger').hover();
  await expect(page.locator('#recent-list .empty')).toHaveText('No recent documents');
  await expect(page.locator('#recent-list button')).toHaveCount(0);
});

test('the keyboard opens the submenu from its item, walks its entries and comes back', async ({ page }) => {
  await openApp(page);
  await seedRecent(page, [{ name: 'one.txt', text: '1' }, { name: 'two.txt', text: '2' }, { name: 'three.txt', text: '3' }]);
  const steps: [key: string, focus: string, open: boolean][] = [
    ['Alt+f', 'new', false],
    ['ArrowDown', 'open', false],
    // Reaching the item opens the submenu; ArrowDown then goes into it rather than on to Save.
    ['ArrowDown', 'recent-trigger', true],
    ['ArrowDown', 'three.txt', true],
    ['ArrowDown', 'two.txt', true],
    ['End', 'one.txt', true],
    ['ArrowDown', 'three.txt', true],
    ['ArrowUp', 'one.txt', true],
    ['Home', 'three.txt', true],
    ['ArrowLeft', 'recent-trigger', false],
    ['ArrowRight', 'three.txt', true],
    ['Escape', 'recent-trigger', false],
    ['ArrowUp', 'open', false],
  ];
  for (const [key, focus, open] of steps) {
    await page.keyboard.press(key);
    await expect.poll(() => focusedText(page), `focus after ${key}`).toBe(focus);
    expect(await submenuOpen(page), `after ${key}`).toEqual({ open, expanded: String(open) });
  }
  // The File menu stayed open all along.
  await expect(page.locator('.menu.open > .menu-btn')).toHaveText(['File']);
});

test('from the item, ArrowUp goes to the item above and the submenu closes', async ({ page }) => {
  await openApp(page);
  await page.keyboard.press('Alt+f');
  await page.keyboard.press('r');
  expect(await focusedText(page)).toBe('recent-trigger');
  expect((await submenuOpen(page)).open).toBe(true);
  await page.keyboard.press('ArrowUp');
  expect(await focusedText(page)).toBe('open');
  expect((await submenuOpen(page)).open).toBe(false);
});

test('the File button’s arrows open the menu while it is closed', async ({ page }) => {
  await openApp(page);
  const cases: [key: string, focus: string][] = [
    ['ArrowDown', 'new'],
    ['ArrowUp', 'print'],
  ];
  for (const [key, focus] of cases) {
    await page.keyboard.press('Escape');
    await page.locator('.menu-btn', { hasText: 'File' }).focus();
    await page.keyboard.press(key);
    await expect(page.locator('.menu.open > .menu-btn')).toHaveText(['File']);
    expect(await focusedText(page), key).toBe(focus);
  }
});

test('the pointer may leave the submenu for less than 150 ms', async ({ page }) => {
  await page.clock.install({ time: new Date('2026-03-01T09:00:00Z') });
  await openApp(page);
  await seedRecent(page, [{ name: 'kept.html', text: '<p>kept</p>' }]);
  // Installed, the clock still follows the real one: on a busy machine the hovers alone outlasted the grace.
  await page.clock.pauseAt(new Date('2026-03-01T09:01:00Z'));
  await page.locator('.menu-btn', { hasText: 'File' }).click();
  const isOpen = async () => (await submenuOpen(page)).open;

  await page.locator('#recent-trigger').hover();
  expect(await isOpen()).toBe(true);
  await page.locator('#recent-list button').first().hover();
  await page.clock.runFor(400);
  expect(await isOpen()).toBe(true);

  // Out and back within the grace.
  await page.locator('.menu.open [data-action="new"]').hover();
  await page.clock.runFor(100);
  expect(await isOpen()).toBe(true);
  await page.locator('#recent-trigger').hover();
  await page.clock.runFor(400);
  expect(await isOpen()).toBe(true);

  // Out for good.
  await page.locator('.menu.open [data-action="new"]').hover();
  await page.clock.runFor(140);
  expect(await isOpen()).toBe(true);
  await page.clock.runFor(20);
  expect(await isOpen()).toBe(false);
  await expect(page.locator('.menu.open > .menu-btn')).toHaveText(['File']);
});

test('the panel opens on the side with room and stays inside the window', async ({ page }) => {
  await openApp(page);
  await seedRecent(page, [{ name: 'a-rather-long-document-name-for-the-list.html', text: '<p>a</p>' }]);
  const cases: [name: string, width: number, shift: number, side: 'right' | 'left', panelWidth: (room: number) => number][] = [
    ['wide window', 1400, 0, 'right', () => 560],
    // Too little room on the right, and less still on the left: the right side, narrowed to the room there.
    ['narrow window', 500, 0, 'right', (room) => room],
    ['menu near the right edge', 1000, 700, 'left', () => 560],
  ];
  for (const [name, width, shift, side, panelWidth] of cases) {
    await page.setViewportSize({ width, height: 700 });
    await page.evaluate((shift) => {
      (document.querySelector('.menu') as HTMLElement).style.marginLeft = `${shift}px`;
    }, shift);
    await page.keyboard.press('Escape');
    await page.locator('.menu-btn', { hasText: 'File' }).click();
    await page.locator('#recent-trigger').hover();
    await expect(page.locator('#recent-list button')).toHaveCount(1);
    const boxes = await page.evaluate(() => {
      const trigger = document.getElementById('recent-trigger')!.getBoundingClientRect();
      const panel = document.getElementById('recent-list')!.getBoundingClientRect();
      return { trigger: trigger.toJSON() as DOMRect, panel: panel.toJSON() as DOMRect };
    });
    const { trigger, panel } = boxes;
    const room = side === 'right' ? width - trigger.right - 12 : trigger.left - 12;
    if (side === 'right') expect(panel.left, name).toBeCloseTo(trigger.right - 1, 0);
    else expect(panel.right, name).toBeCloseTo(trigger.left + 1, 0);
    expect(panel.width, name).toBeCloseTo(panelWidth(room), 0);
    expect(panel.top, name).toBeCloseTo(trigger.top - 4, 0);
  }
});

test('a tall list keeps 12 px from the window’s bottom edge', async ({ page }) => {
  await page.setViewportSize({ width: 1200, height: 260 });
  await openApp(page);
  await seedRecent(page, Array.from({ length: 8 }, (_, i) => ({ name: `file${i}.txt`, text: String(i) })));
  await page.locator('.menu-btn', { hasText: 'File' }).click();
  await page.locator('#recent-trigger').hover();
  await expect(page.locator('#recent-list button')).toHaveCount(8);
  const panel = await page.evaluate(() => document.getElementById('recent-list')!.getBoundingClientRect().toJSON() as DOMRect);
  expect(panel.top).toBeGreaterThanOrEqual(12);
  expect(panel.bottom).toBeLessThanOrEqual(260 - 12 + 0.5);
});

test('entries show name and age, newest first, and a click reopens the kept copy', async ({ page }) => {
  await openApp(page);
  await seedRecent(page, [
    { name: 'notes.txt', text: 'plain words' },
    { name: 'report.html', text: '<p>Report body</p>' },
  ]);
  await page.locator('.menu-btn', { hasText: 'File' }).click();
  await page.locator('#recent-trigger').hover();
  const entries = page.locator('#recent-list button[role="menuitem"]');
  await expect(entries).toHaveCount(2);
  expect(await entries.evaluateAll((items) =>
    items.map((item) => [item.getAttribute('title'), item.querySelector('.recent-name')!.textContent, item.querySelector('.when')!.textContent]),
  )).toEqual([
    ['report.html', 'report.html', 'now'],
    ['notes.txt', 'notes.txt', 'now'],
  ]);

  await entries.first().click();
  await expect(page.locator('#status-msg')).toHaveText('Opened the copy of report.html kept when it was last used');
  expect(await page.evaluate(() => ({
    html: window.__brinmorwrite!.editor.html,
    name: window.__brinmorwrite!.doc.name,
    open: document.querySelectorAll('.menu.open').length,
  }))).toEqual({ html: '<p>Report body</p>', name: 'report', open: 0 });

  // The list follows: the reopened file is the newest entry now.
  await page.locator('.menu-btn', { hasText: 'File' }).click();
  await page.locator('#recent-trigger').hover();
  await expect(page.locator('#recent-list .recent-name')).toHaveText(['report.html', 'notes.txt']);
  await page.locator('#recent-list button', { hasText: 'notes.txt' }).click();
  await expect(page.locator('#status-msg')).toHaveText('Opened the copy of notes.txt kept when it was last used');
  await expect(page.locator('body')).toHaveClass(/text-mode/);
});

test('reopening prefers the file itself and falls back to the kept copy only where that is safe', async ({ page }) => {
  await page.goto('/');
  const list = await pageModule<RecentList>(page, 'web/shell/document/recent_list.ts');
  type Case = [name: string, handle: 'native' | 'native-gone' | 'granted' | 'asked-granted' | 'denied' | 'unreadable' | null, file: string, expected: string[]];
  const cases: Case[] = [
    ['desktop file', 'native', 'a.html', ['read /docs/a.html', 'open a.html from disk (native)']],
    ['desktop file gone', 'native-gone', 'a.html', ['read /docs/a.html', 'notify Could not reopen the file: No such file']],
    ['browser file allowed', 'granted', 'b.html', ['open b.html fresh (no handle)']],
    ['browser file allowed on asking', 'asked-granted', 'b.html', ['open b.html fresh (no handle)']],
    ['browser file refused', 'denied', 'b.html', ['open b.html text/html kept (no handle)', 'notify Opened the copy of b.html kept when it was last used']],
    ['browser file unreadable', 'unreadable', 'b.html', ['open b.html text/html kept (no handle)', 'notify Opened the copy of b.html kept when it was last used']],
    ['no handle, text', null, 'c.TXT', ['open c.TXT text/plain kept (no handle)', 'notify Opened the copy of c.TXT kept when it was last used']],
  ];
  for (const [name, handle, file, expected] of cases) {
    const log = await list.evaluate(async (m, { handle, file }) => {
      const log: string[] = [];
      const permission = (state: PermissionState) => async () => state;
      const handles = {
        native: { nativePath: `/docs/${file}`, name: file },
        'native-gone': { nativePath: `/docs/${file}`, name: file },
        granted: { queryPermission: permission('granted'), getFile: async () => new File(['fresh'], file) },
        'asked-granted': {
          queryPermission: permission('prompt'),
          requestPermission: permission('granted'),
          getFile: async () => new File(['fresh'], file),
        },
        denied: { queryPermission: permission('prompt'), requestPermission: permission('denied'), getFile: async () => new File(['fresh'], file) },
        unreadable: { queryPermission: permission('granted'), getFile: async () => { throw new Error('moved'); } },
      } as const;
      await m.openRecent(
        { time: 1, name: file, handle: handle === null ? null : (handles[handle] as never) },
        {
          keptCopy: async (entry) => ({ ...entry, text: 'kept', data: null }),
          guardedOpen: async (action) => action(),
          readNativeFile: async (h) => {
            log.push(`read ${h.nativePath}`);
            if (handle === 'native-gone') throw new Error('No such file');
            return { file: new File(['disk'], file), handle: { nativePath: h.nativePath, name: file } };
          },
          openFile: async (opened, h) => {
            const text = await opened.text();
            const source = text === 'disk' ? 'from disk' : text === 'fresh' ? 'fresh' : `${opened.type} ${text}`;
            log.push(`open ${opened.name} ${source} (${h ? 'native' : 'no handle'})`);
          },
          notify: (message) => log.push(`notify ${message}`),
        },
      );
      return log;
    }, { handle, file });
    expect(log, name).toEqual(expected);
  }
});

test('a Word document’s kept copy is reopened from its bytes', async ({ page }) => {
  await page.goto('/');
  const list = await pageModule<RecentList>(page, 'web/shell/document/recent_list.ts');
  const opened = await list.evaluate(async (m) => {
    let seen: number[] = [];
    await m.openRecent(
      { time: 1, name: 'w.docx', handle: null },
      {
        keptCopy: async (entry) => ({ ...entry, text: null, data: new Uint8Array([80, 75, 3, 4]) }),
        guardedOpen: async (action) => action(),
        readNativeFile: async () => null,
        openFile: async (file) => void (seen = Array.from(new Uint8Array(await file.arrayBuffer()))),
        notify: () => {},
      },
    );
    return seen;
  });
  expect(opened).toEqual([80, 75, 3, 4]);
});

test('the shown list holds no kept copy: one deleted after the list was shown is reported, not opened', async ({ page }) => {
  await openApp(page);
  await seedRecent(page, [{ name: 'gone.html', text: '<p>Gone</p>' }]);
  await page.locator('.menu-btn', { hasText: 'File' }).click();
  await page.locator('#recent-trigger').hover();
  await expect(page.locator('#recent-list .recent-name')).toHaveText(['gone.html']);
  await page.evaluate(
    () =>
      new Promise((done) => {
        const deleting = indexedDB.deleteDatabase('brinmorwrite');
        deleting.onsuccess = deleting.onerror = () => done(null);
      }),
  );
  await page.locator('#recent-list button', { hasText: 'gone.html' }).click();
  await expect(page.locator('#status-msg')).toHaveText('Could not reopen the file: the copy of gone.html is no longer kept');
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.html)).not.toContain('Gone');
});
