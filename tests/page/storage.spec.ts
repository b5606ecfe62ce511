// Recent files and the unsaved draft in the page's IndexedDB database: the
// list's bound and same-file rules, the draft's round trip with a kept Word
// package, the autosave's timing, recovery, and storage that is missing,
// broken or blocked.
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';

type Recent = typeof import('../../web/storage/recent_files');
type Drafts = typeof import('../../web/storage/drafts');

async function storage(page: Page): Promise<{ recent: JSHandle<Recent>; drafts: JSHandle<Drafts> }> {
  await page.goto('/');
  return {
    recent: await pageModule<Recent>(page, 'web/storage/recent_files.ts'),
    drafts: await pageModule<Drafts>(page, 'web/storage/drafts.ts'),
  };
}

interface Addition {
  name: string;
  /** A desktop path, a file of the origin's private file system, or no handle. */
  path?: string;
  privateFile?: string;
}

const LIST_CASES: { fault: string; added: Addition[]; listed: string[] }[] = [
  {
    fault: 'a desktop path spelled in other letter case is listed twice',
    added: [
      { name: 'Report.html', path: '/home/ann/Report.html' },
      { name: 'notes.txt', path: '/home/ann/notes.txt' },
      { name: 'report.html', path: '/HOME/ann/report.HTML' },
    ],
    listed: ['report.html', 'notes.txt'],
  },
  {
    fault: 'more than eight files are kept, or the newest is dropped',
    added: Array.from({ length: 9 }, (_, i) => ({ name: `f${i + 1}.txt`, path: `/d/f${i + 1}.txt` })),
    listed: ['f9.txt', 'f8.txt', 'f7.txt', 'f6.txt', 'f5.txt', 'f4.txt', 'f3.txt', 'f2.txt'],
  },
  {
    fault: 'stored copies without a handle pile up under one name',
    added: [{ name: 'a.html' }, { name: 'b.html' }, { name: 'a.html' }],
    listed: ['a.html', 'b.html'],
  },
  {
    fault: 'a file with a handle and its handle-less copy of the same name are kept apart',
    added: [{ name: 'a.html', path: '/d/a.html' }, { name: 'a.html' }],
    listed: ['a.html'],
  },
  {
    fault: 'two desktop files of one name in different folders replace each other',
    added: [{ name: 'a.html', path: '/one/a.html' }, { name: 'a.html', path: '/two/a.html' }],
    listed: ['a.html', 'a.html'],
  },
  {
    fault: 'browser handles of one file are not recognised as the same entry',
    added: [
      { name: 'x.html', privateFile: 'x.html' },
      { name: 'y.html', privateFile: 'y.html' },
      { name: 'renamed.html', privateFile: 'x.html' },
    ],
    listed: ['renamed.html', 'y.html'],
  },
];

test.describe('the recent list', () => {
  for (const { fault, added, listed } of LIST_CASES) {
    test(fault, async ({ page }) => {
      const { recent } = await storage(page);
      const names = await recent.evaluate(async (m, added) => {
        const root = await navigator.storage.getDirectory();
        for (const { name, path, privateFile } of added) {
          const handle = path
            ? { nativePath: path, name }
            : privateFile
              ? await root.getFileHandle(privateFile, { create: true })
              : null;
          await m.addRecentFile({ name, handle, text: `<p>${name}</p>` });
        }
        return (await m.listRecentFiles()).map((entry) => entry.name);
      }, added);
      expect(names).toEqual(listed);
    });
  }
});

test('an entry keeps its handle and content, a Word file its bytes, in time order; the list carries no content', async ({ page }) => {
  const { recent } = await storage(page);
  const { entries, listedFields } = await recent.evaluate(async (m) => {
    await m.addRecentFile({ name: 'a.txt', handle: { nativePath: '/d/a.txt', name: 'a.txt' }, text: 'one\r\ntwo' });
    await m.addRecentFile({ name: 'b.docx', handle: { nativePath: '/d/b.docx', name: 'b.docx' }, data: new Uint8Array([80, 75, 3, 4, 0, 255]) });
    const listed = await m.listRecentFiles();
    const entries = [];
    for (const { time } of listed) {
      const { name, handle, text, data } = (await m.readRecentFile(time))!;
      entries.push({ time, name, handle, text, data: data ? Array.from(data) : null, isBytes: data instanceof Uint8Array });
    }
    return { entries, listedFields: listed.map((entry) => Object.keys(entry).sort()) };
  });
  // The list stays light: a shown menu must not hold every kept document.
  expect(listedFields).toEqual([['handle', 'name', 'time'], ['handle', 'name', 'time']]);
  expect(entries.map(({ time, ...rest }) => rest)).toEqual([
    { name: 'b.docx', handle: { nativePath: '/d/b.docx', name: 'b.docx' }, text: null, data: [80, 75, 3, 4, 0, 255], isBytes: true },
    { name: 'a.txt', handle: { nativePath: '/d/a.txt', name: 'a.txt' }, text: 'one\r\ntwo', data: null, isBytes: false },
  ]);
  // Added within one millisecond or not, the newer entry has the later key.
  expect(entries[0]!.time).toBeGreaterThan(entries[1]!.time);
});

