// The menu bar by keyboard, the shortcut texts on macOS, and the Alt letters
// of the dialogs.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { openApp } from './app_page';

function openMenus(page: Page): Promise<string[]> {
  return page.evaluate(() => Array.from(document.querySelectorAll('.menu.open > .menu-btn'), (el) => el.textContent ?? ''));
}

/** The focused element by its action, its id, or a menu button's text. */
function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return '(nothing)';
    if (el.closest('#flow')) return '(document)';
    if (el.classList.contains('menu-btn')) return `${el.textContent} button`;
    if (el.dataset.cursorScale) return `pointer ${el.dataset.cursorScale}`;
    return el.dataset.action ?? el.dataset.pageView ?? el.id;
  });
}

/** Replaces the named actions with ones that only record that they ran. */
async function recordActions(page: Page, names: string[]): Promise<void> {
  await page.evaluate((names) => {
    window.__ran = [];
    const actions = window.__brinmorwrite!.actions;
    for (const name of names) actions[name] = () => window.__ran.push(name);
  }, names);
}

async function toPlainText(page: Page): Promise<void> {
  await page.locator('#document-type').selectOption('text');
  await expect(page.locator('body')).toHaveClass(/text-mode/);
}

test('Escape from a menu opened by keyboard leaves its button with a visible focus ring', async ({ page }) => {
  await openApp(page);
  // A button pressed with the mouse holds the focus, without a ring.
  await page.evaluate(() => document.body.append(Object.assign(document.createElement('button'), { id: 'pressed' })));
  await page.locator('#pressed').click();
  // Keys the browser does not count as the person's, as WebKit does not count the
  // focus that our script moves: only a focus asked to show its ring shows it.
  const rings = await page.evaluate(() => {
    const key = (init: KeyboardEventInit) =>
      document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
    const seen: string[] = [];
    for (const letter of ['e', 'h']) {
      key({ key: letter, altKey: true });
      key({ key: 'Escape' });
      const el = document.activeElement as HTMLElement;
      seen.push(`${el.textContent}: ${el.matches(':focus-visible')}`);
    }
    return seen;
  });
  expect(rings).toEqual(['Edit: true', 'Help: true']);
});

test('keys walk the menus and their items', async ({ page }) => {
  await openApp(page);
  const steps: [key: string, open: string[], focus: string][] = [
    ['Alt+f', ['File'], 'new'],
    ['ArrowDown', ['File'], 'open'],
    ['ArrowDown', ['File'], 'recent-trigger'],
    ['ArrowUp', ['File'], 'open'],
    ['End', ['File'], 'print'],
    // Cyclic at both ends; the hidden Exit is no stop.
    ['ArrowDown', ['File'], 'new'],
    ['ArrowUp', ['File'], 'print'],
    ['Home', ['File'], 'new'],
    ['ArrowLeft', ['Help'], 'ai-help'],
    ['ArrowRight', ['File'], 'new'],
    // Nothing to undo or redo in a new document: those items are no stops.
    ['ArrowRight', ['Edit'], 'cut'],
    ['Escape', [], 'Edit button'],
    ['Alt+v', ['View'], 'vertical'],
    ['Tab', [], '(document)'],
    ['Alt+h', ['Help'], 'ai-help'],
    ['ArrowRight', ['File'], 'new'],
  ];
  for (const [key, open, focus] of steps) {
    await page.keyboard.press(key);
    expect({ open: await openMenus(page), focus: await focused(page) }, `after ${key}`).toEqual({ open, focus });
  }
});

test("an item's letter runs it, and Alt with a menu's letter opens that menu instead", async ({ page }) => {
  await openApp(page);
  await recordActions(page, ['save', 'open', 'save-as']);
  const cases: [keys: string[], ran: string[], open: string[]][] = [
    [['Alt+f', 's'], ['save'], []],
    [['Alt+f', 'Shift+A'], ['save-as'], []],
    [['Alt+f', 'o'], ['open'], []],
    [['Alt+f', 'Alt+o'], [], ['Format']],
    [['Alt+f', 'Alt+s'], ['save'], []],
    // Without an open menu a letter is typing, not a command.
    [['s'], [], []],
  ];
  for (const [keys, ran, open] of cases) {
    await page.keyboard.press('Escape');
    await page.evaluate(() => (window.__ran = []));
    for (const key of keys) await page.keyboard.press(key);
    expect({ ran: await page.evaluate(() => window.__ran), open: await openMenus(page) }, keys.join(' ')).toEqual({ ran, open });
  }
});

