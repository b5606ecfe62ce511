// Headers and footers: the model's normalising, which story each page shows,
// the boxes on every page, editing a box inside the body's one history,
// leaving it with Escape, the margins widening for tall boxes, and the
// printed pages.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { fixedBlocks, openApp } from './app_page';
import { MAX_DOCUMENT_BLOCKS } from '../../web/document/document_limits';
import type { RegionSection, RegionsSnapshot } from '../../web/document/regions_snapshot';
import type { PageStory } from '../../web/editor/region_pages';

type ModelModule = typeof import('../../web/editor/regions_model');
type PagesModule = typeof import('../../web/editor/region_pages');

const refs = (key: string) => ({ default: key, first: key, even: key });

/** One section whose every variant shows the stories "h" and "f". */
function oneStory(header: string, footer = ''): RegionsSnapshot {
  return {
    version: 1,
    evenAndOddHeaders: false,
    stories: { h: { kind: 'header', html: header, partName: null }, f: { kind: 'footer', html: footer, partName: null } },
    sections: [{ differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: refs('h'), footers: refs('f') }],
  };
}

/** Loads a body and headers and footers the way opening a file does. */
async function loadDocument(page: Page, body: string, regions: RegionsSnapshot | null): Promise<void> {
  await page.evaluate(
    ([body, regions]) => {
      const app = window.__brinmorwrite!;
      app.pageRegions.load(regions);
      app.editor.load(body, 'Open');
      app.editor.paginator.flush();
      // The boxes follow the layout in the next frame.
      return new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
    },
    [body, regions] as const,
  );
}

test.describe('the model', () => {
  const cases: { name: string; input: unknown; expected: Partial<RegionsSnapshot> & { hasContent?: boolean } }[] = [
    {
      name: 'nothing gives one section of six blank generated stories',
      input: null,
      expected: {
        version: 1,
        evenAndOddHeaders: false,
        stories: Object.fromEntries(
          ['header', 'footer'].flatMap((kind) =>
            ['default', 'first', 'even'].map((v) => [`@${kind}-0-${v}`, { kind, html: '', partName: null }]),
          ),
        ) as RegionsSnapshot['stories'],
        hasContent: false,
      },
    },
    {
      name: 'an empty paragraph is stored blank, a space or a lone picture is content',
      input: {
        stories: {
          a: { kind: 'header', html: '<p><br></p>' },
          b: { kind: 'header', html: '<p> </p>' },
          c: { kind: 'footer', html: '<p><img src="data:image/png;base64,AA=="></p>', partName: 'word/footer1.xml' },
        },
      },
      expected: {
        stories: {
          a: { kind: 'header', html: '', partName: null },
          b: { kind: 'header', html: '<p> </p>', partName: null },
          c: { kind: 'footer', html: '<p><img src="data:image/png;base64,AA=="></p>', partName: 'word/footer1.xml' },
        },
        hasContent: true,
      },
    },
    {
      name: 'a reference to a missing story gets the generated key, a body story is dropped',
      input: {
        evenAndOddHeaders: 'yes',
        stories: { h: { kind: 'header', html: '<p>H</p>' }, b: { kind: 'body', html: '<p>B</p>' } },
        sections: [{ differentFirstPage: 1, headers: { default: 'h', first: 'missing', even: 'b' }, footers: {} }],
      },
      expected: {
        evenAndOddHeaders: false,
        sections: [
          {
            differentFirstPage: false,
            pageNumbering: { start: null, format: null },
            headers: { default: 'h', first: '@header-0-first', even: '@header-0-even' },
            footers: { default: '@footer-0-default', first: '@footer-0-first', even: '@footer-0-even' },
          },
        ],
      },
    },
  ];
  for (const c of cases) {
    test(c.name, async ({ page }) => {
      await page.goto('/');
      const model = await pageModule<ModelModule>(page, 'web/editor/regions_model.ts');
      const result = await model.evaluate((m, input) => {
        const regions = new m.RegionsModel(input);
        const copy = regions.snapshot();
        // A snapshot shares nothing with the model it came from.
        for (const story of Object.values(copy.stories)) story.html = 'changed';
        const unchanged = Object.values(regions.stories).every((story) => story.html !== 'changed');
        return { ...regions.snapshot(), hasContent: regions.hasContent, unchanged };
      }, c.input);
      expect(result).toMatchObject({ ...c.expected, unchanged: true });
      if (c.expected.stories) expect(Object.keys(result.stories).sort()).toEqual(expect.arrayContaining(Object.keys(c.expected.stories)));
      if (c.input === null) expect(Object.keys(result.stories)).toHaveLength(6);
    });
  }
});

