// Table operations in the body editor against the real core: where a new
// table goes, rows and columns in and out with their widths, one column's
// width, equal widths, moving a column, and the refusals on merged cells.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { openApp } from './app_page';
import { flowHtml, history, openEditor, selectText } from './editor_harness';
import { MAX_DOCUMENT_BLOCKS } from '../../web/document/document_limits';

function table(widths: number[] | null, rows: string[][], style = ''): string {
  const group = widths ? `<colgroup>${widths.map((w) => `<col style="width: ${w}%;">`).join('')}</colgroup>` : '';
  const layout = widths ? 'table-layout: fixed;' : '';
  const body = rows.map((r) => `<tr>${r.map((c) => `<td>${c}</td>`).join('')}</tr>`).join('');
  return `<table style="${layout}${style}">${group}<tbody>${body}</tbody></table><p>after</p>`;
}

async function colWidths(page: Page): Promise<number[]> {
  return page.evaluate(() =>
    Array.from(window.bench.editor.flow.querySelectorAll<HTMLElement>('table > colgroup > col'), (c) =>
      Math.round(parseFloat(c.style.width) * 100) / 100,
    ),
  );
}

/** The caret's cell as [row, column], or null outside a table. */
async function caretCell(page: Page): Promise<[number, number] | null> {
  return page.evaluate(() => {
    const cell = window.bench.editor.tables.cell();
    const row = cell?.parentElement as HTMLTableRowElement | undefined;
    return cell && row ? [row.rowIndex, cell.cellIndex] : null;
  });
}

test.describe('inserting a table', () => {
  const cases: [name: string, html: string, caretIn: string, expected: RegExp][] = [
    ['an empty paragraph is replaced', '<p>one</p><p><br></p><p>two</p>', 'p:nth-child(2)', /^<p>one<\/p><table>.*<\/table><p>two<\/p>$/],
    ['after a paragraph with text it follows that paragraph', '<p>one</p><p>two</p>', 'p', /^<p>one<\/p><table>.*<\/table><p>two<\/p>$/],
    ['at the end of the document an empty paragraph follows', '<p>one</p>', 'p', /^<p>one<\/p><table>.*<\/table><p><br><\/p>$/],
  ];
  for (const [name, html, caretIn, expected] of cases) {
    test(name, async ({ page }) => {
      await openEditor(page, html);
      await selectText(page, caretIn, 0);
      await page.evaluate(() => window.bench.editor.tables.insert(2, 3));
      expect(await flowHtml(page)).toMatch(expected);
      expect(await page.locator('#flow table tr').count()).toBe(2);
      expect(await page.locator('#flow table tr:first-child td').count()).toBe(3);
      expect(await page.locator('#flow td').first().innerHTML()).toBe('<br>');
      expect(await caretCell(page)).toEqual([0, 0]);
      expect(await history(page)).toEqual({ labels: ['Open', 'Insert table'], index: 1 });
    });
  }
});