test('in plain text the hidden menus cannot be opened and the arrows pass them by', async ({ page }) => {
  await openApp(page);
  await toPlainText(page);
  for (const key of ['Alt+i', 'Alt+o', 'Alt+t', 'Alt+l']) {
    await page.keyboard.press(key);
    expect(await openMenus(page), key).toEqual([]);
  }
  const steps: [key: string, open: string[]][] = [
    ['Alt+e', ['Edit']],
    ['ArrowRight', ['View']],
    ['ArrowRight', ['Help']],
    ['ArrowLeft', ['View']],
    ['ArrowLeft', ['Edit']],
  ];
  for (const [key, open] of steps) {
    await page.keyboard.press(key);
    expect(await openMenus(page), key).toEqual(open);
  }
  // The View menu's first item on show is the pointer size: the arrangement group is hidden.
  expect(await focused(page)).toBe('undo');
  await page.keyboard.press('ArrowRight');
  expect(await focused(page)).toBe('pointer 1');
});

test('ArrowUp and ArrowDown in a menu opened with the mouse start at the last or the first item on show', async ({ page }) => {
  await openApp(page);
  const cases: [menu: string, plain: boolean, key: string, focus: string][] = [
    ['File', false, 'ArrowUp', 'print'],
    ['File', false, 'ArrowDown', 'new'],
    // The table items are disabled with the caret outside a table.
    ['Table', false, 'ArrowUp', 'insert-table'],
    ['View', false, 'ArrowDown', 'vertical'],
    ['View', true, 'ArrowDown', 'pointer 1'],
    ['View', true, 'ArrowUp', 'pointer 3'],
  ];
  for (const [menu, plain, key, focus] of cases) {
    if (plain) await toPlainText(page);
    await page.keyboard.press('Escape');
    await page.locator('.menu-btn', { hasText: menu }).click();
    await page.keyboard.press(key);
    expect(await focused(page), `${menu} ${key}${plain ? ' in plain text' : ''}`).toBe(focus);
  }
});

test('with a dialog open the menu keys do nothing', async ({ page }) => {
  await openApp(page);
  await page.evaluate(() => (document.getElementById('about-dialog') as HTMLDialogElement).showModal());
  await page.keyboard.press('Alt+f');
  expect(await openMenus(page)).toEqual([]);
  await expect(page.locator('#about-dialog')).toBeVisible();
});

test('shortcut texts are written the Mac way on macOS and stay elsewhere', async ({ page }) => {
  const probes = () =>
    page.evaluate(() => {
      const kbd = (action: string) => document.querySelector(`[data-action="${action}"] kbd`)!.textContent;
      return {
        superscript: kbd('superscript'),
        clear: kbd('clear-format'),
        open: kbd('open'),
        saveAs: kbd('save-as'),
        zoomIn: kbd('zoom-in'),
        undoTip: document.getElementById('menubar-undo')!.dataset.tip,
      };
    });
  await openApp(page);
  expect(await probes()).toEqual({
    superscript: 'Ctrl+Shift+=',
    clear: 'Ctrl+Space',
    open: 'Ctrl+O',
    saveAs: 'Ctrl+Shift+S',
    zoomIn: 'Ctrl+wheel',
    undoTip: 'Undo (Ctrl+Z)',
  });

  await page.addInitScript(() => Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' }));
  await openApp(page);
  expect(await probes()).toEqual({
    superscript: '⇧⌘=',
    clear: '⌘Space',
    open: '⌘O',
    saveAs: '⇧⌘S',
    zoomIn: '⌘wheel',
    undoTip: 'Undo (⌘Z)',
  });
});

test('menu buttons announce their popup and their Alt letter', async ({ page }) => {
  await openApp(page);
  const shown = await page.evaluate(() =>
    Array.from(document.querySelectorAll('.menu-btn'), (el) => [el.textContent, el.getAttribute('aria-haspopup'), el.getAttribute('aria-keyshortcuts')]),
  );
  expect(shown).toEqual([
    ['File', 'menu', 'Alt+F'],
    ['Edit', 'menu', 'Alt+E'],
    ['Insert', 'menu', 'Alt+I'],
    ['Format', 'menu', 'Alt+O'],
    ['Table', 'menu', 'Alt+T'],
    ['Layout', 'menu', 'Alt+L'],
    ['View', 'menu', 'Alt+V'],
    ['Help', 'menu', 'Alt+H'],
  ]);
});

test('dialog letters are underlined once, label words get their caption box, and controls announce Alt', async ({ page }) => {
  await openApp(page);
  const marked = await page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>('dialog [data-mnemonic]'), (el) => {
      const underlined = Array.from(el.querySelectorAll('u'), (u) => u.textContent);
      const control = el instanceof HTMLLabelElement ? el.control! : el;
      return {
        letter: el.dataset.mnemonic!,
        text: el.textContent!.trim(),
        underlined,
        caption: el.querySelector(':scope > .dialog-caption')?.innerHTML ?? null,
        shortcut: control.getAttribute('aria-keyshortcuts'),
      };
    }),
  );
  for (const entry of marked) {
    expect(entry.underlined, entry.text).toHaveLength(1);
    expect(entry.underlined[0]!.toLowerCase(), entry.text).toBe(entry.letter);
    expect(entry.shortcut, entry.text).toBe(`Alt+${entry.letter.toUpperCase()}`);
  }
  const byText = (text: string) => marked.find((entry) => entry.text === text);
  // The first occurrence in either case, kept in its case.
  expect(byText('Save converted file')?.underlined).toEqual(['S']);
  expect(byText('Columns')?.caption).toBe('C<u>o</u>lumns ');
  expect(byText('Rows')?.caption).toBe('<u>R</u>ows ');
  expect(byText('Discard changes')?.caption).toBeNull();
  // Every labelled field and button the markup gives a letter is here.
  expect(marked.length).toBeGreaterThanOrEqual(16);
});

