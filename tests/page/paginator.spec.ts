// Pagination against the real core, on blocks of fixed height so that fonts
// cannot move a page boundary. A4 with normal margins: pitch 1,147, text area
// 931 px high, 794 × 1,123 px pages.
import { test, expect, pageModule } from './fixtures';
import type { Page } from '@playwright/test';

const block = (height: number): string => `<div style="height:${height}px"></div>`;
const pageBreak = '<hr class="page-break" style="border:0;height:0;margin:0">';
const list = (...heights: number[]): string =>
  `<ul style="margin:0;padding:0;list-style:none">${heights.map((h) => `<li style="height:${h}px"></li>`).join('')}</ul>`;

/**
 * A fresh page stack of its own, with a paginator on A4 normal margins. With
 * `foldBelowUnits` 0 the paginator treats every document as a long one, whose
 * rules stay in the journal until it is folded; with `unitByUnit` it places
 * every unit alone instead of in runs.
 */
async function setUp(page: Page, foldBelowUnits?: number, unitByUnit = false, inStage = false): Promise<void> {
  await page.goto('/');
  const layout = await pageModule<typeof import('../../web/layout/paginator')>(page, 'web/layout/paginator.ts');
  const setup = await pageModule<typeof import('../../web/document/page_setup')>(page, 'web/document/page_setup.ts');
  const clock = await pageModule<typeof import('../../web/editor/typing_clock')>(page, 'web/editor/typing_clock.ts');
  await page.evaluate(
    ([layout, setup, clock, foldBelowUnits, unitByUnit, inStage]) => {
      for (const id of ['page-rules', 'page-view-rules']) document.getElementById(id)?.remove();
      const stack =
        '<div style="position:relative"><div id="page-stack"><div id="sheets"></div><div id="flow"></div></div></div>';
      // The window's stage scrolls the pages within the document.
      document.body.innerHTML = inStage
        ? `<main id="stage" style="position:absolute;inset:0;overflow:auto">${stack}</main>`
        : stack;
      const styleEl = document.createElement('style');
      styleEl.id = 'page-rules';
      const viewStyleEl = document.createElement('style');
      viewStyleEl.id = 'page-view-rules';
      document.head.append(styleEl, viewStyleEl);
      const byId = (id: string) => document.getElementById(id)!;
      window.typing = new clock.KeyClock();
      window.paginator = new layout.Paginator({
        flow: byId('flow'),
        sheets: byId('sheets'),
        stack: byId('page-stack'),
        styleEl,
        viewStyleEl,
        foldBelowUnits,
        unitByUnit,
        typing: window.typing,
      });
      window.paginator.setGeometry(setup.pageGeometry(setup.DEFAULT_PAGE_SETUP));
      // Each style element added to the head costs WebKitGTK a restyle, as does any change to one.
      window.headWrites = (step) => {
        const observer = new MutationObserver(() => undefined);
        observer.observe(document.head, { childList: true, subtree: true, characterData: true });
        step();
        const records = observer.takeRecords();
        observer.disconnect();
        const added = records.flatMap((record) => [...record.addedNodes]).filter((node) => node instanceof HTMLStyleElement);
        return { added, changes: records.length };
      };
    },
    [layout, setup, clock, foldBelowUnits, unitByUnit, inStage] as const,
  );
}

interface Layout {
  pages: number;
  tops: number[];
  rules: string[];
  viewRules: string[];
  sheets: number;
  htmlUnchanged: boolean;
}

/** Fills the flow, paginates to the end and reads back what the paginator made. */
async function paginate(page: Page, html: string): Promise<Layout> {
  return page.evaluate((html) => {
    const p = window.paginator;
    p.flow.innerHTML = html;
    const before = p.flow.innerHTML;
    p.update();
    p.flush();
    const rules = (sheet: CSSStyleSheet) => [...sheet.cssRules].map((rule) => rule.cssText);
    return {
      pages: p.pages,
      tops: p.units().map((unit) => p.topOf(unit.el)),
      rules: rules(p.sheet),
      viewRules: rules(p.viewSheet),
      sheets: p.sheets.children.length,
      htmlUnchanged: p.flow.innerHTML === before,
    };
  }, html);
}

/** What a random run of edits left after each round, and what went wrong. */
interface Outcome {
  problems: string[];
  trace: string[];
}

type EditsModule = typeof import('./random_edits');

const editsIn = (page: Page) => pageModule<EditsModule>(page, 'tests/page/random_edits.ts');

/**
 * 400 blocks of fixed heights, lists and page breaks, then rounds of random
 * edits; after each round the placement left by the incremental passes must
 * equal a full pass.
 */
async function randomBlockEdits(
  edits: EditsModule,
  {
    seed,
    view,
    few = false,
  }: {
    seed: number;
    view: 'vertical' | 'grid';
    /** Each round edits a few blocks over and over, as typing does. */
    few?: boolean;
  },
): Promise<Outcome> {
  const random = edits.seededRandom(seed);
  const makeBlock = (): HTMLElement => {
    const kind = random(20);
    if (kind === 0) {
      const hr = document.createElement('hr');
      hr.className = 'page-break';
      hr.style.cssText = 'border:0;height:0;margin:0';
      return hr;
    }
    if (kind === 1) {
      const ul = document.createElement('ul');
      ul.style.cssText = 'margin:0;padding:0;list-style:none';
      for (let i = 0, n = 1 + random(4); i < n; i++) {
        const li = document.createElement('li');
        li.style.height = `${10 + random(120)}px`;
        ul.append(li);
      }
      return ul;
    }
    const el = document.createElement(kind < 10 ? 'div' : 'p');
    el.style.cssText = `height:${5 + random(kind === 2 ? 1500 : 90)}px;margin:${random(3) * 6}px 0`;
    return el;
  };
  const p = window.paginator;
  p.setView(view, 2000);

  const change = (kind: number, target: HTMLElement): boolean => {
    switch (kind) {
      case 2:
        if (target.localName !== 'hr' && target.localName !== 'ul') target.style.height = `${5 + random(200)}px`;
        return true;
      case 3: {
        const ul = p.flow.querySelector('ul');
        if (ul) ul.children[random(ul.children.length)]?.setAttribute('style', `height:${10 + random(300)}px`);
        return true;
      }
      case 4:
        target.style.marginTop = `${random(40)}px`;
        return true;
      case 5:
        // A change that moves nothing.
        target.dataset.touched = String(random(1000));
        return true;
      default:
        return false;
    }
  };
  const tops = () => p.units().map((u) => p.topOf(u.el));
  const snapshot = () => {
    const before = tops();
    // Folding the journal into the sheet must not move anything.
    p.foldRules();
    return {
      pages: p.pages,
      sheets: p.sheets.children.length,
      columns: p.columns,
      height: p.stack.style.height,
      tops: tops(),
      foldMoved: JSON.stringify(before) !== JSON.stringify(tops()),
      rules: [...p.sheet.cssRules].map((r) => r.cssText).sort(),
      viewRules: [...p.viewSheet.cssRules].map((r) => r.cssText).sort(),
    };
  };

  const problems: string[] = [];
  const trace: string[] = [];
  await edits.editRounds({
    paginator: p,
    random,
    blocks: 400,
    makeBlock,
    rounds: 12,
    few,
    kinds: 7,
    change,
    step: (edit) => {
      edit();
      // Sometimes two changes reach one update.
      if (random(3) === 0) edit();
    },
    check: (round) => {
      const incremental = snapshot();
      trace.push(JSON.stringify({ incremental, records: edits.recordsOf(p) }));
      p.invalidate();
      p.update();
      p.flush();
      const full = snapshot();
      const a = JSON.stringify(incremental);
      const b = JSON.stringify(full);
      if (a !== b) problems.push(`round ${round}: ${a.slice(0, 300)} vs ${b.slice(0, 300)}`);
    },
  });
  return { problems, trace };
}

/**
 * 250 blocks of real text in the document's look, then rounds of random
 * edits; after each round the placement must equal the pass exactly as
 * written down, unit by unit.
 */