test('an entry that cannot be stored leaves the list as it was, even when it would have pushed others out', async ({ page }) => {
  const { recent } = await storage(page);
  const names = await recent.evaluate(async (m) => {
    for (let i = 1; i <= 8; i++) await m.addRecentFile({ name: `f${i}.txt`, text: 'x' });
    // A handle the browser cannot clone, as a broken caller might pass.
    await m.addRecentFile({ name: 'g.txt', handle: { nativePath: '/d/g.txt', name: 'g.txt', reopen: () => {} } as never, text: 'x' });
    return (await m.listRecentFiles()).map((entry) => entry.name);
  });
  expect(names).toEqual(['f8.txt', 'f7.txt', 'f6.txt', 'f5.txt', 'f4.txt', 'f3.txt', 'f2.txt', 'f1.txt']);
});

test('adding a file loads every earlier entry\'s content into the page at once', async ({ page }) => {
  const { recent } = await storage(page);
  const seen = await recent.evaluate(async (m) => {
    for (let i = 1; i <= 8; i++) await m.addRecentFile({ name: `f${i}.docx`, handle: { nativePath: `/d/f${i}.docx`, name: `f${i}.docx` }, data: new Uint8Array(64) });
    // Every answer the store gives the page is looked at: how many stored contents it carries.
    const contents = (found: unknown): number => {
      const records = Array.isArray(found) ? found : found instanceof IDBCursorWithValue ? [found.value] : [found];
      return records.filter((record) => record && typeof record === 'object' && ('data' in record || 'text' in record)).length;
    };
    const result = Object.getOwnPropertyDescriptor(IDBRequest.prototype, 'result')!;
    let most = 0;
    Object.defineProperty(IDBRequest.prototype, 'result', {
      configurable: true,
      get(this: IDBRequest) {
        const found: unknown = result.get!.call(this);
        most = Math.max(most, contents(found));
        return found;
      },
    });
    try {
      await m.addRecentFile({ name: 'f3.docx', handle: { nativePath: '/d/F3.docx', name: 'f3.docx' }, data: new Uint8Array(64) });
    } finally {
      Object.defineProperty(IDBRequest.prototype, 'result', result);
    }
    return { most, listed: (await m.listRecentFiles()).map((entry) => entry.name) };
  });
  expect(seen).toEqual({ most: 1, listed: ['f3.docx', 'f8.docx', 'f7.docx', 'f6.docx', 'f5.docx', 'f4.docx', 'f2.docx', 'f1.docx'] });
});

test('relative ages round down and never go below "now"', async ({ page }) => {
  const { recent } = await storage(page);
  const ages = await recent.evaluate((m) => {
    const now = 1_800_000_000_000;
    return [-5, 0, 59, 60, 119, 3599, 3600, 86399, 86400, 10 * 86400 + 5].map((s) => m.relativeAge(now - s * 1000, now));
  });
  expect(ages).toEqual(['now', 'now', 'now', '1m ago', '1m ago', '59m ago', '1h ago', '23h ago', '1d ago', '10d ago']);
});

const SETUP = { size: 'letter', orientation: 'landscape', margins: 'custom', customMargins: { t: 20, b: 20, l: 25.4, r: 25.4 } };

