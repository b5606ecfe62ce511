// The menu bar by mouse, the action table's reach over the markup, and the
// status bar after pagination that finishes in idle slices.
import { test, expect } from './fixtures';
import { fixedBlocks, loadBody, openApp } from './app_page';

test.use({ locale: 'en-US' });

function openMenus(page: import('@playwright/test').Page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('.menu.open > .menu-btn'), (el) => el.textContent));
}

test('a menu opens on its button, switches on hover while open, and closes on its button or any other click', async ({ page }) => {
  await openApp(page);
  const file = page.locator('.menu-btn', { hasText: 'File' });
  const edit = page.locator('.menu-btn', { hasText: 'Edit' });
  const steps: [string, () => Promise<void>, string[]][] = [
    ['hover without an open menu', () => edit.hover(), []],
    ['click File', () => file.click(), ['File']],
    ['hover Edit', () => edit.hover(), ['Edit']],
    ['click the open Edit', () => edit.click(), []],
    ['click File again', () => file.click(), ['File']],
    ['click the page', () => page.locator('#flow').click(), []],
    ['click Edit', () => edit.click(), ['Edit']],
    ['choose Select all', () => page.locator('.menu.open [data-action="select-all"]').click(), []],
  ];
  for (const [step, act, open] of steps) {
    await act();
    expect(await openMenus(page), step).toEqual(open);
  }
  await expect(page.locator('.menu.open .dropdown')).toHaveCount(0);
});

test('the table items work only while the caret is in a table when the menu opens', async ({ page }) => {
  await openApp(page);
  const disabled = () =>
    page.evaluate(() => Array.from(document.querySelectorAll<HTMLButtonElement>('.dropdown [data-action^="row-"]'), (el) => el.disabled));
  const openTable = async () => {
    await page.locator('#flow').click();
    await page.locator('.menu-btn', { hasText: 'Table' }).click();
  };
  await openTable();
  expect(await disabled()).toEqual([true, true, true]);
  await page.locator('.menu-btn', { hasText: 'Table' }).click();
  expect(await openMenus(page)).toEqual([]);
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    editor.load('<table><tbody><tr><td><p>cell</p></td></tr></tbody></table><p>after</p>', 'Open');
    editor.selection.caretTo(editor.flow.querySelector('td p'));
  });
  await page.locator('.menu-btn', { hasText: 'Table' }).click();
  expect(await disabled()).toEqual([false, false, false]);
});

test('every action of the markup has an entry in the action table', async ({ page }) => {
  await openApp(page);
  const { inMarkup, entries } = await page.evaluate(() => ({
    inMarkup: [...new Set(Array.from(document.querySelectorAll<HTMLElement>('[data-action]'), (el) => el.dataset.action!))],
    entries: Object.keys(window.__brinmorwrite!.actions),
  }));
  expect(inMarkup.filter((name) => !entries.includes(name))).toEqual([]);
  for (const name of ['new', 'open', 'save', 'save-as', 'exit', 'bold', 'italic', 'underline', 'strike', 'superscript', 'subscript']) {
    expect(inMarkup, name).toContain(name);
  }
});

const formats: [string, string, string][] = [
  ['bold', 'Bold', 'b'],
  ['italic', 'Italic', 'i'],
  ['underline', 'Underline', 'u'],
  ['strike', 'Strikethrough', 'strike'],
  ['superscript', 'Superscript', 'sup'],
  ['subscript', 'Subscript', 'sub'],
];

for (const [action, label, tag] of formats) {
  test(`Format ▸ ${label} marks the selected word with <${tag}> as the step "${label}", and again removes it`, async ({ page }) => {
    await openApp(page);
    await page.evaluate(() => {
      const editor = window.__brinmorwrite!.editor;
      editor.load('<p>one two</p>', 'Open');
      const text = editor.flow.querySelector('p')!.firstChild!;
      const range = document.createRange();
      range.setStart(text, 4);
      range.setEnd(text, 7);
      editor.selection.select(range);
    });
    const choose = async () => {
      await page.locator('.menu-btn', { hasText: 'Format' }).click();
      await page.locator(`.menu.open [data-action="${action}"]`).click();
    };
    await choose();
    const state = () =>
      page.evaluate(() => {
        const editor = window.__brinmorwrite!.editor;
        return { html: editor.flow.innerHTML, steps: editor.history.states.map((entry) => entry.label) };
      });
    expect(await state()).toEqual({ html: `<p>one <${tag}>two</${tag}></p>`, steps: ['Open', label] });
    await choose();
    expect(await state()).toEqual({ html: '<p>one two</p>', steps: ['Open', label, label] });
  });
}

test('the status bar never shows the short page count of a long load still being placed', async ({ page }) => {
  await openApp(page);
  const shown = await page.evaluate(async (html) => {
    const editor = window.__brinmorwrite!.editor;
    const status = document.getElementById('status-page')!;
    editor.load(html, 'Open');
    const texts: string[] = [];
    // Every frame until placing has finished, and two more for the status bar to follow it.
    for (let after = 0; after < 3; after += editor.paginator.pending ? 0 : 1) {
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
      texts.push(status.textContent ?? '');
    }
    return { texts: [...new Set(texts)], pages: editor.paginator.pages };
  }, fixedBlocks(3000, 200));
  expect(shown.pages).toBe(750);
  expect(shown.texts.filter((text) => text !== '')).toEqual(['Page 1 of 750']);
});

test('the page count and the zoom box follow pagination that finishes in idle slices', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(300));
  await expect(page.locator('#status-page')).toHaveText('Page 1 of 150');
  const first = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    // A first block that fills its page pushes every later one on by a page, placed in later slices.
    (editor.flow.firstElementChild as HTMLElement).style.height = '900px';
    editor.relayout();
    return { pending: editor.paginator.pending, status: document.getElementById('status-page')!.textContent };
  });
  expect(first.pending).toBe(true);
  await expect.poll(() => page.evaluate(() => window.__brinmorwrite!.editor.paginator.pending)).toBe(false);
  // The status bar and the zoom box follow the finished pass in the next frame.
  const settled = await page.evaluate(async () => {
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const editor = window.__brinmorwrite!.editor;
    return {
      pages: editor.paginator.pages,
      status: document.getElementById('status-page')!.textContent,
      boxHeight: parseFloat(document.getElementById('zoom-box')!.style.height),
      stackHeight: document.getElementById('page-stack')!.offsetHeight * editor.zoom,
    };
  });
  expect(settled.pages).toBe(151);
  expect(settled.status).toBe('Page 1 of 151');
  expect(settled.boxHeight).toBeCloseTo(settled.stackHeight, 3);
});