async function randomTextEdits(
  edits: EditsModule,
  { core, seed, few = false }: { core: typeof import('../../web/core/core'); seed: number; few?: boolean },
): Promise<Outcome> {
  const random = edits.seededRandom(seed);
  const words = 'a page of text that runs on for a while and then stops'.split(' ');
  const text = () => {
    const parts: string[] = [];
    for (let i = 0, n = 3 + random(120); i < n; i++) parts.push(words[random(words.length)]!);
    return parts.join(' ');
  };
  const makeBlock = (): HTMLElement => {
    const kind = random(24);
    const make = (tag: string) => {
      const el = document.createElement(tag);
      el.textContent = text();
      return el;
    };
    if (kind === 0) {
      const hr = document.createElement('hr');
      hr.className = 'page-break';
      return hr;
    }
    if (kind === 1) return document.createElement('hr');
    if (kind === 2 || kind === 3) {
      const list = document.createElement(kind === 2 ? 'ul' : 'ol');
      for (let i = 0, n = 1 + random(5); i < n; i++) list.append(make('li'));
      return list;
    }
    if (kind === 4) return make('h1');
    if (kind === 5) return make('h2');
    if (kind === 6) return make('blockquote');
    if (kind === 7) {
      const table = document.createElement('table');
      for (let r = 0, n = 1 + random(4); r < n; r++) {
        const row = table.insertRow();
        for (let c = 0; c < 3; c++) row.insertCell().textContent = text().slice(0, 40);
      }
      return table;
    }
    if (kind === 8) {
      const picture = document.createElement('p');
      picture.style.height = `${50 + random(700)}px`;
      return picture;
    }
    if (kind === 9) {
      // A box whose paragraphs' margins meet its own.
      const box = document.createElement('div');
      box.append(make('p'), make('p'));
      return box;
    }
    if (kind === 10) {
      const paragraph = make('p');
      const bold = document.createElement('b');
      bold.textContent = text();
      paragraph.append(bold, ' ', text());
      return paragraph;
    }
    return make('p');
  };

  const p = window.paginator;
  const change = (kind: number, target: HTMLElement): boolean => {
    switch (kind) {
      case 2:
        // Typing: a few more words, or a few less.
        if (target.firstChild?.nodeType === Node.TEXT_NODE) {
          const node = target.firstChild as Text;
          if (few && random(2)) {
            // One letter for another, which mostly keeps the lines.
            node.data = node.data.replace(/[ae]/, (letter) => (letter === 'a' ? 'e' : 'a'));
          } else {
            node.data = random(2) ? `${node.data} ${text()}` : node.data.slice(0, Math.floor(node.data.length / 2));
          }
        }
        return true;
      case 3: {
        const item = p.flow.querySelector('li');
        if (item) item.textContent = text();
        return true;
      }
      default:
        return false;
    }
  };
  const rulesOf = (sheet: CSSStyleSheet) => [...sheet.cssRules].map((r) => r.cssText).sort();

  // The pass exactly as written down: every rule gone, each unit read,
  // asked about and moved in turn, reading its top after every write.
  const plainPass = () => {
    p.invalidate();
    const pitch = p.pitch;
    const contentHeight = p.geometry!.contentHeight;
    let bottom = 0;
    let breakPage = -1;
    for (const unit of p.units()) {
      let top = p.topOf(unit.el);
      const height = unit.el.offsetHeight;
      const target = core.corePageTarget(top, height, pitch, contentHeight, breakPage);
      if (target >= 0 && target > top) {
        let m = Number.parseFloat(getComputedStyle(unit.el).marginTop);
        if (!Number.isFinite(m)) m = 0;
        const index = p.sheet.insertRule(`${unit.selector} { margin-top: ${m}px !important; }`, p.sheet.cssRules.length);
        const rule = p.sheet.cssRules[index] as CSSStyleRule;
        for (let step = 0; step < 3 && Math.abs(p.topOf(unit.el) - target) > 0.5; step++) {
          m += target - p.topOf(unit.el);
          rule.style.setProperty('margin-top', `${m}px`, 'important');
        }
        top = p.topOf(unit.el);
      }
      breakPage = unit.el.matches('hr.page-break') ? Math.floor(top / pitch) : -1;
      bottom = Math.max(bottom, top + height);
    }
    const layout = {
      pages: core.corePageCount(bottom, pitch, breakPage),
      tops: p.units().map((u) => p.topOf(u.el)),
      rules: rulesOf(p.sheet),
    };
    p.invalidate();
    return layout;
  };
  const tops = () => p.units().map((u) => p.topOf(u.el));
  const snapshot = () => {
    const before = JSON.stringify(tops());
    p.foldRules();
    if (JSON.stringify(tops()) !== before) problems.push('folding the journal moved units');
    return { pages: p.pages, tops: tops(), rules: rulesOf(p.sheet) };
  };

  const problems: string[] = [];
  const trace: string[] = [];
  let moved = 0;
  await edits.editRounds({
    paginator: p,
    random,
    blocks: 250,
    makeBlock,
    rounds: 8,
    few,
    kinds: 6,
    change,
    check: (round) => {
      const incremental = snapshot();
      trace.push(JSON.stringify({ incremental, records: edits.recordsOf(p) }));
      const plain = plainPass();
      moved += plain.rules.length;
      const a = JSON.stringify(incremental);
      const b = JSON.stringify(plain);
      if (a !== b) {
        const at = [...a].findIndex((ch, i) => ch !== b[i]);
        problems.push(`round ${round}: ${a.slice(Math.max(0, at - 120), at + 120)} vs ${b.slice(Math.max(0, at - 120), at + 120)}`);
      }
      // The next round starts from a full pass of the paginator's own.
      p.update();
      p.flush();
    },
  });
  // The documents must reach past many page ends to test anything.
  if (moved < 40) problems.push(`only ${moved} moves`);
  return { problems, trace };
}

test.describe('repagination', () => {
  test.beforeEach(async ({ page }) => setUp(page));

  const cases: { name: string; html: string; pages: number; tops: number[]; rules: string[] }[] = [
    { name: 'an empty flow has one page', html: '', pages: 1, tops: [], rules: [] },
    {
      name: 'a block that runs past the text area starts the next page',
      html: block(900) + block(40),
      pages: 2,
      tops: [0, 1147],
      rules: ['#flow > div:nth-child(2) { margin-top: 247px !important; }'],
    },
    {
      name: 'a block in the bottom margin moves, the next one follows it',
      html: block(935) + block(10) + block(10),
      pages: 2,
      tops: [0, 1147, 1157],
      rules: ['#flow > div:nth-child(2) { margin-top: 212px !important; }'],
    },
    {
      name: 'a block after a page break starts the next page though it would fit',
      html: block(40) + pageBreak + block(40),
      pages: 2,
      tops: [0, 40, 1147],
      rules: ['#flow > div:nth-child(3) { margin-top: 1107px !important; }'],
    },
    { name: 'a page break as the last block adds an empty page', html: block(40) + pageBreak, pages: 2, tops: [0, 40], rules: [] },
    { name: 'a block taller than a page at a text-area top stays', html: block(2000), pages: 2, tops: [0], rules: [] },
    {
      name: 'a tall block moves once to a page top and the count covers its bottom',
      html: block(40) + block(2000),
      pages: 3,
      tops: [0, 1147],
      rules: ['#flow > div:nth-child(2) { margin-top: 1107px !important; }'],
    },
    {
      name: 'each item of a top-level list is a unit of its own',
      html: block(10) + list(900, 40, 10),
      pages: 2,
      tops: [0, 10, 1147, 1187],
      rules: ['#flow > ul:nth-child(2) > li:nth-child(2) { margin-top: 237px !important; }'],
    },
    {
      name: 'an item of a nested list moves with the item that holds it',
      html: `<ul style="margin:0;padding:0;list-style:none"><li style="height:900px"></li><li>${list(20, 20)}</li></ul>`,
      pages: 2,
      tops: [0, 1147],
      rules: ['#flow > ul:nth-child(1) > li:nth-child(2) { margin-top: 247px !important; }'],
    },
  ];
  for (const c of cases) {
    test(c.name, async ({ page }) => {
      const layout = await paginate(page, c.html);
      expect(layout.pages).toBe(c.pages);
      expect(layout.sheets).toBe(c.pages);
      expect(layout.tops).toEqual(c.tops);
      expect(layout.rules).toEqual(c.rules);
      expect(layout.viewRules).toEqual([]);
      expect(layout.htmlUnchanged).toBe(true);
    });
  }

  test('a second update after a change keeps only the rules that still apply', async ({ page }) => {
    await paginate(page, block(900) + block(40) + block(40));
    const layout = await page.evaluate(() => {
      const p = window.paginator;
      (p.flow.firstElementChild as HTMLElement).style.height = '100px';
      p.update();
      p.flush();
      return { pages: p.pages, rules: [...p.sheet.cssRules].map((r) => r.cssText), sheets: p.sheets.children.length };
    });
    expect(layout).toEqual({ pages: 1, rules: [], sheets: 1 });
  });
});

