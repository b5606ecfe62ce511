// The body editor's pointer tools over tables: dragging a column boundary
// (held to 24 page pixels a column at any zoom, snapping to other tables with
// the "Columns aligned" guide, Escape putting everything back) and the
// column grips (select, drag, Alt+Arrow, none on merged tables).
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { flowHtml, history, openEditor as openBareEditor, selectText } from './editor_harness';
import { fixedBlocks, loadBody, openApp } from './app_page';

/** The editor with the document's own look, so tables have the widths and borders of a page. */
async function openEditor(page: Page, html: string): Promise<void> {
  await openBareEditor(page, html);
  const setup = await pageModule<typeof import('../../web/document/page_setup')>(page, 'web/document/page_setup.ts');
  await setup.evaluate((m) => {
    document.getElementById('doc-style')!.textContent = m.documentCss('#flow');
    window.bench.editor.relayout();
  });
}

function table(widths: number[], cells: string[]): string {
  const group = `<colgroup>${widths.map((w) => `<col style="width: ${w}%;">`).join('')}</colgroup>`;
  return `<table style="table-layout: fixed;">${group}<tbody><tr>${cells.map((c) => `<td>${c}</td>`).join('')}</tr></tbody></table>`;
}

async function colWidths(page: Page, tableIndex = 0): Promise<number[]> {
  return page.evaluate(
    (i) =>
      Array.from(window.bench.editor.flow.querySelectorAll('table')[i]!.querySelectorAll<HTMLElement>('col'), (c) =>
        parseFloat(c.style.width),
      ),
    tableIndex,
  );
}

/** Screen point on the right boundary of first-row cell `cell` of table `tableIndex`. */
async function boundary(page: Page, tableIndex: number, cell: number): Promise<{ x: number; y: number }> {
  return page.evaluate(
    ([t, c]) => {
      const box = window.bench.editor.flow.querySelectorAll('table')[t]!.rows[0]!.cells[c]!.getBoundingClientRect();
      return { x: box.right - 1, y: box.top + box.height / 2 };
    },
    [tableIndex, cell] as const,
  );
}

async function setZoom(page: Page, zoom: number): Promise<void> {
  await page.evaluate((zoom) => {
    const stack = document.getElementById('page-stack')!;
    stack.style.transformOrigin = '0 0';
    stack.style.transform = `scale(${zoom})`;
    window.bench.editor.zoom = zoom;
  }, zoom);
}