test('a draft with a kept Word package comes back as stored, and deleting it leaves none', async ({ page }) => {
  const { drafts } = await storage(page);
  const result = await drafts.evaluate(async (m, setup) => {
    const regions: import('../../web/document/regions_snapshot').RegionsSnapshot = { version: 1, evenAndOddHeaders: false, stories: { h1: { kind: 'header', html: '<p>Head</p>', partName: 'word/header1.xml' } }, sections: [] };
    await m.storeDraft({
      time: 1234,
      name: 'Letter',
      format: 'docx',
      wordImport: true,
      lineEnding: '\r\n',
      setup: setup as never,
      html: '<p>Dear Ann</p>',
      regions,
      wordSource: { bytes: new Uint8Array([80, 75, 5, 6]), html: '<p>Dear</p>', setup: JSON.stringify(setup), regions },
    });
    const loaded = await m.loadDraft();
    const bytes = loaded?.wordSource?.bytes;
    await m.storeDraft(null);
    return {
      loaded: loaded && { ...loaded, wordSource: { ...loaded.wordSource, bytes: bytes ? Array.from(bytes) : null } },
      bytesKept: bytes instanceof Uint8Array,
      afterDelete: await m.loadDraft(),
    };
  }, SETUP);
  const regions = { version: 1, evenAndOddHeaders: false, stories: { h1: { kind: 'header', html: '<p>Head</p>', partName: 'word/header1.xml' } }, sections: [] };
  expect(result).toEqual({
    loaded: {
      time: 1234,
      name: 'Letter',
      format: 'docx',
      wordImport: true,
      lineEnding: '\r\n',
      setup: SETUP,
      html: '<p>Dear Ann</p>',
      regions,
      wordSource: { bytes: [80, 75, 5, 6], html: '<p>Dear</p>', setup: JSON.stringify(SETUP), regions },
    },
    bytesKept: true,
    afterDelete: null,
  });
});

/** Each way the database can be unusable, prepared before the storage calls run. */
const BROKEN_STORAGE: { fault: string; prepare: string }[] = [
  { fault: 'a browser without IndexedDB', prepare: 'no-indexeddb' },
  { fault: 'a database of a newer version', prepare: 'newer-version' },
  { fault: 'a database held open by another connection while it is being deleted', prepare: 'blocked' },
];

test.describe('unusable storage answers nothing, fails nothing and stalls nothing:', () => {
  for (const { fault, prepare } of BROKEN_STORAGE) {
    test(fault, async ({ page }) => {
      const { recent, drafts } = await storage(page);
      await page.evaluate(async (prepare) => {
        const opened = (version?: number, upgrade?: (db: IDBDatabase) => void) =>
          new Promise<IDBDatabase>((resolve, reject) => {
            const request = indexedDB.open('brinmorwrite', version);
            request.onupgradeneeded = () => upgrade?.(request.result);
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
          });
        // The page's own draft recovery made the database at start-up; each case starts from none.
        await new Promise((done) => {
          const deleting = indexedDB.deleteDatabase('brinmorwrite');
          deleting.onsuccess = deleting.onerror = () => done(null);
        });
        if (prepare === 'no-indexeddb') Object.defineProperty(window, 'indexedDB', { value: undefined });
        if (prepare === 'newer-version') (await opened(2, (db) => db.createObjectStore('draft'))).close();
        if (prepare === 'blocked') {
          // This connection ignores the deletion's request to close, so every later open waits behind it.
          const holder = await opened(1);
          (window as unknown as { holder: IDBDatabase }).holder = holder;
          indexedDB.deleteDatabase('brinmorwrite');
        }
      }, prepare);
      const started = Date.now();
      const outcome = await page.evaluate(
        async ([recent, drafts]) => {
          await recent.addRecentFile({ name: 'a.txt', text: 'a' });
          await drafts.storeDraft({ time: 1, name: '', format: 'html', wordImport: false, lineEnding: '\n', setup: {} as never, html: '<p>x</p>', regions: null, wordSource: null });
          return { list: await recent.listRecentFiles(), draft: await drafts.loadDraft() };
        },
        [recent, drafts] as const,
      );
      expect(outcome).toEqual({ list: [], draft: null });
      // Four operations, each given up after its open limit at the most.
      expect(Date.now() - started).toBeLessThan(4 * 2000 + 3000);
    });
  }
});