test.describe('page views', () => {
  test.beforeEach(async ({ page }) => setUp(page));

  // Three full text areas: one block per page.
  const threePages = block(931) + block(931) + block(931);

  test('grid view of three A4 pages in 2,000 px gives two columns', async ({ page }) => {
    await paginate(page, threePages);
    const view = await page.evaluate(() => {
      const p = window.paginator;
      p.setView('grid', 2000);
      return {
        columns: p.columns,
        sheets: [...p.sheets.children].map((s) => [(s as HTMLElement).style.left, (s as HTMLElement).style.top]),
        width: p.stack.style.width,
        height: p.stack.style.height,
        dataColumns: p.stack.getAttribute('data-columns'),
        viewRules: [...p.viewSheet.cssRules].map((r) => r.cssText),
        positions: [0, 1, 2].map((i) => p.pagePosition(i)),
      };
    });
    expect(view.columns).toBe(2);
    expect(view.sheets).toEqual([
      ['0px', '0px'],
      ['818px', '0px'],
      ['0px', '1147px'],
    ]);
    expect(view.width).toBe('1612px');
    expect(view.height).toBe('2270px');
    expect(view.dataColumns).toBe('2');
    expect(view.viewRules).toEqual([
      '#flow > div:nth-child(1) { translate: 0px; }',
      '#flow > div:nth-child(2) { translate: 818px -1147px; }',
      '#flow > div:nth-child(3) { translate: 0px -1147px; }',
    ]);
    expect(view.positions).toEqual([
      { x: 0, y: 0 },
      { x: 818, y: 0 },
      { x: 0, y: 1147 },
    ]);
  });

  test('horizontal view puts every page in one row; back to vertical drops the view rules', async ({ page }) => {
    await paginate(page, threePages);
    const views = await page.evaluate(() => {
      const p = window.paginator;
      p.setView('horizontal', 500);
      const horizontal = {
        columns: p.columns,
        width: p.stack.style.width,
        lastSheet: (p.sheets.lastElementChild as HTMLElement).style.left,
        rules: p.viewSheet.cssRules.length,
      };
      p.setView('vertical', 500);
      const vertical = {
        columns: p.columns,
        width: p.stack.style.width,
        lastSheet: (p.sheets.lastElementChild as HTMLElement).style.top,
        rules: p.viewSheet.cssRules.length,
        dataColumns: p.stack.hasAttribute('data-columns'),
      };
      return { horizontal, vertical };
    });
    expect(views.horizontal).toEqual({ columns: 3, width: `${3 * 818 - 24}px`, lastSheet: '1636px', rules: 3 });
    expect(views.vertical).toEqual({ columns: 1, width: '794px', lastSheet: '2294px', rules: 0, dataColumns: false });
  });

  test('setView redraws only when the view or the width changes', async ({ page }) => {
    await paginate(page, threePages);
    const draws = await page.evaluate(() => {
      const p = window.paginator;
      let count = 0;
      const render = p.renderView.bind(p);
      p.renderView = () => {
        count += 1;
        render();
      };
      const seen: [number, number][] = [];
      for (const [view, width] of [
        ['grid', 2000],
        ['grid', 2000],
        ['grid', 3000],
        ['grid', 3000],
        ['vertical', 3000],
      ] as const) {
        p.setView(view, width);
        seen.push([count, p.columns]);
      }
      return seen;
    });
    expect(draws).toEqual([
      [1, 2],
      [1, 2],
      [2, 3],
      [2, 3],
      [3, 1],
    ]);
  });

  test('an edit that keeps the page count in one column leaves the sheets undrawn, and they stay those of a fresh pass', async ({
    page,
  }) => {
    await paginate(page, threePages);
    const seen = await page.evaluate(() => {
      const p = window.paginator;
      const view = (p as unknown as { sheetView: { render(columns: number): void } }).sheetView;
      let draws = 0;
      const render = view.render.bind(view);
      view.render = (columns) => {
        draws += 1;
        render(columns);
      };
      const drawn = () => ({
        sheets: [...p.sheets.children].map((sheet) => (sheet as HTMLElement).style.cssText),
        stack: p.stack.style.cssText,
      });
      const step = (change: () => void) => {
        const before = draws;
        change();
        p.update();
        p.flush();
        return { draws: draws - before, pages: p.pages, ...drawn() };
      };
      const first = p.flow.firstElementChild as HTMLElement;
      const kept = step(() => (first.style.height = '900px'));
      const added = step(() => {
        const extra = document.createElement('div');
        extra.style.height = '931px';
        p.flow.append(extra);
      });
      const grid = step(() => p.setView('grid', 2000));
      const gridKept = step(() => (first.style.height = '800px'));
      p.setView('vertical', 2000);
      const back = step(() => (first.style.height = '700px'));
      p.invalidate();
      const fresh = step(() => {});
      return { kept, added, grid, gridKept, back, fresh };
    });
    expect(seen.kept.draws).toBe(0);
    expect(seen.kept.pages).toBe(3);
    expect(seen.added.draws).toBe(1);
    expect(seen.added.pages).toBe(4);
    expect(seen.added.sheets).toHaveLength(4);
    // Side by side the units move onto their pages, so every pass draws.
    expect(seen.gridKept.draws).toBe(1);
    expect(seen.fresh.pages).toBe(seen.back.pages);
    expect({ sheets: seen.back.sheets, stack: seen.back.stack }).toEqual({ sheets: seen.fresh.sheets, stack: seen.fresh.stack });
  });

  const points: { name: string; view: 'vertical' | 'grid'; x: number; y: number; page: number; flowY: number }[] = [
    { name: "page 2's top margin clamps to its text top", view: 'vertical', x: 100, y: 2 * 1147 + 10, page: 2, flowY: 2294 },
    { name: 'inside page 1 text', view: 'vertical', x: 100, y: 1147 + 96 + 50, page: 1, flowY: 1147 + 50 },
    { name: 'below the last page maps to the last page', view: 'vertical', x: 100, y: 10000, page: 2, flowY: 2294 + 10000 - 2294 - 96 },
    { name: 'the gap between pages belongs to the page above', view: 'vertical', x: 100, y: 1130, page: 0, flowY: 1130 - 96 },
    { name: 'grid: right page of the first row', view: 'grid', x: 818 + 100, y: 96 + 500, page: 1, flowY: 1147 + 500 },
    { name: 'grid: past the last column clamps to it', view: 'grid', x: 5000, y: 1147 + 96 + 5, page: 2, flowY: 2294 + 5 },
  ];
  for (const point of points) {
    test(`flowYAtPoint: ${point.name}`, async ({ page }) => {
      await paginate(page, threePages);
      const got = await page.evaluate((pt) => {
        const p = window.paginator;
        p.setView(pt.view, 2000);
        return { page: p.pageAtPoint(pt.x, pt.y), flowY: p.flowYAtPoint(pt.x, pt.y) };
      }, point);
      expect(got).toEqual({ page: point.page, flowY: point.flowY });
    });
  }
});