test('Alt letters in the table dialog: Alt+O readies the columns for typing, Alt+R the rows, Alt+I inserts', async ({ page }) => {
  await openApp(page);
  await page.evaluate(() => {
    window.__ran = [];
    document.getElementById('table-ok')!.addEventListener('click', () => window.__ran.push('insert'));
  });
  await page.locator('.menu-btn', { hasText: 'Table' }).click();
  await page.locator('.menu.open [data-action="insert-table"]').click();
  await expect(page.locator('#table-dialog')).toBeVisible();

  await page.keyboard.press('Alt+r');
  await page.keyboard.type('12');
  await page.keyboard.press('Alt+o');
  await page.keyboard.type('5');
  expect(await page.evaluate(() => [
    (document.getElementById('table-cols') as HTMLInputElement).value,
    (document.getElementById('table-rows') as HTMLInputElement).value,
  ])).toEqual(['5', '12']);
  await page.keyboard.press('Alt+i');
  expect(await page.evaluate(() => window.__ran)).toEqual(['insert']);
  await expect(page.locator('#table-dialog')).not.toBeVisible();
  expect(await page.locator('#flow table tr').count()).toBe(12);
  // A letter no control has passes; the menu bar stays shut while the dialog is up.
  await page.evaluate(() => window.__brinmorwrite!.actions['insert-table']!());
  await page.keyboard.press('Alt+f');
  expect(await openMenus(page)).toEqual([]);
  await page.keyboard.press('Alt+c');
  await expect(page.locator('#table-dialog')).not.toBeVisible();
});

test('the letters act in the dialog opened last, and skip disabled and hidden controls', async ({ page }) => {
  await openApp(page);
  const openDialogs = () => page.evaluate(() => Array.from(document.querySelectorAll('dialog[open]'), (d) => d.id));
  await page.evaluate(() => {
    (document.getElementById('table-dialog') as HTMLDialogElement).showModal();
    (document.getElementById('about-dialog') as HTMLDialogElement).showModal();
  });
  await page.keyboard.press('Alt+c');
  expect(await openDialogs()).toEqual(['table-dialog']);
  await page.keyboard.press('Alt+c');
  expect(await openDialogs()).toEqual([]);

  // In the browser edition the agent dialog's desktop section, with its disabled copy buttons, is hidden.
  await page.locator('.menu-btn', { hasText: 'Help' }).click();
  await page.locator('.menu.open [data-action="ai-help"]').click();
  await expect(page.locator('#ai-dialog')).toBeVisible();
  expect(await page.locator('#ai-dialog u').allTextContents()).toEqual(['A', 'U', 'M', 'p', 'C']);
  await page.keyboard.press('Alt+u');
  expect(await page.evaluate(() => (document.activeElement as HTMLElement).textContent)).toBe('Close');
  await page.keyboard.press('Alt+p');
  expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.copy)).toBe('ai-cli');
  await page.keyboard.press('Alt+c');
  await expect(page.locator('#ai-dialog')).not.toBeVisible();
});
