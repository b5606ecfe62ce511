// The application's formatting, picture and table actions: their shortcuts
// run the editor's own labelled steps (never the browser's commands), table
// actions without a fitting caret say so in the status bar, and plain-text
// documents swallow them.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp, text } from './app_page';

async function labels(page: Page): Promise<string[]> {
  return page.evaluate(() => window.__brinmorwrite!.editor.history.states.map((e) => e.label));
}

async function selectAllOf(page: Page, selector: string): Promise<void> {
  await page.evaluate((selector) => {
    const el = window.__brinmorwrite!.editor.flow.querySelector(selector)!;
    window.__brinmorwrite!.editor.flow.focus();
    document.getSelection()!.selectAllChildren(el);
  }, selector);
}

test.describe('formatting shortcuts run the editor step', () => {
  const cases: [key: string, label: string, check: string][] = [
    ['Control+]', 'Grow font', 'font-size: 12pt'],
    ['Control+[', 'Shrink font', 'font-size: 10.5pt'],
    ['Control+e', 'Align', 'text-align: center'],
    ['Control+r', 'Align', 'text-align: right'],
    ['Control+j', 'Align', 'text-align: justify'],
    ['Control+ ', 'Clear formatting', '<p>word</p>'],
  ];
  for (const [key, label, check] of cases) {
    test(`${key} records "${label}"`, async ({ page }) => {
      await openApp(page);
      await loadBody(page, '<p><b style="font-size: 11pt">word</b></p>');
      await selectAllOf(page, 'p');
      await page.keyboard.press(key);
      expect(await labels(page)).toEqual(['Open', label]);
      expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.innerHTML)).toContain(check);
    });
  }

  test('Ctrl+L on a centred paragraph leaves it without a style', async ({ page }) => {
    await openApp(page);
    await loadBody(page, '<p style="text-align: center">word</p>');
    await selectAllOf(page, 'p');
    await page.keyboard.press('Control+l');
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.innerHTML)).toBe('<p>word</p>');
  });

  test('in a plain-text document the keys are swallowed and change nothing', async ({ page }) => {
    await openApp(page);
    await page.evaluate(() => {
      const editor = window.__brinmorwrite!.editor;
      editor.setPlainText(true, '<p>word</p>');
      editor.focus();
    });
    for (const key of ['Control+]', 'Control+e', 'Control+ ']) await page.keyboard.press(key);
    expect(await page.locator('#plain-text').inputValue()).toBe('word');
    expect(await labels(page)).toEqual(['New document']);
  });
});

test.describe('table actions', () => {
  const refusals: [action: string, where: string, html: string, message: string][] = [
    ['row-above', 'outside a table', '<p>text</p>', 'Put the caret in a table first'],
    ['table-delete', 'outside a table', '<p>text</p>', 'Put the caret in a table first'],
    ['columns-equal', 'outside a table', '<p>text</p>', 'Column sizing is available in tables without merged cells'],
    [
      'columns-equal',
      'in a merged table',
      '<table><tbody><tr><td colspan="2">a</td></tr><tr><td>b</td><td>c</td></tr></tbody></table>',
      'Column sizing is available in tables without merged cells',
    ],
  ];
  for (const [action, where, html, message] of refusals) {
    test(`"${action}" ${where} refuses with "${message}"`, async ({ page }) => {
      await openApp(page);
      await loadBody(page, html);
      await page.evaluate((action) => window.__brinmorwrite!.actions[action]!(), action);
      expect(await text(page, 'status-msg')).toBe(message);
      expect(await labels(page)).toEqual(['Open']);
    });
  }

  test('with the caret in a cell the action runs and says nothing', async ({ page }) => {
    await openApp(page);
    await loadBody(page, '<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table><p>x</p>');
    await selectAllOf(page, 'td');
    await page.evaluate(() => window.__brinmorwrite!.actions['col-right']!());
    expect(await page.locator('#flow tr td').count()).toBe(3);
    expect(await text(page, 'status-msg')).toBe('');
    expect(await labels(page)).toEqual(['Open', 'Insert column']);
  });

  test('"insert-table" opens the table dialog on the column count', async ({ page }) => {
    await openApp(page);
    await page.evaluate(() => window.__brinmorwrite!.actions['insert-table']!());
    await expect(page.locator('#table-dialog')).toBeVisible();
    await expect(page.locator('#table-cols')).toBeFocused();
  });
});