// Random documents and random edits: whatever an incremental update leaves
// behind must be what a full pass from a clean sheet makes.
test.describe('incremental repagination', () => {
  test.beforeEach(async ({ page }) => setUp(page));

  // With `few`, each round edits a few blocks over and over, as typing does.
  for (const [seed, view, journal, few] of [
    [1, 'vertical', false, false],
    [2, 'vertical', false, false],
    [3, 'grid', false, false],
    [4, 'vertical', false, false],
    [5, 'vertical', true, false],
    [6, 'grid', true, false],
    [7, 'vertical', false, true],
    [8, 'grid', true, true],
  ] as const) {
    test(`ends where a full pass ends (seed ${seed}, ${view} view${journal ? ', rules kept in the journal' : ''}${few ? ', a few blocks edited again and again' : ''})`, async ({ page }) => {
      test.setTimeout(120_000);
      if (journal) await setUp(page, 0);
      const { problems } = await (await editsIn(page)).evaluate(randomBlockEdits, { seed, view, few });
      expect(problems).toEqual([]);
    });
  }

  test('an edit out of sight that leaves heights alone places almost nothing and finishes at once', async ({ page }) => {
    const calls = await page.evaluate(() => {
      const p = window.paginator;
      for (let i = 0; i < 600; i++) {
        const el = document.createElement('p');
        el.style.cssText = 'height:37px;margin:0';
        el.textContent = `block ${i}`;
        p.flow.append(el);
      }
      p.update();
      p.flush();
      let placed = 0;
      const topOf = p.topOf.bind(p);
      p.topOf = (el: HTMLElement) => {
        placed += 1;
        return topOf(el);
      };
      const readsForScan = p.units().length;
      p.flow.children[150]!.textContent = 'block 150 edited';
      p.update();
      return { reads: placed - readsForScan, pending: p.pending };
    });
    // The changed unit and the one after it, which shows nothing moved.
    expect(calls.reads).toBeLessThanOrEqual(4);
    expect(calls.pending).toBe(false);
  });

  test('units in sight are placed at once, the rest in later slices', async ({ page }) => {
    const result = await page.evaluate(async () => {
      const p = window.paginator;
      for (let i = 0; i < 600; i++) {
        const el = document.createElement('div');
        el.style.height = '50px';
        p.flow.append(el);
      }
      p.update();
      p.flush();
      let settled = 0;
      p.on('settled', () => (settled += 1));
      (p.flow.firstElementChild as HTMLElement).style.height = '110px';
      p.update();
      const unit = (i: number) => p.flow.children[i] as HTMLElement;
      const lateRecord = () => p.placedUnits().records[590]?.top;
      const early = { pending: p.pending, firstPageTop: p.topOf(unit(17)), lateTop: lateRecord() };
      // However late the slices run, they finish.
      while (p.pending) await new Promise((resolve) => setTimeout(resolve, 5));
      return { early, settled, pages: p.pages, lateTop: lateRecord(), lateAt: p.topOf(unit(590)) };
    });
    // Page 0 held 18 blocks; 60 px more push the 18th (910 + 50 > 931) to page 1.
    expect(result.early.pending).toBe(true);
    expect(result.early.firstPageTop).toBe(1147);
    expect(result.settled).toBe(1);
    // A unit far below still had its old placement, and has its new one now.
    expect(result.lateTop).not.toBe(result.early.lateTop);
    expect(result.lateTop).toBe(result.lateAt);
  });

  // A fresh paginator counts one page, and the document then loaded into it
  // has 34: what is in sight comes from the window, not from that count.
  // The 1,280 × 720 window shows page 0 stacked, pages 0 and 1 side by side.
  for (const { view, width, pagesInSight } of [
    { view: 'vertical', width: 0, pagesInSight: 1 },
    { view: 'horizontal', width: 0, pagesInSight: 2 },
    { view: 'grid', width: 2000, pagesInSight: 2 },
  ] as const) {
    test(`a long document loaded into a fresh ${view} view places the pages in sight at once, the rest in later slices`, async ({ page }) => {
      const result = await page.evaluate(
        async ({ view, width }) => {
          const p = window.paginator;
          p.setView(view, width);
          let settled = 0;
          p.on('settled', () => (settled += 1));
          p.flow.innerHTML = '<div style="height:50px"></div>'.repeat(600);
          p.update();
          const placedAtOnce = p.placedUnits().records.filter((record) => record !== null).length;
          const pending = p.pending;
          while (p.pending) await new Promise((resolve) => setTimeout(resolve, 5));
          // Eighteen 50 px blocks fill a 931 px text area.
          const misplaced = p
            .units()
            .map((unit, i) => ({ i, top: p.topOf(unit.el) }))
            .filter(({ i, top }) => top !== Math.floor(i / 18) * 1147 + (i % 18) * 50).length;
          return { placedAtOnce, pending, settled, pages: p.pages, misplaced };
        },
        { view, width },
      );
      // Every unit on the pages in sight, and the first one past them: it
      // begins a page, but the unit after it has no rule to take off.
      expect(result.placedAtOnce).toBe(18 * pagesInSight + 1);
      expect(result.pending).toBe(true);
      expect(result).toMatchObject({ settled: 1, pages: 34, misplaced: 0 });
    });
  }

  // Each slice's rules cost the engine a layout and a paint on top of each
  // key's own work, so placing out of sight waits for a pause in typing; but
  // pages in the window with no sheet yet are placed whoever types.
  test('while keys keep coming, pages in sight without sheets are placed and the rest waits for a pause', async ({ page }) => {
    await setUp(page, undefined, false, true);
    const result = await page.evaluate(async () => {
      const p = window.paginator;
      const stage = document.getElementById('stage')!;
      let settled = 0;
      p.on('settled', () => (settled += 1));
      p.flow.innerHTML = '<div style="height:50px"></div>'.repeat(600);
      p.update();
      // Far past the sheets drawn so far: a bare column in sight.
      stage.scrollTop = 20_000;
      const sheetsReachWindowEnd = () => p.stack.getBoundingClientRect().top + p.pages * p.pitch >= innerHeight;
      // Eighteen 50 px blocks fill a 931 px text area.
      const misplaced = (inSight: boolean) => {
        const view = stage.getBoundingClientRect();
        return p.units().filter(({ el }, i) => {
          const box = el.getBoundingClientRect();
          if (inSight && (box.bottom <= view.top || box.top >= view.bottom)) return false;
          return p.topOf(el) !== Math.floor(i / 18) * 1147 + (i % 18) * 50;
        }).length;
      };
      const shortAtFirst = !sheetsReachWindowEnd();
      // A key every 20 ms, well within the pause that placing waits for.
      let keys = 0;
      let lastKey = -Infinity;
      const typeWhile = async (going: () => boolean) => {
        while (going()) {
          window.typing.note();
          lastKey = performance.now();
          keys += 1;
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
      };
      await typeWhile(() => !sheetsReachWindowEnd() && keys < 300);
      const inSight = { reached: sheetsReachWindowEnd(), misplaced: misplaced(true) };
      // From here on nothing is in sight unplaced: every rule written must wait for a pause.
      const sinceKey: number[] = [];
      const written = new MutationObserver(() => sinceKey.push(performance.now() - lastKey));
      written.observe(document.head, { childList: true });
      // Longer than placing the rest takes with nobody typing.
      const until = keys + 40;
      await typeWhile(() => keys < until);
      while (p.pending) await new Promise((resolve) => setTimeout(resolve, 20));
      written.disconnect();
      return { shortAtFirst, inSight, sinceKey, settled, pages: p.pages, misplaced: misplaced(false) };
    });
    expect(result.shortAtFirst).toBe(true);
    expect(result.inSight).toEqual({ reached: true, misplaced: 0 });
    expect(result.sinceKey.length).toBeGreaterThan(0);
    expect(result.sinceKey.filter((ms) => ms < 299)).toEqual([]);
    expect(result).toMatchObject({ settled: 1, pages: 34, misplaced: 0 });
  });

  test('a slice woken while keys keep coming reads no box to wait, and placing ends where it would have', async ({ page }) => {
    await setUp(page, undefined, false, true);
    const result = await page.evaluate(async () => {
      const p = window.paginator;
      p.flow.innerHTML = '<div style="height:50px"></div>'.repeat(600);
      p.update();
      const pendingAtFirst = p.pending;
      const counts = { slices: 0, reads: 0 };
      // Every box read, but those of the update each key's change runs.
      let inUpdate = false;
      const note = () => {
        if (!inUpdate) counts.reads += 1;
      };
      const rect = Element.prototype.getBoundingClientRect;
      Element.prototype.getBoundingClientRect = function (this: Element) {
        note();
        return rect.call(this);
      };
      for (const name of ['offsetTop', 'offsetHeight', 'offsetWidth'] as const) {
        const getter = Object.getOwnPropertyDescriptor(HTMLElement.prototype, name)!.get!;
        Object.defineProperty(HTMLElement.prototype, name, {
          configurable: true,
          get(this: HTMLElement) {
            note();
            return getter.call(this);
          },
        });
      }
      const update = p.update.bind(p);
      p.update = () => {
        inUpdate = true;
        try {
          return update();
        } finally {
          inUpdate = false;
        }
      };
      const inner = p as unknown as { slice(): void };
      const slice = inner.slice.bind(p);
      let sliced = () => {};
      inner.slice = () => {
        counts.slices += 1;
        slice();
        sliced();
      };
      // Keys keep coming until the loop ends, however late a busy machine runs a slice.
      let keysComing = true;
      window.typing.msUntilPause = (pause) => (keysComing ? pause : -Infinity);
      // Each key runs its update, whose slice comes before the next key.
      for (let keys = 0; keys < 20; keys += 1) {
        const woken = new Promise<void>((resolve) => (sliced = resolve));
        p.update();
        await woken;
      }
      const whileTyping = { ...counts };
      keysComing = false;
      while (p.pending) await new Promise((resolve) => setTimeout(resolve, 20));
      const misplaced = p.units().filter(({ el }, i) => p.topOf(el) !== Math.floor(i / 18) * 1147 + (i % 18) * 50).length;
      return { pendingAtFirst, whileTyping, readsOnceQuiet: counts.reads - whileTyping.reads, pages: p.pages, misplaced };
    });
    expect(result.pendingAtFirst).toBe(true);
    expect(result.whileTyping).toEqual({ slices: 20, reads: 0 });
    // The count sees the reads of slices that place.
    expect(result.readsOnceQuiet).toBeGreaterThan(0);
    expect(result).toMatchObject({ pages: 34, misplaced: 0 });
  });
});

/** Where the units lie, the rules and the page count, once placing has finished. */
async function placed(page: Page): Promise<{ pages: number; tops: number[]; rules: string[] }> {
  return page.evaluate(() => {
    const p = window.paginator;
    p.flush();
    return {
      pages: p.pages,
      tops: p.units().map((unit) => p.topOf(unit.el)),
      rules: [...p.sheet.cssRules].map((rule) => rule.cssText).sort(),
    };
  });
}

/** The same, from a pass that trusts nothing it placed before. */
async function placedAfresh(page: Page): Promise<{ pages: number; tops: number[]; rules: string[] }> {
  await page.evaluate(() => {
    window.paginator.invalidate();
    window.paginator.update();
  });
  return placed(page);
}

// Changes that move units without a mutation of the unit that moved: an
// update after each must still end where a full pass ends. The first edit of
// a unit lets the paginator learn its box, so the change under test is the
// kind a repeated keystroke brings.
test.describe('repagination after changes that no mutation of the moved unit shows', () => {
  test.beforeEach(async ({ page }) => setUp(page));

  test('a picture that loads after the pass moves the units after it', async ({ page }) => {
    const src = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 20;
      canvas.height = 300;
      return canvas.toDataURL();
    });
    const loaded = page.evaluate(
      () => new Promise((resolve) => document.addEventListener('load', resolve, { capture: true, once: true })),
    );
    // Neither the picture nor its paragraph changes after the pass: only the picture arrives.
    await paginate(page, block(500) + `<p style="margin:0"><img src="${src}"></p>` + block(400) + block(300) + block(200));
    const before = await placed(page);
    await loaded;
    await page.evaluate(() => window.paginator.update());
    const after = await placed(page);
    expect(after.tops).not.toEqual(before.tops);
    expect(after).toEqual(await placedAfresh(page));
  });

  const float = '<div id="float" style="float:left;width:50px;height:300px"></div>';
  for (const { name, change } of [
    { name: 'grows', change: 'height:700px' },
    { name: 'goes', change: 'display:none' },
  ]) {
    test(`a float that ${name} moves a unit past the ones beside it`, async ({ page }) => {
      await paginate(
        page,
        block(100) + `<div style="height:20px">${float}</div>` + block(40) + '<div style="clear:left;height:500px"></div>' + block(400),
      );
      await page.evaluate(() => {
        document.getElementById('float')!.style.height = '310px';
        window.paginator.update();
      });
      const before = await placed(page);
      await page.evaluate((change) => {
        document.getElementById('float')!.style.cssText += `;${change}`;
        window.paginator.update();
      }, change);
      const after = await placed(page);
      expect(after.tops).not.toEqual(before.tops);
      expect(after).toEqual(await placedAfresh(page));
    });
  }

  test('a list item numbered anew renumbers the items after it', async ({ page }) => {
    // Monospaced words beside the numbers: the third item wraps once its number is long.
    const item = (text: string) => `<li>${text}</li>`;
    await paginate(
      page,
      block(900) +
        `<ol style="margin:0;padding:0;width:26ch;font:10px/10px monospace;list-style-position:inside">${item('a')}${item('b')}${item('xx xx xx xx xx xx xx')}</ol>` +
        block(5),
    );
    await page.evaluate(() => {
      document.querySelector('li')!.textContent = 'c';
      window.paginator.update();
    });
    const before = await placed(page);
    await page.evaluate(() => {
      document.querySelector('li')!.setAttribute('value', '1000000000');
      window.paginator.update();
    });
    const after = await placed(page);
    expect(after.tops).not.toEqual(before.tops);
    expect(after).toEqual(await placedAfresh(page));
  });

  test('a window resize moves units sized by the viewport', async ({ page }) => {
    await paginate(page, block(500) + '<div style="height:30vw"></div>' + block(100) + block(200));
    const before = await placed(page);
    const { width, height } = page.viewportSize()!;
    await page.setViewportSize({ width: width - 400, height });
    await page.evaluate(async () => {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      window.paginator.update();
    });
    const after = await placed(page);
    expect(after.tops).not.toEqual(before.tops);
    expect(after).toEqual(await placedAfresh(page));
  });
});