test('each page shows the variant its section, number and settings pick, with the hint that says where it repeats', async ({ page }) => {
  await page.goto('/');
  const pages = await pageModule<PagesModule>(page, 'web/editor/region_pages.ts');
  const section = (over: Partial<RegionSection> = {}): RegionSection => ({
    differentFirstPage: false,
    pageNumbering: { start: null, format: null },
    headers: { default: 'hd', first: 'hf', even: 'he' },
    footers: { default: 'fd', first: 'ff', even: 'fe' },
    ...over,
  });
  const table: { name: string; evenAndOddHeaders: boolean; sections: RegionSection[]; breaks: number[]; page: number; expected: Partial<PageStory> }[] = [
    { name: 'plain first page', evenAndOddHeaders: false, sections: [section()], breaks: [], page: 0, expected: { section: 0, variant: 'default', storyKey: 'hd', hint: 'Repeats on every page' } },
    { name: 'different first page', evenAndOddHeaders: false, sections: [section({ differentFirstPage: true })], breaks: [], page: 0, expected: { variant: 'first', storyKey: 'hf', hint: 'First page' } },
    { name: 'second page after a different first', evenAndOddHeaders: false, sections: [section({ differentFirstPage: true })], breaks: [], page: 1, expected: { variant: 'default', hint: 'Repeats on every page' } },
    { name: 'page number 2 is even', evenAndOddHeaders: true, sections: [section()], breaks: [], page: 1, expected: { variant: 'even', storyKey: 'he', hint: 'Even pages' } },
    { name: 'page number 3 is odd', evenAndOddHeaders: true, sections: [section()], breaks: [], page: 2, expected: { variant: 'default', hint: 'Odd pages' } },
    { name: 'numbering from 4 makes the first page even', evenAndOddHeaders: true, sections: [section({ pageNumbering: { start: 4, format: null } })], breaks: [], page: 0, expected: { variant: 'even', hint: 'Even pages' } },
    { name: 'a different first page wins over even', evenAndOddHeaders: true, sections: [section({ differentFirstPage: true, pageNumbering: { start: 4, format: null } })], breaks: [], page: 0, expected: { variant: 'first' } },
    { name: 'the page holding the break stays in section 1', evenAndOddHeaders: false, sections: [section(), section()], breaks: [2], page: 1, expected: { section: 0, hint: 'Section 1 / Repeats on every page' } },
    { name: 'the page after the break starts section 2', evenAndOddHeaders: false, sections: [section({ differentFirstPage: true }), section({ differentFirstPage: true })], breaks: [2], page: 2, expected: { section: 1, variant: 'first', hint: 'Section 2 / First page' } },
    { name: 'a section restarting at 1 counts its first page odd', evenAndOddHeaders: true, sections: [section(), section({ pageNumbering: { start: 1, format: null } })], breaks: [2], page: 3, expected: { section: 1, variant: 'even', hint: 'Section 2 / Even pages' } },
    { name: 'breaks beyond the last section are ignored', evenAndOddHeaders: false, sections: [section()], breaks: [1, 2], page: 3, expected: { section: 0, hint: 'Repeats on every page' } },
  ];
  const results = await pages.evaluate(
    (m, table) => table.map((c) => m.describePage({ evenAndOddHeaders: c.evenAndOddHeaders, sections: c.sections }, c.breaks, c.page, 'header')),
    table,
  );
  table.forEach((c, i) => expect(results[i], c.name).toMatchObject(c.expected));
  const footer = await pages.evaluate((m, s) => m.describePage({ evenAndOddHeaders: false, sections: [s] }, [], 0, 'footer'), section({ differentFirstPage: true }));
  expect(footer.storyKey).toBe('ff');
});