test.describe('dragging a column boundary', () => {
  for (const zoom of [1, 2]) {
    test(`far to the left stops at 24 page pixels for the left column at zoom ${zoom}`, async ({ page }) => {
      await openEditor(page, `${table([30, 30, 40], ['a', 'b', 'c'])}<p>x</p>`);
      await setZoom(page, zoom);
      const at = await boundary(page, 0, 0);
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      expect(await page.evaluate(() => document.body.classList.contains('resizing-column'))).toBe(true);
      await page.mouse.move(1, at.y, { steps: 4 });
      await page.mouse.up();
      const layoutWidth = await page.locator('#flow table').evaluate((t) => (t as HTMLElement).offsetWidth);
      const [first, second, third] = await colWidths(page);
      expect(first).toBeCloseTo((24 / layoutWidth) * 100, 5);
      expect(first! + second!).toBeCloseTo(60, 1);
      expect(third).toBeCloseTo(40, 1);
      expect((await history(page)).labels).toEqual(['Open', 'Resize column']);
      expect(await page.evaluate(() => document.body.classList.contains('resizing-column'))).toBe(false);
    });
  }

  /** Opens `html` and drags the first table's first boundary to 3 px past the second table's, the button still down. */
  async function dragNearSecondTable(page: Page, html: string): Promise<void> {
    await openEditor(page, html);
    const at = await boundary(page, 0, 0);
    const target = await boundary(page, 1, 0);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(target.x + 3, at.y, { steps: 4 });
  }

  test('near a boundary of another table it snaps to it and shows "Columns aligned"', async ({ page }) => {
    await dragNearSecondTable(page, `${table([50, 50], ['a', 'b'])}<p>x</p>${table([30, 70], ['c', 'd'])}<p>y</p>`);
    const guide = page.locator('#column-alignment-guide');
    await expect(guide).toBeVisible();
    await expect(guide.locator('.column-alignment-label')).toHaveText('Columns aligned');
    await page.mouse.up();
    await expect(guide).toBeHidden();
    const [first] = await colWidths(page, 0);
    expect(first).toBeCloseTo(30, 1);
  });

  test('the "Columns aligned" label leaves the dragged table\'s grips uncovered', async ({ page }) => {
    await dragNearSecondTable(page, `${table([30, 20, 50], ['a', 'b', 'c'])}<p>x</p>${table([40, 60], ['d', 'e'])}<p>y</p>`);
    const label = page.locator('#column-alignment-guide .column-alignment-label');
    await expect(label).toBeVisible();
    const covered = await page.evaluate(() => {
      const box = document.querySelector('.column-alignment-label')!.getBoundingClientRect();
      return Array.from(document.querySelectorAll('#table-column-controls .column-grip'))
        .map((grip) => grip.getBoundingClientRect())
        .filter((g) => g.width > 0 && g.left < box.right && g.right > box.left && g.top < box.bottom && g.bottom > box.top).length;
    });
    await page.mouse.up();
    expect(covered).toBe(0);
  });

  test('Escape during a drag puts the table and the selection back and records nothing', async ({ page }) => {
    const html = `${table([50, 50], ['a', 'b'])}<p>x</p>`;
    await openEditor(page, html);
    const before = await flowHtml(page);
    const at = await boundary(page, 0, 0);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x - 60, at.y, { steps: 3 });
    expect((await colWidths(page))[0]).toBeLessThan(50);
    await page.keyboard.press('Escape');
    await page.mouse.up();
    expect(await flowHtml(page)).toBe(before);
    expect((await history(page)).labels).toEqual(['Open']);
    expect(await page.evaluate(() => window.bench.editor.tables.cell()?.textContent)).toBe('a');
  });

  test('a press without movement records nothing', async ({ page }) => {
    await openEditor(page, `${table([50, 50], ['a', 'b'])}<p>x</p>`);
    const at = await boundary(page, 0, 0);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.up();
    expect((await history(page)).labels).toEqual(['Open']);
  });

  test('a table with a merged cell shows no resize cursor', async ({ page }) => {
    await openEditor(page, '<table><tbody><tr><td colspan="2">a</td></tr><tr><td>b</td><td>c</td></tr></tbody></table><p>x</p>');
    const at = await page.evaluate(() => {
      const box = document.querySelector('#flow tr:nth-child(2) td')!.getBoundingClientRect();
      return { x: box.right - 1, y: box.top + box.height / 2 };
    });
    await page.mouse.move(at.x, at.y);
    expect(await page.evaluate(() => window.bench.editor.flow.classList.contains('column-resize'))).toBe(false);
  });
});

test.describe('column grips', () => {
  async function grip(page: Page, index: number) {
    return page.locator(`#table-column-controls .column-grip[data-column="${index}"]`);
  }

  test('a caret in a table shows one grip per column with its title, none on a merged table', async ({ page }) => {
    await openEditor(
      page,
      `${table([30, 30, 40], ['a', 'b', 'c'])}<p>x</p><table><tbody><tr><td colspan="2">m</td></tr><tr><td>n</td><td>o</td></tr></tbody></table><p>y</p>`,
    );
    await selectText(page, 'td', 0);
    const grips = page.locator('#table-column-controls .column-grip');
    await expect(grips).toHaveCount(3);
    expect(await grips.evaluateAll((gs) => gs.map((g) => [g.getAttribute('title'), g.getAttribute('aria-label')]))).toEqual([
      ['Column 1: click to select, drag to move', 'Select and move column 1'],
      ['Column 2: click to select, drag to move', 'Select and move column 2'],
      ['Column 3: click to select, drag to move', 'Select and move column 3'],
    ]);
    await selectText(page, 'td[colspan]', 0);
    await expect(page.locator('#table-column-controls')).toBeHidden();
  });

  const drops: [name: string, from: number, onto: number, half: 'left' | 'right', order: string[]][] = [
    ['onto the right half of the last column moves it to the end', 0, 2, 'right', ['b', 'c', 'a']],
    ['onto the left half of the first column moves it to the start', 2, 0, 'left', ['c', 'a', 'b']],
    ['onto itself changes nothing', 1, 1, 'left', ['a', 'b', 'c']],
    ['next to itself changes nothing', 0, 0, 'right', ['a', 'b', 'c']],
  ];
  for (const [name, from, onto, half, order] of drops) {
    test(`dragging a grip ${name}`, async ({ page }) => {
      await openEditor(page, `${table([30, 30, 40], ['a', 'b', 'c'])}<p>x</p>`);
      await selectText(page, 'td', 0);
      const box = (await (await grip(page, from)).boundingBox())!;
      const cell = (await page.locator('#flow td').nth(onto).boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      const x = half === 'right' ? cell.x + cell.width - 4 : cell.x + 4;
      await page.mouse.move(x, cell.y + cell.height / 2, { steps: 5 });
      await page.mouse.up();
      expect(await page.locator('#flow td').allTextContents()).toEqual(order);
      const moved = order.join('') !== 'abc';
      expect((await history(page)).labels).toEqual(moved ? ['Open', 'Move column'] : ['Open']);
      const landed = order.indexOf(['a', 'b', 'c'][from]!);
      await expect(await grip(page, landed)).toHaveAttribute('aria-pressed', 'true');
    });
  }

  test('Alt+Arrow on a grip moves its column and keeps it selected; past the end nothing moves', async ({ page }) => {
    await openEditor(page, `${table([30, 30, 40], ['a', 'b', 'c'])}<p>x</p>`);
    await selectText(page, 'td', 0);
    await (await grip(page, 2)).focus();
    await page.keyboard.press('Alt+ArrowRight');
    expect(await page.locator('#flow td').allTextContents()).toEqual(['a', 'b', 'c']);
    await page.keyboard.press('Alt+ArrowLeft');
    expect(await page.locator('#flow td').allTextContents()).toEqual(['a', 'c', 'b']);
    expect(await page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.column)).toBe('1');
    await expect(await grip(page, 1)).toHaveAttribute('aria-pressed', 'true');
    expect((await history(page)).labels).toEqual(['Open', 'Move column']);
  });

  test('typing in the flow forgets the selected column', async ({ page }) => {
    await openEditor(page, `${table([50, 50], ['a', 'b'])}<p>x</p>`);
    await selectText(page, 'td', 0);
    await (await grip(page, 1)).click();
    await expect(await grip(page, 1)).toHaveAttribute('aria-pressed', 'true');
    expect(await page.evaluate(() => window.bench.editor.tables.cell()?.textContent)).toBe('b');
    await page.keyboard.type('z');
    await expect(await grip(page, 1)).toHaveAttribute('aria-pressed', 'false');
  });
});