// Lines a fraction of a pixel high: a unit that grows by one moves every unit
// after it by that fraction too, also past the page ends that take up the
// whole pixels, so each may round to another top than before.
test('a line added where lines are a fraction of a pixel high moves every later unit by that fraction', async ({ page }) => {
  await setUp(page);
  // Six lines each: a page holds nine with room to spare for one more line.
  const paragraphs = Array.from({ length: 200 }, (_, i) => `<p style="margin:0;font:12px/16.9px sans-serif">line ${i}<br>b<br>c<br>d<br>e<br>f</p>`);
  await paginate(page, paragraphs.join(''));
  await page.evaluate(() => {
    // The first change of a paragraph shows the paginator its box; the second is the keystroke.
    const text = window.paginator.flow.children[3]!.firstChild as Text;
    text.data = 'line 3 edited';
    window.paginator.update();
    const br = document.createElement('br');
    text.after(br, 'and one more line');
    window.paginator.update();
  });
  expect(await placed(page)).toEqual(await placedAfresh(page));
});

// Keystrokes of a person, into an editable flow of 600 text paragraphs, with
// the caret in the 300th; the paginator places after each, as the editor has it.
async function setUpTyping(page: Page): Promise<void> {
  await setUp(page);
  await page.evaluate(() => {
    const p = window.paginator;
    p.flow.contentEditable = 'true';
    for (let i = 0; i < 600; i++) {
      const el = document.createElement('p');
      el.style.cssText = 'margin:0 0 6px;font:12px/16.9px sans-serif';
      el.textContent = `paragraph ${i}`;
      p.flow.append(el);
    }
    p.update();
    p.flush();
    p.flow.addEventListener('input', () => p.update());
    p.flow.focus();
    const range = document.createRange();
    range.setStart(p.flow.children[300]!.firstChild!, 'paragraph'.length);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
  });
}

test.describe("a keystroke that keeps its paragraph's box reads the layout of no unit beside it", () => {
  for (const { name, earlier } of [
    { name: 'the first in the paragraph', earlier: false },
    { name: 'one after another there', earlier: true },
  ]) {
    test(name, async ({ page }) => {
      await setUpTyping(page);
      if (earlier) await page.keyboard.press('x');
      await page.evaluate(() => {
        window.paginator.flush();
        const proto = HTMLElement.prototype;
        const reads = { count: 0 };
        (window as unknown as { reads: typeof reads }).reads = reads;
        for (const name of ['offsetTop', 'offsetHeight'] as const) {
          const getter = Object.getOwnPropertyDescriptor(proto, name)!.get!;
          Object.defineProperty(proto, name, {
            configurable: true,
            get(this: HTMLElement) {
              reads.count += 1;
              return getter.call(this);
            },
          });
        }
      });
      await page.keyboard.press('y');
      const reads = await page.evaluate(() => ({
        count: (window as unknown as { reads: { count: number } }).reads.count,
        pending: window.paginator.pending,
        text: window.paginator.flow.children[300]!.textContent,
      }));
      expect(reads.text).toBe(earlier ? 'paragraphxy 300' : 'paragraphy 300');
      // The changed paragraph and the one after it, which shows nothing moved; not every unit.
      expect(reads.count).toBeLessThan(20);
      expect(reads.pending).toBe(false);
    });
  }
});

// The box a paragraph had before the first keystroke in it tells whether the
// keystroke moved the paragraphs after it; lines here are a fraction of a
// pixel high, so a line added moves them by a fraction.
test.describe('the first keystroke in a paragraph ends where a full pass ends', () => {
  for (const { name, before, key } of [
    { name: 'a letter', before: null, key: 'x' },
    { name: 'a new line', before: null, key: 'Shift+Enter' },
    { name: 'a new paragraph', before: null, key: 'Enter' },
    { name: 'a letter deleted', before: null, key: 'Backspace' },
    // The box then is no longer the one the last pass saw.
    { name: 'a letter after a line added with no pass since', before: 'line', key: 'x' },
    { name: 'a letter after the paragraph emptied with no pass since', before: 'empty', key: 'x' },
  ] as const) {
    test(name, async ({ page }) => {
      await setUpTyping(page);
      await page.evaluate((before) => {
        const paragraph = window.paginator.flow.children[300]!;
        if (before === 'line') paragraph.append(document.createElement('br'), 'one more line');
        if (before === 'empty') paragraph.replaceChildren(document.createElement('br'));
      }, before);
      await page.keyboard.press(key);
      expect(await placed(page)).toEqual(await placedAfresh(page));
    });
  }
});

// Taking the old rules off before measuring a run is a write of its own, and
// the layout after it lowers margins, which WebKitGTK pays for with a restyle
// of most of the page. A line added at the start, which the first page has
// room for, moves the next page's top unit by a lower margin: its rule's move
// is worked out with the rules in force, so the keystroke writes once.
test('a line added on a page with room for it writes the next page top\'s rule once', async ({ page }) => {
  await setUpStyled(page);
  const keystroke = await page.evaluate(() => {
    const p = window.paginator;
    // Three blocks and a line fill the first page but for about two lines; every page after holds three blocks.
    const first = document.createElement('p');
    first.textContent = 'A first line';
    p.flow.append(first);
    for (let i = 0; i < 300; i++) {
      const block = document.createElement('p');
      block.style.height = '280px';
      block.textContent = `block ${i}`;
      p.flow.append(block);
    }
    p.update();
    p.flush();
    // The first change of a paragraph shows the paginator its box.
    first.append(', edited');
    p.update();
    p.flush();
    const height = first.getBoundingClientRect().height;
    first.append(' and a few words more, enough of them to need a second line of text for this paragraph');
    const added = first.getBoundingClientRect().height - height;
    const writes = window.headWrites(() => p.update()).added.length;
    return { added, writes, pending: p.pending };
  });
  expect(keystroke.added).toBeGreaterThan(10);
  expect(keystroke.added).toBeLessThan(30);
  expect(keystroke.pending).toBe(true);
  expect(keystroke.writes).toBe(1);
  expect(await placed(page)).toEqual(await placedAfresh(page));
});