test('every page gets a header and a footer box showing its story, placed inside the page margins', async ({ page }) => {
  await openApp(page);
  await loadDocument(page, fixedBlocks(5), oneStory('<p>Running head</p>', '<p>Page foot</p>'));
  const boxes = await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    const pager = app.editor.paginator;
    const geometry = pager.geometry!;
    const stack = pager.stack.getBoundingClientRect();
    const zoom = app.editor.zoom;
    return {
      pages: pager.pages,
      boxes: [...document.querySelectorAll<HTMLElement>('#page-regions .page-region')].map((el) => {
        const content = el.querySelector<HTMLElement>('.page-region-content')!;
        const box = el.getBoundingClientRect();
        const page = Number(/page (\d+)/.exec(content.getAttribute('aria-label')!)![1]) - 1;
        const at = pager.pagePosition(page);
        return {
          kind: el.dataset.kind,
          label: content.getAttribute('aria-label'),
          text: content.textContent,
          empty: content.dataset.empty,
          // Where the box lies on its page, in page pixels.
          top: Math.round((box.top - stack.top) / zoom - at.y),
          bottom: Math.round((box.bottom - stack.top) / zoom - at.y),
          left: Math.round((box.left - stack.left) / zoom - at.x),
        };
      }),
      geometry,
    };
  });
  expect(boxes.pages).toBeGreaterThanOrEqual(3);
  expect(boxes.boxes).toHaveLength(boxes.pages * 2);
  const { geometry } = boxes;
  for (let p = 0; p < boxes.pages; p++) {
    const header = boxes.boxes.find((b) => b.label === `Header on page ${p + 1}`);
    const footer = boxes.boxes.find((b) => b.label === `Footer on page ${p + 1}`);
    expect(header).toMatchObject({ kind: 'header', text: 'Running head', empty: 'false', top: geometry.header, left: geometry.left });
    expect(footer).toMatchObject({ kind: 'footer', text: 'Page foot', empty: 'false', bottom: geometry.height - geometry.footer });
    // Neither reaches into the text area.
    expect(header!.bottom).toBeLessThanOrEqual(geometry.top);
    expect(footer!.top).toBeGreaterThanOrEqual(geometry.height - geometry.bottom);
  }

  // Fewer pages take their boxes away; an empty model shows the placeholders.
  await loadDocument(page, '<p>short</p>', null);
  const placeholders = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('#page-regions .page-region-content')].map((el) => [el.dataset.placeholder, el.dataset.empty]),
  );
  expect(placeholders).toEqual([
    ['Header', 'true'],
    ['Footer', 'true'],
  ]);
});

/** Every box as drawn: which page and kind, where, what it shows and says. */
function drawnBoxes(): string[] {
  return [...document.querySelectorAll<HTMLElement>('#page-regions .page-region')].map((el) => {
    const content = el.querySelector<HTMLElement>('.page-region-content')!;
    const said = ['aria-label', 'aria-description'].map((name) => content.getAttribute(name));
    return JSON.stringify([el.dataset.kind, el.style.cssText, content.innerHTML, content.dataset.empty, ...said]);
  }).sort();
}

test.describe('after each change the boxes equal those drawn from scratch', () => {
  type Step = (page: Page) => Promise<unknown>;
  const body = `${fixedBlocks(3)}<hr class="section-break">${fixedBlocks(3)}`;
  const editHeader = (text: string): Step => async (page) => {
    await page.evaluate(() => window.__brinmorwrite!.actions['edit-header']!());
    await page.keyboard.type(text);
    await page.keyboard.press('Escape');
  };
  /** Loads the body again with `html` put before its block `at`, or at its end. */
  const insertBlocks = (at: number | 'end', html: string): Step => (page) =>
    page.evaluate(
      ([at, html]) => {
        const blocks = [...document.querySelectorAll('#flow > *')].map((el) => el.outerHTML);
        blocks.splice(at === 'end' ? blocks.length : at, 0, html);
        window.__brinmorwrite!.editor.load(blocks.join(''), 'Open');
      },
      [at, html] as const,
    );
  const arrange = (view: string): Step => (page) =>
    page.evaluate((view) => document.querySelector<HTMLElement>(`[data-page-view="${view}"]`)!.click(), view);
  const zoom = (factor: number): Step => (page) => page.evaluate((factor) => window.__brinmorwrite!.setZoom(factor), factor);
  // Each change moves, adds or rewrites some box; `first` brings the document to where it can.
  const changes: { name: string; first?: Step; change: Step }[] = [
    { name: 'a header edited', change: editHeader('X') },
    { name: 'a section break added', change: insertBlocks(1, '<hr class="section-break">') },
    { name: 'a page added at the end', change: insertBlocks('end', fixedBlocks(3)) },
    { name: 'the arrangement changed', first: zoom(0.25), change: arrange('horizontal') },
    { name: 'the zoom changed', first: arrange('grid'), change: zoom(0.25) },
    { name: 'an undo that changes the headers', first: editHeader('Y'), change: (page) => page.evaluate(() => window.__brinmorwrite!.editor.history.undo()) },
  ];
  const settled = (page: Page) =>
    page.evaluate(() => {
      window.__brinmorwrite!.editor.paginator.flush();
      // The boxes follow the layout in the next frame; a second one lets a widening settle.
      return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    });
  for (const { name, first, change } of changes) {
    test(name, async ({ page }) => {
      await openApp(page);
      const regions = oneStory('<p>one</p>', '<p>foot</p>');
      regions.stories.h2 = { kind: 'header', html: '<p>two</p>', partName: null };
      regions.sections.push({ ...regions.sections[0]!, headers: refs('h2') }, { ...regions.sections[0]!, headers: refs('h') });
      await loadDocument(page, body, regions);
      await first?.(page);
      await settled(page);
      const before = await page.evaluate(drawnBoxes);
      await change(page);
      await settled(page);
      const drawn = await page.evaluate(drawnBoxes);
      await page.evaluate(() => {
        const regions = window.__brinmorwrite!.pageRegions;
        regions.load(regions.snapshot());
      });
      const fresh = await page.evaluate(drawnBoxes);
      expect(drawn).not.toEqual(before);
      expect(drawn).toEqual(fresh);
    });
  }
});