test.describe('rows and columns', () => {
  const cases: [
    action: string,
    html: string,
    caret: [row: number, col: number],
    label: string,
    widths: number[],
    shape: number[],
  ][] = [
    ['col-right', table([50, 50], [['a', 'b']]), [0, 0], 'Insert column', [25, 25, 50], [3]],
    ['col-left', table([50, 50], [['a', 'b']]), [0, 1], 'Insert column', [50, 25, 25], [3]],
    ['col-delete', table([20, 30, 50], [['a', 'b', 'c']]), [0, 1], 'Delete column', [28.57, 71.43], [2]],
    ['row-above', table([40, 60], [['a', 'b']]), [0, 0], 'Insert row', [40, 60], [2, 2]],
    ['row-below', table(null, [['a', 'b'], ['c', 'd']]), [1, 1], 'Insert row', [], [2, 2, 2]],
    ['row-delete', table(null, [['a'], ['b'], ['c']]), [1, 0], 'Delete row', [], [1, 1]],
  ];
  for (const [action, html, [row, col], label, widths, shape] of cases) {
    test(`${action} in row ${row} column ${col}`, async ({ page }) => {
      await openEditor(page, html);
      await selectText(page, `tr:nth-child(${row + 1}) td:nth-child(${col + 1})`, 0);
      expect(await page.evaluate((a) => window.bench.editor.tables.change(a as 'row-above'), action)).toBe(true);
      expect(await colWidths(page)).toEqual(widths);
      expect(
        await page.evaluate(() => Array.from(window.bench.editor.flow.querySelector('table')!.rows, (r) => r.cells.length)),
      ).toEqual(shape);
      expect((await history(page)).labels).toEqual(['Open', label]);
    });
  }

  test('deleting a middle row moves the caret to the row that followed, the last row to the one before', async ({ page }) => {
    await openEditor(page, table(null, [['a', 'b'], ['c', 'd'], ['e', 'f']]));
    await selectText(page, 'tr:nth-child(2) td:nth-child(2)', 0);
    await page.evaluate(() => window.bench.editor.tables.change('row-delete'));
    expect(await page.locator('#flow td').allTextContents()).toEqual(['a', 'b', 'e', 'f']);
    expect(await caretCell(page)).toEqual([1, 1]);
    await page.evaluate(() => window.bench.editor.tables.change('row-delete'));
    expect(await caretCell(page)).toEqual([0, 1]);
  });

  test('deleting a header row in its own row group moves the caret to the first body row', async ({ page }) => {
    await openEditor(page, '<table><thead><tr><th>H</th></tr></thead><tbody><tr><td>a</td></tr><tr><td>b</td></tr></tbody></table>');
    await selectText(page, 'th', 0);
    await page.evaluate(() => window.bench.editor.tables.change('row-delete'));
    expect(await page.evaluate(() => window.bench.editor.tables.cell()?.textContent)).toBe('a');
  });

  const removals: [action: string, rows: string[][]][] = [
    ['row-delete', [['a', 'b']]],
    ['col-delete', [['a'], ['b']]],
    ['table-delete', [['a', 'b'], ['c', 'd']]],
  ];
  for (const [action, rows] of removals) {
    test(`${action} of the last of it leaves an empty paragraph with the caret`, async ({ page }) => {
      await openEditor(page, `<p>before</p>${table(null, rows)}`);
      await selectText(page, 'td', 0);
      await page.evaluate((a) => window.bench.editor.tables.change(a as 'row-delete'), action);
      expect(await flowHtml(page)).toBe('<p>before</p><p><br></p><p>after</p>');
      expect(await page.evaluate(() => window.bench.editor.selection.elementAtCaret()?.outerHTML)).toBe('<p><br></p>');
    });
  }

  test('outside a table every action answers false and records nothing', async ({ page }) => {
    await openEditor(page, '<p>text</p>');
    await selectText(page, 'p', 1);
    const answers = await page.evaluate(() =>
      (['row-above', 'row-below', 'col-left', 'col-right', 'row-delete', 'col-delete', 'table-delete'] as const).map((a) =>
        window.bench.editor.tables.change(a),
      ),
    );
    expect(answers).toEqual([false, false, false, false, false, false, false]);
    expect((await history(page)).labels).toEqual(['Open']);
  });
});