// A letter that adds a line on the first page pushes its last block onto the
// second, and the block that began the second page now follows it: its rule
// comes off, a write that lowers a margin, which WebKitGTK pays for with a
// restyle of most of the page unless the raise goes in the same write. The
// window shows the first page only, so the update may pause right after the
// pushed block: it must not pause before the block after it.
test('a block pushed onto the next page by a line typed above it has its follower placed in the same write', async ({ page }) => {
  await setUp(page);
  const found = await page.evaluate(() => {
    const p = window.paginator;
    // One line of 20 px (11 monospace letters fit, 12 do not), then blocks
    // that fill the first page but for 11 px; every page after holds nine.
    const line = document.createElement('p');
    line.style.cssText = 'margin:0;width:11.5ch;font:16px/20px monospace';
    line.textContent = 'aaaaa aaaa';
    p.flow.append(line);
    for (let i = 0; i < 400; i++) {
      const block = document.createElement('div');
      block.style.height = '100px';
      p.flow.append(block);
    }
    p.update();
    p.flush();
    const text = line.firstChild as Text;
    // The first change of a paragraph shows the paginator its box.
    text.data += 'a';
    p.update();
    p.flush();
    const [pushed, follower] = [p.units()[9]!, p.units()[10]!];
    const before = { pushed: p.topOf(pushed.el), follower: p.topOf(follower.el), height: line.offsetHeight };
    const { added } = window.headWrites(() => {
      text.data += 'a';
      p.update();
    });
    const written = added.map((style) => style.textContent ?? '');
    const pushedIn = written.filter((text) => text.includes(`${pushed.selector} {`));
    return {
      before,
      height: line.offsetHeight,
      pending: p.pending,
      tops: { pushed: p.topOf(pushed.el), follower: p.topOf(follower.el) },
      followerWithPush: pushedIn.map((text) => text.includes(`${follower.selector} {`)),
    };
  });
  expect(found.before).toEqual({ pushed: 820, follower: 1147, height: 20 });
  expect(found.height).toBe(40);
  // Pages past the first are left for later slices.
  expect(found.pending).toBe(true);
  expect(found.tops).toEqual({ pushed: 1147, follower: 1247 });
  expect(found.followerWithPush).toEqual([true]);
  expect(await placed(page)).toEqual(await placedAfresh(page));
});

// A block that begins a page carries the rule that pushed it there. A letter
// typed into it used to take that rule off to measure the block and put it
// back: two writes and the restyles they cost, at every key. Its place is
// worked out with the rule in force, so a letter that keeps it there writes
// nothing.
test('a letter typed into the block that begins a page writes no rule', async ({ page }) => {
  await setUp(page);
  const found = await page.evaluate(() => {
    const p = window.paginator;
    for (let i = 0; i < 400; i++) {
      const block = document.createElement('p');
      block.style.cssText = 'margin:0;height:100px';
      block.textContent = `block ${i}`;
      p.flow.append(block);
    }
    p.update();
    p.flush();
    const top = [...p.flow.children].findIndex((el, i) => i > 0 && getComputedStyle(el).marginTop !== '0px');
    const text = p.flow.children[top]!.firstChild as Text;
    // The first change of a paragraph shows the paginator its box.
    text.data += 'x';
    p.update();
    p.flush();
    const before = p.topOf(p.flow.children[top] as HTMLElement);
    const writes = window.headWrites(() => {
      text.data += 'y';
      p.update();
      p.flush();
    }).changes;
    return { top, before, after: p.topOf(p.flow.children[top] as HTMLElement), writes };
  });
  expect(found.top).toBeGreaterThan(0);
  expect(found.after).toBe(found.before);
  expect(found.writes).toBe(0);
  expect(await placed(page)).toEqual(await placedAfresh(page));
});

// In WebKitGTK a journal write is cheap only after a whole-page restyle that
// both changed the sheet's contents and added a style element. A fold
// restyles the whole page but added no element, so the next write (the
// first line a person's typing adds after an idle moment) touched the sheet:
// a second whole restyle, 0.4–1 s at 10,000 paragraphs. It now opens the
// journal itself, and the placing after it must end where a fresh pass ends.
test('rules written after a whole-page restyle change nothing in the sheet itself: a line added after the journal was folded', async ({ page }) => {
  await setUpStyled(page, 0);
  const found = await page.evaluate(() => {
    const p = window.paginator;
    const words = 'words that run on and on across the line ';
    p.flow.innerHTML = Array.from({ length: 160 }, (_, i) => `<p>Paragraph ${i}: ${words.repeat(3 + (i % 9))}</p>`).join('');
    p.update();
    p.flush();
    p.foldRules();
    let sheetWrites = 0;
    const sheet = p.sheet;
    const insertRule = sheet.insertRule.bind(sheet);
    const deleteRule = sheet.deleteRule.bind(sheet);
    sheet.insertRule = (rule: string, index?: number) => {
      sheetWrites += 1;
      return insertRule(rule, index);
    };
    sheet.deleteRule = (index: number) => {
      sheetWrites += 1;
      deleteRule(index);
    };
    const journal = (): number => document.querySelectorAll('style.page-rules-journal').length;
    const before = journal();
    (p.flow.children[2] as HTMLElement).append(` ${words.repeat(4)}`);
    p.update();
    p.flush();
    return { sheetWrites, journalAdded: journal() - before };
  });
  expect(found.journalAdded).toBeGreaterThan(0);
  expect(found.sheetWrites).toBe(0);
  const layout = () =>
    page.evaluate(() => {
      const p = window.paginator;
      p.flush();
      p.foldRules();
      return { pages: p.pages, tops: p.units().map((unit) => p.topOf(unit.el)), rules: [...p.sheet.cssRules].map((r) => r.cssText).sort() };
    });
  const kept = await layout();
  await page.evaluate(() => {
    window.paginator.invalidate();
    window.paginator.update();
  });
  expect(kept).toEqual(await layout());
});

// Real paragraphs in the document's own styles: text of fractional line
// heights and margins that collapse, headings, lists, quotes, rules, tables
// and page breaks. Whatever shortcuts the paginator takes, after any run of
// edits it must end exactly where the plain unit-by-unit pass ends.
/** A fresh page stack as `setUp` makes it, its flow in the document's own look. */
async function setUpStyled(page: Page, foldBelowUnits?: number, unitByUnit = false): Promise<void> {
  await setUp(page, foldBelowUnits, unitByUnit);
  const setup = await pageModule<typeof import('../../web/document/page_setup')>(page, 'web/document/page_setup.ts');
  await setup.evaluate((m) => {
    const look = document.createElement('style');
    look.textContent = m.documentCss('#flow');
    document.head.append(look);
  });
}

test.describe('pagination of styled text', () => {
  test.beforeEach(async ({ page }) => setUpStyled(page));

  // With `few`, each round types in a few blocks over and over, often keeping their height.
  for (const [seed, journal, few] of [
    [11, false, false],
    [12, false, false],
    [13, false, false],
    [14, true, false],
    [15, true, false],
    [16, false, true],
    [17, true, true],
  ] as const) {
    test(`ends where the plain pass ends (seed ${seed}${journal ? ', rules kept in the journal' : ''}${few ? ', a few blocks edited again and again' : ''})`, async ({ page }) => {
      test.setTimeout(120_000);
      if (journal) {
        await setUp(page, 0);
        await page.evaluate(() => {
          // The document's look from beforeEach stays in force after the fresh sheets.
          const look = document.querySelector('head > style:not([id]):not(.page-rules-journal)');
          if (look) document.head.append(look);
        });
      }
      const core = await pageModule<typeof import('../../web/core/core')>(page, 'web/core/core.ts');
      const { problems } = await (await editsIn(page)).evaluate(randomTextEdits, { core, seed, few });
      expect(problems).toEqual([]);
    });
  }
});