test('section breaks decide which section a page belongs to', async ({ page }) => {
  await openApp(page);
  const regions = oneStory('<p>one</p>');
  regions.stories.h2 = { kind: 'header', html: '<p>two</p>', partName: null };
  regions.sections.push({ ...regions.sections[0]!, headers: refs('h2') });
  // Blocks of 400 px: the break after the third block lies on page 2 (index 1).
  await loadDocument(page, `${fixedBlocks(3)}<hr class="section-break">${fixedBlocks(4)}`, regions);
  const shown = await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    const pages = app.editor.paginator.pages;
    return Array.from({ length: pages }, (_, p) => ({
      section: app.pageRegions.sectionForPage(p),
      hint: app.pageRegions.describe(p, 'header').hint,
      text: document.querySelector(`[aria-label="Header on page ${p + 1}"]`)?.textContent,
    }));
  });
  expect(shown.slice(0, 3)).toEqual([
    { section: { section: 0, firstPage: 0 }, hint: 'Section 1 / Repeats on every page', text: 'one' },
    { section: { section: 0, firstPage: 0 }, hint: 'Section 1 / Repeats on every page', text: 'one' },
    { section: { section: 1, firstPage: 2 }, hint: 'Section 2 / Repeats on every page', text: 'two' },
  ]);
});

test('typing in a header is one step of the body history; undo reopens the header on its page, Escape returns to the body caret', async ({ page }) => {
  await openApp(page);
  await loadDocument(page, fixedBlocks(3, 700), null);
  // The body caret sits inside the second block.
  await page.evaluate(() => {
    const text = document.querySelectorAll('#flow p')[1]!.firstChild!;
    document.getSelection()!.collapse(text, 3);
  });
  await page.evaluate(() => window.__brinmorwrite!.actions['edit-header']!());
  const opened = await page.evaluate(() => {
    const regions = window.__brinmorwrite!.pageRegions;
    return {
      page: regions.activePage,
      strip: [document.getElementById('region-strip')!.hidden, document.getElementById('region-editing-label')!.textContent, document.getElementById('region-editing-scope')!.textContent],
      status: document.getElementById('status-page')!.textContent,
      focused: document.activeElement?.getAttribute('aria-label'),
    };
  });
  expect(opened).toEqual({ page: 1, strip: [false, 'Editing header', 'Repeats on every page'], status: 'Page 2 of 3', focused: 'Header on page 2' });

  await page.keyboard.type('Title');
  const afterTyping = await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    return {
      labels: app.editor.history.states.map((entry) => entry.label),
      everyPage: [...document.querySelectorAll('.header-region .page-region-content')].map((el) => el.textContent),
      dirty: app.editor.history.dirty,
      saved: /Title/.test(app.serialize()),
    };
  });
  expect(afterTyping).toEqual({ labels: ['Open', 'Typing'], everyPage: ['Title', 'Title', 'Title'], dirty: true, saved: true });

  await page.keyboard.press('Escape');
  const back = await page.evaluate(() => {
    const sel = document.getSelection()!;
    return {
      active: window.__brinmorwrite!.pageRegions.activePage,
      strip: document.getElementById('region-strip')!.hidden,
      focused: document.activeElement?.id,
      caret: [sel.anchorNode === document.querySelectorAll('#flow p')[1]!.firstChild, sel.anchorOffset],
    };
  });
  expect(back).toEqual({ active: null, strip: true, focused: 'flow', caret: [true, 3] });

  await page.evaluate(() => window.__brinmorwrite!.editor.history.undo());
  const undone = await page.evaluate(() => ({
    active: window.__brinmorwrite!.pageRegions.activePage,
    texts: [...document.querySelectorAll('.header-region .page-region-content')].map((el) => el.textContent),
  }));
  expect(undone).toEqual({ active: 1, texts: ['', '', ''] });

  await page.evaluate(() => window.__brinmorwrite!.editor.history.redo());
  const redone = await page.evaluate(() => [...document.querySelectorAll('.header-region .page-region-content')].map((el) => el.textContent));
  expect(redone).toEqual(['Title', 'Title', 'Title']);
});