test.describe('column widths', () => {
  const quarter = table([25, 25, 25, 25], [['a', 'b', 'c', 'd']], 'width: 400px;');
  const cases: [percent: number, widths: number[]][] = [
    [70, [70, 10, 10, 10]],
    [90, [82, 6, 6, 6]],
    [1, [6, 31.33, 31.33, 31.33]],
  ];
  for (const [percent, widths] of cases) {
    test(`setting the first of four 25 % columns of 400 px to ${percent} % gives ${widths.join(', ')}`, async ({ page }) => {
      await openEditor(page, quarter);
      await selectText(page, 'td', 0);
      expect(await page.evaluate((p) => window.bench.editor.columns.setWidth(p), percent)).toBe(true);
      expect(await colWidths(page)).toEqual(widths);
      expect(await page.locator('#flow table').evaluate((t) => t.style.tableLayout)).toBe('fixed');
      expect((await history(page)).labels).toEqual(['Open', 'Column width']);
    });
  }

  test('equal widths give every column one share', async ({ page }) => {
    await openEditor(page, table([10, 20, 70], [['a', 'b', 'c']]));
    await selectText(page, 'td', 0);
    expect(await page.evaluate(() => window.bench.editor.columns.equalWidths())).toBe(true);
    expect(await colWidths(page)).toEqual([33.33, 33.33, 33.33]);
    expect((await history(page)).labels).toEqual(['Open', 'Equal column widths']);
  });

  test('a column width that is not a number is refused', async ({ page }) => {
    await openEditor(page, table(null, [['a', 'b']]));
    await selectText(page, 'td', 0);
    expect(await page.evaluate(() => window.bench.editor.columns.setWidth(Number.NaN))).toBe(false);
    expect((await history(page)).labels).toEqual(['Open']);
  });

  test('moving a column moves its cells in every row and its width, and the caret goes with it', async ({ page }) => {
    await openEditor(page, table([10, 20, 70], [['a', 'b', 'c'], ['d', 'e', 'f']]));
    const moved = await page.evaluate(() => {
      const e = window.bench.editor;
      return e.columns.move(e.flow.querySelector('table')!, 0, 2);
    });
    expect(moved).toBe(true);
    expect(await page.locator('#flow td').allTextContents()).toEqual(['b', 'c', 'a', 'e', 'f', 'd']);
    expect(await colWidths(page)).toEqual([20, 70, 10]);
    expect(await caretCell(page)).toEqual([0, 2]);
    expect((await history(page)).labels).toEqual(['Open', 'Move column']);
  });

  const merged = '<table><tbody><tr><td colspan="2">a</td></tr><tr><td>b</td><td>c</td></tr></tbody></table><p>x</p>';
  test('a table with a merged cell refuses every column sizing and move, recording nothing', async ({ page }) => {
    await openEditor(page, merged);
    await selectText(page, 'tr:nth-child(2) td', 0);
    const answers = await page.evaluate(() => {
      const e = window.bench.editor;
      const t = e.flow.querySelector('table')!;
      return [e.columns.setWidth(50), e.columns.equalWidths(), e.columns.move(t, 0, 1), e.columns.move(t, 1, 0)];
    });
    expect(answers).toEqual([false, false, false, false]);
    expect((await history(page)).labels).toEqual(['Open']);
  });

  test('moves out of range or onto the same place are refused', async ({ page }) => {
    await openEditor(page, table(null, [['a', 'b', 'c']]));
    const answers = await page.evaluate(() => {
      const e = window.bench.editor;
      const t = e.flow.querySelector('table')!;
      return [e.columns.move(t, 1, 1), e.columns.move(t, -1, 0), e.columns.move(t, 0, 3), e.columns.move(t, 0.5, 1)];
    });
    expect(answers).toEqual([false, false, false, false]);
  });
});

test('new rows and columns meet the size limits: past them Tab in the last cell and the row and column commands are refused in the status bar', async ({ page }) => {
  test.setTimeout(180_000);
  await openApp(page);
  const limit = MAX_DOCUMENT_BLOCKS;
  // The table, its body, a row and two cells are five blocks: three short of the limit.
  const paragraphs = limit - 8;
  await page.evaluate((paragraphs) => {
    const { editor } = window.__brinmorwrite!;
    const filler = Array.from({ length: paragraphs }, (_, i) => `<p>paragraph ${i}</p>`).join('');
    editor.load(`<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>${filler}`, 'Open');
    editor.paginator.flush();
  }, paragraphs);
  const blocks = () => page.evaluate(() => window.__brinmorwrite!.editor.flow.querySelectorAll('table, tbody, tr, td, p').length);
  const caretInLastCell = () =>
    page.evaluate(() => {
      const { editor } = window.__brinmorwrite!;
      const cells = editor.flow.querySelectorAll('td');
      editor.flow.focus();
      document.getSelection()!.collapse(cells[cells.length - 1]!, 0);
      document.getElementById('status-msg')!.textContent = '';
    });
  const steps = () => page.evaluate(() => window.__brinmorwrite!.editor.history.states.length);
  const status = () => page.evaluate(() => document.getElementById('status-msg')!.textContent);

  // A row that just fits is taken.
  await caretInLastCell();
  await page.evaluate(() => window.__brinmorwrite!.actions['row-below']!());
  expect(await blocks()).toBe(limit);
  const stepsAtLimit = await steps();

  const cases: [how: string, act: () => Promise<unknown>, past: number][] = [
    ['Tab in the last cell', () => page.keyboard.press('Tab'), 3],
    ['row above', () => page.evaluate(() => window.__brinmorwrite!.actions['row-above']!()), 3],
    ['row below', () => page.evaluate(() => window.__brinmorwrite!.actions['row-below']!()), 3],
    ['column left', () => page.evaluate(() => window.__brinmorwrite!.actions['col-left']!()), 2],
    ['column right', () => page.evaluate(() => window.__brinmorwrite!.actions['col-right']!()), 2],
  ];
  for (const [how, act, past] of cases) {
    await caretInLastCell();
    await act();
    const given = (limit + past).toLocaleString('en');
    expect(await status(), how).toBe(`The content is too large to insert (${given} blocks; the limit is ${limit.toLocaleString('en')} blocks).`);
    expect(await blocks(), how).toBe(limit);
    expect(await steps(), how).toBe(stepsAtLimit);
  }
});