// Placing in runs predicts where each unit lands from one measuring of the
// run; on the same documents after the same edits it must leave every
// placement and every rule exactly as placing each unit alone does.
test.describe('placing in runs equals placing unit by unit', () => {
  for (const [seed, view, journal] of [
    [21, 'vertical', false],
    [22, 'vertical', true],
    [23, 'grid', false],
  ] as const) {
    test(`random blocks (seed ${seed}, ${view} view${journal ? ', rules kept in the journal' : ''})`, async ({ page }) => {
      test.setTimeout(240_000);
      const traces: string[][] = [];
      for (const unitByUnit of [false, true]) {
        await setUp(page, journal ? 0 : undefined, unitByUnit);
        traces.push((await (await editsIn(page)).evaluate(randomBlockEdits, { seed, view })).trace);
      }
      expect(traces[0]!.length).toBeGreaterThan(0);
      expect(traces[0]).toEqual(traces[1]);
    });
  }

  for (const [seed, journal] of [
    [31, false],
    [32, true],
    [33, false],
  ] as const) {
    test(`random text (seed ${seed}${journal ? ', rules kept in the journal' : ''})`, async ({ page }) => {
      test.setTimeout(240_000);
      const traces: string[][] = [];
      for (const unitByUnit of [false, true]) {
        await setUpStyled(page, journal ? 0 : undefined, unitByUnit);
        const core = await pageModule<typeof import('../../web/core/core')>(page, 'web/core/core.ts');
        traces.push((await (await editsIn(page)).evaluate(randomTextEdits, { core, seed })).trace);
      }
      expect(traces[0]!.length).toBeGreaterThan(0);
      expect(traces[0]).toEqual(traces[1]);
    });
  }

  // The first item of a list pushed to the next page was placed alone, each
  // one costing a run cut short and layouts of its own; its margin meets
  // those before the list through the list's top edge.
  test('lists pushed to the next page by their first item are placed within runs, where unit by unit places them', async ({ page }) => {
    const html = Array.from(
      { length: 160 },
      (_, i) => `<p>para ${i} ${'word '.repeat(10 + ((i * 37) % 70))}</p><ol><li>item ${i}</li><li>second ${i}</li></ol>`,
    ).join('');
    const outcomes = [];
    for (const unitByUnit of [false, true]) {
      await setUpStyled(page, undefined, unitByUnit);
      outcomes.push(
        await page.evaluate((html) => {
          const p = window.paginator;
          let alone = 0;
          const send = XMLHttpRequest.prototype.send;
          XMLHttpRequest.prototype.send = function (this: XMLHttpRequest, body?: Document | XMLHttpRequestBodyInit | null) {
            if (body instanceof Uint8Array && new TextDecoder().decode(body).includes('"op":"page_target"')) alone += 1;
            send.call(this, body);
          };
          p.flow.innerHTML = html;
          p.update();
          p.flush();
          XMLHttpRequest.prototype.send = send;
          const { records } = p.placedUnits();
          const pushedFirstItems = records.filter((r) => r && r.margin !== null && r.el.matches('li:first-child')).length;
          return { records: records.map((r) => r && [r.selector, r.top, r.height, r.margin, r.breakAfter]), alone, pushedFirstItems };
        }, html),
      );
    }
    const [runs, unitByUnit] = outcomes;
    expect(runs!.pushedFirstItems).toBeGreaterThan(2);
    expect(runs!.records).toEqual(unitByUnit!.records);
    // A fresh pass places its first two units alone.
    expect(runs!.alone).toBeLessThanOrEqual(2);
  });

  // After a line added near the start, each unit pushed to a page keeps its
  // old rule while runs are measured. Where a pushed unit followed a list,
  // held a list of its own or began one, arithmetic could not tell how far
  // that rule moved it, and the rules ahead came off in a write of their
  // own: in WebKitGTK a write that only lowers margins restyles most of the
  // page, 130–220 ms at 10,000 paragraphs.
  test('a line added above lists takes their units\' old rules off with the new ones, never in a write of their own', async ({ page }) => {
    test.setTimeout(120_000);
    // Fixed line heights and lines that never wrap, so that fonts cannot move a page boundary.
    const look =
      '#flow p { margin: 0 0 10px; line-height: 20px } #flow ol, #flow ul { margin: 0 0 10px; padding-left: 40px } ' +
      '#flow li { margin: 0; line-height: 20px } #flow li > ul { margin: 0 }';
    const lines = (i: number, n: number) => Array.from({ length: n }, (_, j) => `line ${i}.${j}`).join('<br>');
    const html = Array.from(
      { length: 240 },
      (_, i) =>
        `<p>${lines(i, 1 + ((i * 37) % 7))}</p>` +
        `<ol><li>${lines(i, 1 + ((i * 11) % 3))}</li><li>second ${i}<ul><li>${lines(i, 1 + ((i * 5) % 4))}</li></ul></li></ol>`,
    ).join('');
    const outcomes = [];
    for (const unitByUnit of [false, true]) {
      await setUp(page, undefined, unitByUnit);
      outcomes.push(
        await page.evaluate(
          ([html, look]) => {
            const style = document.createElement('style');
            style.textContent = look;
            document.head.append(style);
            const p = window.paginator;
            p.flow.innerHTML = html;
            p.update();
            p.flush();
            type Unit = { selector: string };
            type Rules = {
              margin(selector: string): number | null;
              replace(entries: readonly (readonly [string, number])[], lifted: readonly Unit[]): void;
            };
            const rules = (p as unknown as { marginRules: Rules }).marginRules;
            const replace = rules.replace.bind(rules);
            let liftsAlone = 0;
            rules.replace = (entries, lifted) => {
              if (entries.length === 0 && lifted.some((unit) => rules.margin(unit.selector) !== null)) liftsAlone += 1;
              replace(entries, lifted);
            };
            p.flow.children[2]!.append(document.createElement('br'), 'a line added');
            p.update();
            p.flush();
            const { records } = p.placedUnits();
            const pushed = records.filter((r) => r && r.margin !== null).map((r) => r!.el);
            return {
              records: records.map((r) => r && [r.selector, r.top, r.height, r.margin, r.breakAfter]),
              liftsAlone,
              pushedAfterList: pushed.filter((el) => el.previousElementSibling?.localName === 'ol').length,
              pushedHoldingList: pushed.filter((el) => el.querySelector('ul')).length,
              pushedFirstItems: pushed.filter((el) => el.matches('li:first-child')).length,
            };
          },
          [html, look] as const,
        ),
      );
    }
    const [runs, unitByUnit] = outcomes;
    expect(runs!.pushedAfterList).toBeGreaterThan(2);
    expect(runs!.pushedHoldingList).toBeGreaterThan(2);
    expect(runs!.pushedFirstItems).toBeGreaterThan(2);
    expect(runs!.records).toEqual(unitByUnit!.records);
    expect(runs!.liftsAlone).toBe(0);
  });

  // A block whose margin does not simply meet the one above it (here one
  // that clears floats) is moved by measuring: the core stops the run at it.
  // Runs that had grown to thousands of units still measured them all to
  // place a page's worth, so a long Word document took quadratic time.
  test('a pass whose runs stop at every page measures about as many units as it places', async ({ page }) => {
    test.setTimeout(240_000);
    const html = Array.from(
      { length: 1500 },
      (_, i) => `<p style="clear:both">para ${i} ${'word '.repeat(6 + ((i * 37) % 50))}</p>`,
    ).join('');
    const outcomes = [];
    for (const unitByUnit of [false, true]) {
      await setUpStyled(page, undefined, unitByUnit);
      outcomes.push(
        await page.evaluate((html) => {
          const p = window.paginator;
          p.flow.innerHTML = html;
          let measured = 0;
          const computed = window.getComputedStyle;
          window.getComputedStyle = (el: Element, pseudo?: string | null) => {
            measured += 1;
            return computed(el, pseudo);
          };
          p.update();
          p.flush();
          window.getComputedStyle = computed;
          const { units, records } = p.placedUnits();
          return {
            units: units.length,
            measured,
            records: records.map((r) => r && [r.selector, r.top, r.height, r.margin, r.breakAfter]),
          };
        }, html),
      );
    }
    const [runs, unitByUnit] = outcomes;
    expect(runs!.records).toEqual(unitByUnit!.records);
    // Each unit is read in the run that places it and again in the run after, with the block before it.
    expect(runs!.measured).toBeLessThan(6 * runs!.units);
  });

  // Far down a long flow boxes report positions only roughly below the
  // pixel, so predictions there come out a pixel off now and then.
  test('a long flow of text, placed and then moved by a line near its start', async ({ page }) => {
    test.setTimeout(300_000);
    const results: unknown[] = [];
    for (const unitByUnit of [false, true]) {
      await setUpStyled(page, undefined, unitByUnit);
      results.push(
        await page.evaluate(() => {
          let state = 4242;
          const random = (n: number) => {
            state = (state * 1103515245 + 12345) % 2147483648;
            return state % n;
          };
          const words = 'the page holds every paragraph of text that a person writes and reads again later on'.split(' ');
          const parts: string[] = [];
          for (let i = 0; i < 3500; i++) {
            const text: string[] = [];
            for (let w = 0, n = 8 + random(60); w < n; w++) text.push(words[random(words.length)]!);
            const tag = random(40) === 0 ? 'h2' : 'p';
            parts.push(`<${tag}>${text.join(' ')}</${tag}>`);
          }
          const p = window.paginator;
          p.flow.innerHTML = parts.join('');
          const state_ = () => {
            p.foldRules();
            return {
              pages: p.pages,
              records: p.placedUnits().records.map((r) => (r ? [r.selector, r.top, r.height, r.margin, r.breakAfter] : null)),
              rules: [...p.sheet.cssRules].map((r) => r.cssText).sort(),
            };
          };
          p.update();
          p.flush();
          const placed = state_();
          (p.flow.children[3] as HTMLElement).append(' and a few more words here, enough to make at least one more line');
          p.update();
          p.flush();
          return { placed, moved: state_() };
        }),
      );
    }
    expect(results[0]).toEqual(results[1]);
  });
});