test.describe('a paste past the size limits is refused in the status bar', () => {
  for (const where of ['body', 'header'] as const) {
    test(`in the ${where}`, async ({ page }) => {
      await openApp(page);
      await loadDocument(page, fixedBlocks(3, 700), null);
      if (where === 'header') await page.evaluate(() => window.__brinmorwrite!.actions['edit-header']!());
      const limit = MAX_DOCUMENT_BLOCKS;
      const told = await page.evaluate((limit) => {
        const target = window.__brinmorwrite!.pageRegions.editingEditor.flow;
        const before = target.querySelectorAll('p').length;
        const clipboardData = new DataTransfer();
        clipboardData.setData('text/html', Array.from({ length: limit }, (_, i) => `<p>pasted ${i}</p>`).join(''));
        target.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
        return { before, after: target.querySelectorAll('p').length, status: document.getElementById('status-msg')!.textContent };
      }, limit);
      const given = (told.before + limit).toLocaleString('en');
      expect(told).toEqual({
        before: told.before,
        after: told.before,
        status: `The content is too large to insert (${given} blocks; the limit is ${limit.toLocaleString('en')} blocks).`,
      });
    });
  }
});

// A header's pictures were counted by no road in, so a document could hold
// 64 MB of pictures besides them and save an HTML file it then refused to
// open. They count now as often as that file holds them: the first
// section's default header is in its record and in its view, twice.
const MB = 1024 * 1024;
const headerPictureCases = [
  { fault: 'a picture pasted into the header is counted without the body’s', body: 40, header: 0, pasted: 13, where: 'header', total: 66 },
  { fault: 'a picture pasted into the body is counted without the header’s', body: 0, header: 20, pasted: 25, where: 'body', total: 65 },
] as const;

for (const { fault, body, header, pasted, where, total } of headerPictureCases) {
  test(`pictures past their limit are refused: ${fault}`, async ({ page }) => {
    test.setTimeout(120_000);
    await openApp(page);
    // Base64 of so many megabytes, as a data address of a picture.
    const picture = (mb: number) => `<p><img alt="" src="data:image/png;base64,${'A'.repeat((mb * MB * 4) / 3)}"></p>`;
    await loadDocument(page, body ? picture(body) : '<p>text</p>', oneStory(header ? picture(header) : 'Head'));
    if (where === 'header') await page.evaluate(() => window.__brinmorwrite!.actions['edit-header']!());
    const told = await page.evaluate((html) => {
      const target = window.__brinmorwrite!.pageRegions.editingEditor.flow;
      const before = target.querySelectorAll('img').length;
      const clipboardData = new DataTransfer();
      clipboardData.setData('text/html', html);
      target.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
      return { pictures: target.querySelectorAll('img').length - before, status: document.getElementById('status-msg')!.textContent };
    }, picture(pasted));
    expect(told).toEqual({ pictures: 0, status: `The content is too large to insert (${total} MB; the limit is 64 MB).` });
  });
}