test.describe('column grips in the window', () => {
  /** Each grip against its column: centre and bottom offsets from where it belongs, and its top against the text above. */
  async function gripPlaces(page: Page) {
    return page.evaluate(() => {
      const table = window.__brinmorwrite!.editor.flow.querySelector('table')!;
      const above = table.previousElementSibling?.getBoundingClientRect().bottom ?? -Infinity;
      const cells = Array.from(table.rows[0]!.cells, (cell) => cell.getBoundingClientRect());
      return Array.from(document.querySelectorAll('#table-column-controls .column-grip'), (grip, i) => {
        const box = grip.getBoundingClientRect();
        const cell = cells[i]!;
        return {
          centred: Math.abs(box.left + box.width / 2 - (cell.left + cell.width / 2)) <= 1,
          onTable: Math.abs(box.bottom - (cell.top - 1)) <= 1,
          belowText: box.top >= above - 0.5,
          height: Math.round(box.height),
        };
      });
    });
  }

  async function caretInTable(page: Page, body: string): Promise<void> {
    await openApp(page);
    await loadBody(page, body);
    await page.evaluate(() => {
      const editor = window.__brinmorwrite!.editor;
      editor.selection.caretTo(editor.flow.querySelector('td'));
      editor.focus();
    });
    await expect(page.locator('#table-column-controls')).toBeVisible();
  }

  const GRID = '<table><tbody><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr></tbody></table>';

  test('they keep off the line of text just above the table, and take their full height where there is room', async ({ page }) => {
    await caretInTable(page, `<p>The line above</p>${GRID}<p>after</p>`);
    for (const place of await gripPlaces(page)) {
      expect(place).toMatchObject({ centred: true, onTable: true, belowText: true });
      expect(place.height).toBeLessThan(14);
    }
    await caretInTable(page, `${GRID}<p>after</p>`);
    expect(await gripPlaces(page)).toEqual(Array(3).fill({ centred: true, onTable: true, belowText: true, height: 14 }));
  });

  const changes: [name: string, change: (page: Page) => Promise<void>][] = [
    ['a zoom', (page) => page.evaluate(() => window.__brinmorwrite!.setZoom(0.6))],
    ['an orientation', (page) => page.locator('#page-orientation').selectOption('landscape').then(() => {})],
    ['a page arrangement', (page) => page.evaluate(() => (document.querySelector('[data-page-view="horizontal"]') as HTMLElement).click())],
  ];
  for (const [name, change] of changes) {
    test(`after ${name} change they stand on the table's columns`, async ({ page }) => {
      // More pages after the table, so that a grid arrangement moves its page.
      await caretInTable(page, `<p>above</p>${GRID}${fixedBlocks(3)}`);
      await change(page);
      await expect.poll(async () => (await gripPlaces(page)).every((p) => p.centred && p.onTable)).toBe(true);
    });
  }
});