// Boxes deeper than 2^19 px below the window read only roughly in WebKitGTK,
// and boxes under a zoom at any depth: placing reads them with the stage
// scrolled to them and the zoom lifted, and must leave the placement, the
// scroll and the zoom as they would be without.
for (const zoom of [1, 0.8]) {
  test(`in a scrolled stage at ${zoom * 100} %, a flow taller than 2^20 px places in runs as unit by unit and keeps its scroll`, async ({ page }) => {
    test.setTimeout(300_000);
    const results: unknown[] = [];
    for (const unitByUnit of [false, true]) {
      await setUp(page, undefined, unitByUnit, true);
      results.push(
        await page.evaluate((zoom) => {
          let state = 901;
          const random = (n: number) => {
            state = (state * 1103515245 + 12345) % 2147483648;
            return state % n;
          };
          const parts: string[] = [];
          for (let i = 0; i < 5_000; i++) {
            // Heights and margins in 64ths of a pixel, margins meeting those of the block before.
            const height = 180 + random(120) + random(64) / 64;
            parts.push(`<p style="margin:${random(3) * 4 + random(64) / 64}px 0;height:${height}px"></p>`);
          }
          const p = window.paginator;
          p.stack.style.transformOrigin = '0 0';
          p.stack.style.transform = `scale(${zoom})`;
          p.flow.innerHTML = parts.join('');
          const stage = document.getElementById('stage')!;
          const moves: number[] = [];
          const read = () => {
            p.foldRules();
            return {
              pages: p.pages,
              records: p.placedUnits().records.map((r) => (r ? [r.selector, r.top, r.height, r.margin, r.breakAfter] : null)),
              rules: [...p.sheet.cssRules].map((r) => r.cssText).sort(),
            };
          };
          const scrolled = (to: number, step: () => void) => {
            stage.scrollTop = to;
            const from = stage.scrollTop;
            step();
            moves.push(stage.scrollTop - from);
          };
          scrolled(stage.scrollHeight / 2, () => {
            p.update();
            p.flush();
          });
          const placed = read();
          scrolled(0, () => {
            (p.flow.children[5] as HTMLElement).style.height = '61px';
            p.update();
            p.flush();
          });
          return { height: p.flow.offsetHeight, placed, moved: read(), moves, transform: p.stack.style.transform };
        }, zoom),
      );
    }
    const [runs, alone] = results as { height: number; moves: number[]; placed: { pages: number }; transform: string }[];
    expect(runs!.height).toBeGreaterThan(2 ** 20);
    expect(runs!.placed.pages).toBeGreaterThan(900);
    expect(runs!.moves).toEqual([0, 0]);
    expect(runs!.transform).toBe(`scale(${zoom})`);
    expect(runs).toEqual(alone);
  });
}

// A new page size drops every rule of the old one: the pass that follows must
// end exactly where a pass over the same flow in a fresh paginator ends.
test.describe('a page size change places as a fresh pass does', () => {
  for (const [name, styled, journal] of [
    ['random text', true, false],
    ['random text, rules kept in the journal', true, true],
    ['blocks and page breaks', false, false],
  ] as const) {
    test(name, async ({ page }) => {
      test.setTimeout(120_000);
      const results: unknown[] = [];
      for (const changed of [true, false]) {
        if (styled) await setUpStyled(page, journal ? 0 : undefined);
        else await setUp(page, journal ? 0 : undefined);
        const setup = await pageModule<typeof import('../../web/document/page_setup')>(page, 'web/document/page_setup.ts');
        results.push(
          await setup.evaluate(
            (m, [styled, changed]) => {
              let state = 77;
              const random = (n: number) => {
                state = (state * 1103515245 + 12345) % 2147483648;
                return state % n;
              };
              const words = 'a page holds the paragraphs that a person writes and reads again'.split(' ');
              const parts: string[] = [];
              for (let i = 0; i < 600; i++) {
                if (!styled) {
                  parts.push(
                    random(15) === 0
                      ? '<hr class="page-break" style="border:0;height:0;margin:0">'
                      : `<div style="height:${10 + random(300)}px"></div>`,
                  );
                  continue;
                }
                const text: string[] = [];
                for (let w = 0, n = 4 + random(50); w < n; w++) text.push(words[random(words.length)]!);
                const tag = random(25) === 0 ? 'h2' : 'p';
                parts.push(`<${tag}>${text.join(' ')}</${tag}>`);
              }
              const p = window.paginator;
              p.flow.innerHTML = parts.join('');
              const letter = m.pageGeometry({ ...m.DEFAULT_PAGE_SETUP, size: 'letter', orientation: 'landscape' });
              if (changed) {
                p.update();
                p.flush();
              }
              p.setGeometry(letter);
              p.update();
              p.flush();
              p.foldRules();
              return {
                pages: p.pages,
                records: p.placedUnits().records.map((r) => (r ? [r.selector, r.top, r.height, r.margin, r.breakAfter] : null)),
                rules: [...p.sheet.cssRules].map((r) => r.cssText).sort(),
                tops: p.units().map((unit) => p.topOf(unit.el)),
              };
            },
            [styled, changed] as const,
          ),
        );
      }
      expect((results[0] as { pages: number }).pages).toBeGreaterThan(1);
      expect(results[0]).toEqual(results[1]);
    });
  }
});

// The margin rules name units by :nth-child. WebKit counted the place of a
// block after one whose kind had no margin rule back over every block before
// it, for every rule, in every restyle: placing grew with the square of the
// length. Every child of the flow now counts its place as it is styled.
test.describe('every child of the flow counts its place among its siblings', () => {
  const kinds: [string, string][] = [
    ['paragraph', '<p>text</p>'],
    ['heading', '<h2>title</h2>'],
    ['list', '<ol><li>one</li><li>two</li></ol>'],
    ['table', '<table><tbody><tr><td>cell</td></tr></tbody></table>'],
    ['division', '<div>text</div>'],
    ['quotation', '<blockquote>text</blockquote>'],
    ['preformatted text', '<pre>text</pre>'],
    ['page break', pageBreak],
  ];

  test('in a flow of every kind of block, each block after the first is matched by a rule that counts', async ({ page }) => {
    await setUpStyled(page);
    const uncounted = await page.evaluate((kinds) => {
      const p = window.paginator;
      p.flow.innerHTML = kinds.map(([, html]) => `<p>before</p>${html}<p>after</p>`).join('');
      p.update();
      p.flush();
      // Rules whose :nth-child must count: every argument but n, n+0 and n+1.
      const counting: string[] = [];
      const visit = (rules: CSSRuleList) => {
        for (const rule of rules) {
          if (!(rule instanceof CSSStyleRule)) continue;
          const args = [...rule.selectorText.matchAll(/:nth-child\(([^)]*)\)/g)].map((m) => m[1]!.replace(/\s/g, ''));
          if (args.some((arg) => !['n', 'n+0', 'n+1'].includes(arg))) counting.push(rule.selectorText);
        }
      };
      for (const sheet of [...document.styleSheets, ...document.adoptedStyleSheets]) visit(sheet.cssRules);
      for (const el of document.querySelectorAll('style.page-rules-journal')) visit((el as HTMLStyleElement).sheet!.cssRules);
      const children = [...p.flow.children].slice(1);
      return children.filter((el) => !counting.some((selector) => el.matches(selector))).map((el) => el.outerHTML.slice(0, 40));
    }, kinds);
    expect(uncounted).toEqual([]);
  });

  test('a book of headings, paragraphs, lists and tables lands where it did without the counting rule', async ({ page }) => {
    test.setTimeout(120_000);
    const layouts: unknown[] = [];
    for (const counting of [true, false]) {
      await setUpStyled(page);
      layouts.push(
        await page.evaluate((counting) => {
          if (!counting) document.adoptedStyleSheets = [];
          const parts: string[] = [];
          for (let i = 0; i < 900; i++) {
            if (i % 25 === 0) parts.push(`<h2>Section ${i / 25 + 1}</h2>`);
            else if (i % 10 === 3) parts.push(`<ol><li>Numbered point ${i}</li><li>Another point with <em>emphasis</em></li></ol>`);
            else if (i % 50 === 7) parts.push('<table><tbody><tr><td>Apples</td><td>3</td></tr><tr><td>Pears</td><td>5</td></tr></tbody></table>');
            else parts.push(`<p>Paragraph ${i} holds ${'words of a sentence '.repeat(1 + (i % 9))}with <b>bold words</b>.</p>`);
          }
          const p = window.paginator;
          p.flow.innerHTML = parts.join('');
          p.update();
          p.flush();
          p.foldRules();
          return {
            pages: p.pages,
            tops: p.units().map((unit) => p.topOf(unit.el)),
            rules: [...p.sheet.cssRules].map((r) => r.cssText).sort(),
          };
        }, counting),
      );
    }
    expect((layouts[0] as { pages: number }).pages).toBeGreaterThan(10);
    expect(layouts[0]).toEqual(layouts[1]);
  });
});
