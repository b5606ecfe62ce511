// The history panel and every undo and redo control in the running
// application: the list of steps, jumping by a click, the controls' disabled
// states, the unsaved mark, and keeping the current step in the list's view.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

interface Panel {
  items: string[];
  current: string[];
  future: string[];
}

async function panel(page: Page): Promise<Panel> {
  return page.locator('#history-list').evaluate((list) => {
    const items = Array.from(list.children);
    const marked = (name: string) => items.filter((li) => li.classList.contains(name)).map((li) => li.textContent ?? '');
    return { items: items.map((li) => li.textContent ?? ''), current: marked('current'), future: marked('future') };
  });
}

/** The disabled state of every undo control, then every redo control. */
async function controls(page: Page): Promise<{ undo: boolean[]; redo: boolean[] }> {
  return page.evaluate(() => {
    const disabled = (selector: string) =>
      Array.from(document.querySelectorAll<HTMLButtonElement>(selector), (b) => b.disabled);
    return {
      undo: disabled('#menubar-undo, #history-undo, .dropdown [data-action="undo"]'),
      redo: disabled('#menubar-redo, #history-redo, .dropdown [data-action="redo"]'),
    };
  });
}

const all = (value: boolean) => [value, value, value];

/** Three steps after the load: bold, centred, then italic. */
async function threeSteps(page: Page): Promise<void> {
  await openApp(page);
  await loadBody(page, '<p>words</p>');
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    editor.flow.focus();
    document.getSelection()!.selectAllChildren(editor.flow.querySelector('p')!);
  });
  for (const action of ['bold', 'align-center', 'italic']) await page.locator(`#toolstrip [data-action="${action}"]`).click();
}

test('a new document lists one step and nothing to undo or redo', async ({ page }) => {
  await openApp(page);
  expect(await panel(page)).toEqual({ items: ['New document'], current: ['New document'], future: [] });
  expect(await controls(page)).toEqual({ undo: all(true), redo: all(true) });
});

test.describe('moving through the history', () => {
  const LABELS = ['Open', 'Bold', 'Align', 'Italic'];
  const cases: {
    name: string;
    move: (page: Page) => Promise<void>;
    current: string;
    html: string;
    undo: boolean;
    redo: boolean;
    dirty: boolean;
  }[] = [
    {
      name: 'after the steps',
      move: async () => {},
      current: 'Italic',
      html: '<p style="text-align: center;"><b><i>words</i></b></p>',
      undo: false,
      redo: true,
      dirty: true,
    },
    {
      name: 'the panel undo button',
      move: (page) => page.locator('#history-undo').click(),
      current: 'Align',
      html: '<p style="text-align: center;"><b>words</b></p>',
      undo: false,
      redo: false,
      dirty: true,
    },
    {
      name: 'a click on the first step',
      move: (page) => page.locator('#history-list li', { hasText: 'Open' }).click(),
      current: 'Open',
      html: '<p>words</p>',
      undo: true,
      redo: false,
      dirty: false,
    },
    {
      name: 'a click on the second step',
      move: (page) => page.locator('#history-list li', { hasText: 'Bold' }).click(),
      current: 'Bold',
      html: '<p><b>words</b></p>',
      undo: false,
      redo: false,
      dirty: true,
    },
  ];
  for (const { name, move, current, html, undo, redo, dirty } of cases) {
    test(name, async ({ page }) => {
      await threeSteps(page);
      await move(page);
      const at = LABELS.indexOf(current);
      expect(await panel(page)).toEqual({ items: LABELS, current: [current], future: LABELS.slice(at + 1) });
      expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.innerHTML)).toBe(html);
      expect(await controls(page)).toEqual({ undo: all(undo), redo: all(redo) });
      expect(await page.title()).toBe(`${dirty ? '• ' : ''}Untitled — Brinmor Write`);
    });
  }

  test('the menu bar redo button and a click on the last step come back', async ({ page }) => {
    await threeSteps(page);
    await page.locator('#history-list li', { hasText: 'Open' }).click();
    await page.locator('#menubar-redo').click();
    expect((await panel(page)).current).toEqual(['Bold']);
    await page.locator('#history-list li', { hasText: 'Italic' }).click();
    expect(await panel(page)).toEqual({ items: LABELS, current: ['Italic'], future: [] });
    expect(await controls(page)).toEqual({ undo: all(false), redo: all(true) });
  });
});

test('a click on a step still jumps when the history changes between press and release', async ({ page }) => {
  await threeSteps(page);
  const item = page.locator('#history-list li', { hasText: 'Bold' });
  const box = (await item.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  // What a page-setup field committing on blur does: the history reports a change.
  await page.evaluate(() => window.__brinmorwrite!.editor.history.markDirty());
  await page.mouse.up();
  expect((await panel(page)).current).toEqual(['Bold']);
});

test('the current step is scrolled into the list as little as needed', async ({ page }) => {
  await openApp(page);
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    editor.flow.focus();
    for (let i = 1; i <= 40; i += 1) editor.edit(`Step ${i}`, () => editor.flow.append(Object.assign(document.createElement('p'), { textContent: `p${i}` })));
  });
  /** Where the current item lies in the list's view, and how far the list is scrolled. */
  const view = () =>
    page.locator('#history-list').evaluate((list) => {
      const current = list.querySelector('.current')!.getBoundingClientRect();
      const box = list.getBoundingClientRect();
      const top = box.top + list.clientTop;
      return {
        aboveBy: Math.round(top - current.top),
        belowBy: Math.round(current.bottom - (top + list.clientHeight)),
        scrollTop: list.scrollTop,
        overflows: list.scrollHeight > list.clientHeight,
      };
    });
  const jump = (i: number) => page.evaluate((i) => window.__brinmorwrite!.editor.history.jumpTo(i), i);

  const last = await view();
  expect(last.overflows).toBe(true);
  // The newest step sits on the bottom edge.
  expect(last.belowBy).toBe(0);
  // A step already in view moves nothing.
  await jump(38);
  expect((await view()).scrollTop).toBe(last.scrollTop);
  // The first step ends on the top edge.
  await jump(0);
  expect(await view()).toMatchObject({ aboveBy: 0, scrollTop: 0 });
  // Going back down, the current step ends on the bottom edge again.
  await jump(30);
  expect((await view()).belowBy).toBe(0);
});

test('a history change that leaves the current step keeps the list where the reader scrolled it', async ({ page }) => {
  await openApp(page);
  const scrolled = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    editor.flow.focus();
    for (let i = 1; i <= 40; i += 1) editor.edit(`Step ${i}`, () => editor.flow.append(Object.assign(document.createElement('p'), { textContent: `p${i}` })));
    const list = document.getElementById('history-list')!;
    const bottom = list.scrollTop;
    list.scrollTop = 0;
    // What a page-setup change does: the document is unsaved, the steps stay.
    editor.history.markDirty();
    return { bottom, after: list.scrollTop };
  });
  expect(scrolled.bottom).toBeGreaterThan(0);
  expect(scrolled.after).toBe(0);
});