test('undo and redo of a body step leave the header and footer boxes standing, still showing their stories', async ({ page }) => {
  await openApp(page);
  await loadDocument(page, fixedBlocks(3, 700), oneStory('Head', 'Foot'));
  await page.evaluate(() => document.getSelection()!.collapse(document.querySelectorAll('#flow p')[1]!.firstChild!, 3));
  await page.keyboard.type('B');
  const before = await page.evaluateHandle(() => [...document.querySelectorAll('.page-region-content')]);
  const after = (step: 'undo' | 'redo') =>
    page.evaluate(
      ([step, before]) => {
        window.__brinmorwrite!.editor.history[step]();
        // The boxes follow the layout in the next frame.
        return new Promise((resolve) =>
          requestAnimationFrame(() => {
            const boxes = [...document.querySelectorAll('.page-region-content')];
            resolve({
              kept: boxes.map((box, i) => box === before[i]),
              texts: boxes.map((box) => box.textContent),
              body: document.querySelectorAll('#flow p')[1]!.textContent,
              active: window.__brinmorwrite!.pageRegions.activePage,
            });
          }),
        );
      },
      [step, before] as const,
    );
  const kept = Array<boolean>(6).fill(true);
  const texts = ['Head', 'Foot', 'Head', 'Foot', 'Head', 'Foot'];
  expect(await after('undo')).toEqual({ kept, texts, body: 'block 2', active: null });
  expect(await after('redo')).toEqual({ kept, texts, body: 'bloBck 2', active: null });
});

test('undo and redo bring the focus back to the story they changed, so the next typing goes there', async ({ page }) => {
  await openApp(page);
  await loadDocument(page, fixedBlocks(3, 700), null);
  await page.evaluate(() => document.getSelection()!.collapse(document.querySelectorAll('#flow p')[1]!.firstChild!, 3));
  await page.evaluate(() => window.__brinmorwrite!.actions['edit-header']!());
  await page.keyboard.type('Title');
  await page.keyboard.press('Escape');
  await page.keyboard.type('B');

  const where = () =>
    page.evaluate(() => ({
      active: window.__brinmorwrite!.pageRegions.activePage,
      header: document.querySelector('.header-region .page-region-content')!.textContent,
      body: document.querySelectorAll('#flow p')[1]!.textContent,
    }));
  const steps: [step: 'undo' | 'redo', typed: string, expected: Awaited<ReturnType<typeof where>>][] = [
    // The body's "B": back to the body.
    ['undo', '', { active: null, header: 'Title', body: 'block 2' }],
    // The header's "Title": its box opens again on its page.
    ['undo', '', { active: 1, header: '', body: 'block 2' }],
    ['redo', '!', { active: 1, header: 'Title!', body: 'block 2' }],
  ];
  for (const [step, typed, expected] of steps) {
    await page.evaluate((step) => window.__brinmorwrite!.pageRegions.editingEditor.history[step](), step);
    await page.keyboard.type(typed);
    expect(await where()).toEqual(expected);
  }
});

test('a tall header pushes the body down on every page, never past a third of the page; removing it restores the margin', async ({ page }) => {
  await openApp(page);
  const geometry = () => page.evaluate(() => ({ ...window.__brinmorwrite!.editor.paginator.geometry! }));
  const base = await geometry();
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `<p style="height:20px;margin:0">line ${i}</p>`).join('');

  await loadDocument(page, fixedBlocks(3), oneStory(lines(4)));
  const widened = await geometry();
  expect(widened.top).toBe(base.header + 80 + 8);
  expect(widened.contentHeight).toBe(base.height - widened.top - widened.bottom);
  expect(widened.bottom).toBe(base.bottom);

  await loadDocument(page, fixedBlocks(3), oneStory(lines(40), lines(40)));
  const capped = await geometry();
  expect(capped.top).toBeCloseTo(base.height / 3, 5);
  expect(capped.bottom).toBeCloseTo(base.height / 3, 5);

  await loadDocument(page, fixedBlocks(3), null);
  expect(await geometry()).toEqual(base);
});

test('a box whose height changes with every measurement widens once and does not loop', async ({ page }) => {
  await openApp(page);
  await loadDocument(page, fixedBlocks(2), null);
  const result = await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    const box = app.pageRegions.edit('header', 0)!;
    let tall = false;
    Object.defineProperty(box.content, 'scrollHeight', { get: () => ((tall = !tall) ? 300 : 10) });
    let widenings = 0;
    const setGeometry = app.editor.setGeometry.bind(app.editor);
    app.editor.setGeometry = (geometry) => {
      widenings += 1;
      setGeometry(geometry);
    };
    try {
      app.pageRegions.render();
      return { widenings, error: null };
    } catch (error) {
      return { widenings, error: String(error) };
    }
  });
  expect(result).toEqual({ widenings: 1, error: null });
});