test('a database that lost its draft store is rebuilt around the recent files it still holds, and the draft is kept', async ({ page }) => {
  const { recent, drafts } = await storage(page);
  const outcome = await page.evaluate(
    async ([recent, drafts]) => {
      await new Promise((done) => {
        const deleting = indexedDB.deleteDatabase('brinmorwrite');
        deleting.onsuccess = deleting.onerror = () => done(null);
      });
      await new Promise<void>((resolve, reject) => {
        const request = indexedDB.open('brinmorwrite', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('recent-files', { keyPath: 'time' }).put({ time: 7, name: 'kept.txt', handle: null, text: 'kept', data: null });
        request.onsuccess = () => {
          request.result.close();
          resolve();
        };
        request.onerror = () => reject(request.error);
      });
      const stored = await drafts.storeDraft({ time: 1, name: 'Notes', format: 'html', wordImport: false, lineEnding: '\n', setup: {} as never, html: '<p>x</p>', regions: null, wordSource: null });
      return { stored, draft: (await drafts.loadDraft())?.name, list: (await recent.listRecentFiles()).map((entry) => entry.name) };
    },
    [recent, drafts] as const,
  );
  expect(outcome).toEqual({ stored: true, draft: 'Notes', list: ['kept.txt'] });
});

test('storage that stays unusable is reported once, by recovery and autosave alike, and never for a rebuilt one', async ({ page }) => {
  const { drafts } = await storage(page);
  const told = await drafts.evaluate(async (m) => {
    const recover = (storageLost: () => void) =>
      m.recoverDraft({ isDirty: () => false, restoreSource: async () => null, loadDocument: () => {}, markDirty: () => {}, notify: () => {}, storageLost });
    // One autosave, waited for until the storage answered: the draft kept, or the loss told.
    const autosaveOnce = async (storageLost: () => void, outcome: 'kept' | 'lost') => {
      let told = false;
      const schedule = m.createDraftAutosave({
        isDirty: () => true,
        loadGeneration: () => 0,
        takeDraft: async () => ({ name: 'autosaved', format: 'html', wordImport: false, lineEnding: '\n', setup: {} as never, html: '<p>x</p>', regions: null, wordSource: null }),
        storageLost: () => {
          told = true;
          storageLost();
        },
      });
      schedule();
      const answered = async () => (outcome === 'lost' ? told : (await m.loadDraft())?.name === 'autosaved');
      while (!(await answered())) await new Promise((done) => setTimeout(done, 50));
    };
    const messages = (): [string[], () => void] => {
      const said: string[] = [];
      return [said, m.createDraftStorageWarning((message) => said.push(message))];
    };
    // The database made anew at `version`, without a store.
    const emptyDatabaseAt = async (version: number) => {
      await new Promise((done) => {
        const deleting = indexedDB.deleteDatabase('brinmorwrite');
        deleting.onsuccess = deleting.onerror = () => done(null);
      });
      await new Promise((done) => {
        const request = indexedDB.open('brinmorwrite', version);
        request.onsuccess = () => done(request.result.close());
      });
    };
    // A database without its stores is damage that a rebuild mends: nothing to tell.
    await emptyDatabaseAt(1);
    const [mended, warnMended] = messages();
    await recover(warnMended);
    await autosaveOnce(warnMended, 'kept');
    // A newer program's database is not ours to rebuild: drafts cannot be kept.
    await emptyDatabaseAt(2);
    const [lost, warnLost] = messages();
    await recover(warnLost);
    await autosaveOnce(warnLost, 'lost');
    await autosaveOnce(warnLost, 'lost');
    return { mended, lost };
  });
  expect(told).toEqual({ mended: [], lost: ['Unsaved work is not being kept: its storage cannot be opened or written'] });
});

test('the autosave keeps a dirty document a second after the last change, and only then', async ({ page }) => {
  // Time moves only when the test moves it.
  await page.clock.install({ time: new Date('2026-03-01T09:00:00Z') });
  const { drafts } = await storage(page);
  await page.clock.pauseAt(new Date('2026-03-01T09:01:00Z'));
  await page.evaluate((m) => {
    // The test finishes each snapshot itself, so it can replace the document while one is taken.
    const host = { dirty: false, generation: 0, snapshots: 0, failSnapshot: false, finish: () => {} };
    const schedule = m.createDraftAutosave({
      isDirty: () => host.dirty,
      loadGeneration: () => host.generation,
      takeDraft: () => {
        host.snapshots += 1;
        if (host.failSnapshot) return Promise.reject(new Error('damaged package'));
        const draft = { name: `draft ${host.snapshots}`, format: 'html' as const, wordImport: false, lineEnding: '\n', setup: {} as never, html: '<p>x</p>', regions: null, wordSource: null };
        return new Promise<typeof draft>((resolve) => (host.finish = () => resolve(draft)));
      },
      storageLost: () => {},
    });
    Object.assign(window, { autosave: { host, schedule, loadDraft: m.loadDraft } });
  }, drafts);
  const run = (code: string) => page.evaluate(code);
  const stored = () => page.evaluate('autosave.loadDraft().then((draft) => draft?.name ?? null)');
  const snapshots = () => page.evaluate('autosave.host.snapshots');

  // A clean document is never kept.
  await run('autosave.schedule()');
  await page.clock.runFor(5000);
  expect(await snapshots()).toBe(0);

  // Changes closer than a second apart write once, a second after the last.
  await run('autosave.host.dirty = true; autosave.schedule()');
  await page.clock.runFor(900);
  await run('autosave.schedule()');
  await page.clock.runFor(999);
  expect(await snapshots()).toBe(0);
  await page.clock.runFor(1);
  expect(await snapshots()).toBe(1);
  await run('autosave.host.finish()');
  await expect.poll(stored).toBe('draft 1');

  // A document replaced while its snapshot was taken is not stored.
  await run('autosave.schedule()');
  await page.clock.runFor(1000);
  await run('autosave.host.generation += 1; autosave.host.finish()');
  await page.waitForTimeout(300);
  expect(await snapshots()).toBe(2);
  expect(await stored()).toBe('draft 1');

  // A failing snapshot drops that draft silently; the earlier one stays.
  await run('autosave.host.failSnapshot = true; autosave.schedule()');
  await page.clock.runFor(1000);
  expect(await snapshots()).toBe(3);
  expect(await stored()).toBe('draft 1');

  // Becoming clean (a save) cancels the pending write.
  await run('autosave.host.failSnapshot = false; autosave.schedule(); autosave.host.dirty = false; autosave.schedule()');
  await page.clock.runFor(5000);
  expect(await snapshots()).toBe(3);
});

test.describe('draft recovery', () => {
  const CASES: { fault: string; draft: 'none' | 'html' | 'word' | 'old'; typed: boolean; restoreFails?: boolean; calls: string[] }[] = [
    { fault: 'recovers without a draft', draft: 'none', typed: false, calls: [] },
    { fault: 'overwrites what was typed before the draft was read', draft: 'html', typed: true, calls: [] },
    {
      fault: 'loses the draft or leaves it looking saved',
      draft: 'html',
      typed: false,
      calls: ['load {"html":"<p>draft</p>","source":null,"lineEnding":"\\r\\n"} {"name":"Notes","format":"html","wordImport":false,"label":"Recovered"}', 'dirty', 'notify Recovered unsaved work from last time'],
    },
    {
      fault: 'drops the kept Word package',
      draft: 'word',
      typed: false,
      calls: ['restore 80,75,5,6 <p>bound</p>', 'load {"html":"<p>draft</p>","source":"package 4","lineEnding":"\\r\\n"} {"name":"Notes","format":"docx","wordImport":true,"label":"Recovered"}', 'dirty', 'notify Recovered unsaved work from last time'],
    },
    {
      fault: 'cannot read a draft written without format and Word flag',
      draft: 'old',
      typed: false,
      calls: ['load {"html":"<p>draft</p>","source":null,"lineEnding":"\\r\\n"} {"name":"Notes","format":"docx","wordImport":false,"label":"Recovered"}', 'dirty', 'notify Recovered unsaved work from last time'],
    },
    { fault: 'deletes a draft it could not restore', draft: 'word', typed: false, restoreFails: true, calls: ['restore 80,75,5,6 <p>bound</p>'] },
  ];
  for (const { fault, draft, typed, restoreFails = false, calls } of CASES) {
    test(fault, async ({ page }) => {
      const { drafts } = await storage(page);
      const outcome = await drafts.evaluate(async (m, { draft, typed, restoreFails }) => {
        if (draft !== 'none') {
          const record: Record<string, unknown> = {
            time: 1, name: 'Notes', format: draft === 'word' ? 'docx' : 'html', wordImport: draft === 'word', lineEnding: '\r\n',
            setup: { size: 'a5', orientation: 'portrait', margins: 'narrow' }, html: '<p>draft</p>', regions: null,
            wordSource: draft === 'word' ? { bytes: new Uint8Array([80, 75, 5, 6]), html: '<p>bound</p>' } : null,
          };
          if (draft === 'old') {
            delete record.format;
            delete record.wordImport;
          }
          await m.storeDraft(record as never);
        }
        const calls: string[] = [];
        let error: string | null = null;
        try {
          await m.recoverDraft<string>({
            isDirty: () => typed,
            restoreSource: async (snapshot) => {
              calls.push(`restore ${Array.from(snapshot.bytes).join(',')} ${snapshot.html}`);
              if (restoreFails) throw new Error('damaged package');
              return `package ${snapshot.bytes.length}`;
            },
            loadDocument: (record, options) =>
              calls.push(`load ${JSON.stringify({ html: record.html, source: record.source, lineEnding: record.lineEnding })} ${JSON.stringify(options)}`),
            markDirty: () => calls.push('dirty'),
            notify: (message) => calls.push(`notify ${message}`),
            storageLost: () => calls.push('storage lost'),
          });
        } catch (e) {
          error = (e as Error).message;
        }
        return { calls, error, kept: (await m.loadDraft()) !== null };
      }, { draft, typed, restoreFails });
      expect(outcome).toEqual({ calls, error: restoreFails ? 'damaged package' : null, kept: draft !== 'none' });
    });
  }
});