test('printing places each block on its page, leaves out page breaks and keeps list numbers', async ({ page }) => {
  await openApp(page);
  await loadDocument(
    page,
    `${fixedBlocks(2, 500)}<hr class="page-break"><ol><li>one</li><li>two</li><li>three</li></ol>`,
    oneStory('', '<p>Foot</p>'),
  );
  const printed = await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    const container = document.createElement('div');
    app.pageRegions.printPages(container);
    return {
      visible: app.pageRegions.hasVisibleContent,
      pages: app.editor.paginator.pages,
      sheets: [...container.querySelectorAll<HTMLElement>('.printed-page')].map((sheet) => ({
        footer: sheet.querySelector('footer.printed-region')?.textContent ?? null,
        header: sheet.querySelector('header') !== null,
        hr: sheet.querySelector('hr') !== null,
        blocks: [...(sheet.querySelector('.printed-body')?.children ?? [])].map((el) => el.outerHTML.replace(/ style="[^"]*"/g, '')),
      })),
    };
  });
  expect(printed.visible).toBe(true);
  expect(printed.sheets).toHaveLength(printed.pages);
  for (const sheet of printed.sheets) expect(sheet).toMatchObject({ footer: 'Foot', header: false, hr: false });
  const lists = printed.sheets.flatMap((sheet) => sheet.blocks.filter((html) => html.startsWith('<ol')));
  expect(lists).toEqual(['<ol start="1"><li>one</li></ol>', '<ol start="2"><li>two</li></ol>', '<ol start="3"><li>three</li></ol>']);
});

test.describe('printed blocks sit where the flow has them, whatever the arrangement and zoom on screen', () => {
  const arrangements = ['vertical', 'horizontal', 'grid'].flatMap((view) => [1, 0.25].map((zoom) => ({ view, zoom })));
  for (const { view, zoom } of arrangements) {
    test(`${view} at ${zoom * 100} %`, async ({ page }) => {
      await openApp(page);
      await loadDocument(
        page,
        `${fixedBlocks(3, 500)}<p style="height:500px;margin:0 0 0 40px">indented</p><ol><li>item</li></ol>`,
        oneStory('<p>Head</p>'),
      );
      const printed = await page.evaluate(
        ([view, zoom]) => {
          const app = window.__brinmorwrite!;
          document.querySelector<HTMLElement>(`[data-page-view="${view}"]`)!.click();
          app.setZoom(zoom);
          const container = document.createElement('div');
          app.pageRegions.printPages(container);
          return {
            columns: app.editor.paginator.columns,
            blocks: [...container.querySelectorAll<HTMLElement>('.printed-body > *')].map(
              (el) => `${el.textContent}: ${parseFloat(el.style.marginLeft)}`,
            ),
          };
        },
        [view, zoom] as const,
      );
      // The arrangement under test really sets pages side by side.
      expect(printed.columns > 1).toBe(view === 'horizontal' || (view === 'grid' && zoom < 1));
      expect(printed.blocks).toEqual(['block 1: 0', 'block 2: 0', 'block 3: 0', 'indented: 40', 'item: 0']);
    });
  }
});

test('printing right after a long document opens prints every page, not only those placed so far', async ({ page }) => {
  await openApp(page);
  const printed = await page.evaluate(
    ([body, regions]) => {
      const app = window.__brinmorwrite!;
      app.pageRegions.load(regions);
      app.editor.load(body, 'Open');
      // The pages out of sight are still being placed in later slices.
      const pendingAtPrint = app.editor.paginator.pending;
      const container = document.createElement('div');
      app.pageRegions.printPages(container);
      const lastBlock = container.lastElementChild?.querySelector('p:not(.printed-region p):last-of-type')?.textContent ?? null;
      return { pendingAtPrint, sheets: container.children.length, lastBlock };
    },
    [fixedBlocks(600, 50), oneStory('', '<p>Foot</p>')] as const,
  );
  // Eighteen 50 px blocks fill a page.
  expect(printed).toEqual({ pendingAtPrint: true, sheets: 34, lastBlock: 'block 600' });
});
