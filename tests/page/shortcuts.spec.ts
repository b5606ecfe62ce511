// Keyboard shortcuts of the running application, pressed as real keys in
// Chromium against the real core.
//
// Actions that the table does not have yet, and those whose real effect would
// leave the page (save, print), are replaced by recorders through the debug
// global's action table, the same object the shortcut listener reads.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { openApp } from './app_page';

const RECORDED = [
  'save', 'save-as', 'open', 'print',
  'bold', 'italic', 'underline', 'grow-font', 'shrink-font', 'clear-format',
  'align-left', 'align-center', 'align-right', 'align-justify', 'subscript', 'superscript',
  'cut', 'copy', 'paste', 'paste-plain', 'select-all',
];

/** Opens the app with recorders in place of `RECORDED` and a log of every keydown as it leaves the page. */
async function openRecorded(page: Page): Promise<void> {
  await openApp(page);
  await page.evaluate((names) => {
    window.__ran = [];
    window.__keys = [];
    const actions = window.__brinmorwrite!.actions;
    for (const name of names) actions[name] = () => window.__ran.push(name);
    // Added after start-up, so it runs after the shortcut listener and sees its verdict.
    window.addEventListener('keydown', (event) => {
      if (!['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) {
        window.__keys.push({ key: event.key, prevented: event.defaultPrevented });
      }
    });
  }, RECORDED);
}

/** Presses `chord` and answers which actions ran and whether the key's default was cancelled. */
async function press(page: Page, chord: string): Promise<{ ran: string[]; prevented: boolean }> {
  await page.evaluate(() => {
    window.__ran = [];
    window.__keys = [];
  });
  await page.keyboard.press(chord);
  return page.evaluate(() => ({ ran: window.__ran, prevented: window.__keys.at(-1)?.prevented ?? false }));
}

async function historyIndex(page: Page): Promise<number> {
  return page.evaluate(() => window.__brinmorwrite!.editor.history.index);
}

async function typeInFlow(page: Page, text: string): Promise<void> {
  await page.locator('#flow').click();
  await page.keyboard.type(text);
  await expect.poll(() => historyIndex(page)).toBe(1);
}

const EDITOR_KEYS: [chord: string, action: string][] = [
  ['Control+b', 'bold'],
  ['Control+i', 'italic'],
  ['Control+u', 'underline'],
  ['Control+BracketRight', 'grow-font'],
  ['Control+BracketLeft', 'shrink-font'],
  ['Control+Space', 'clear-format'],
  ['Control+l', 'align-left'],
  ['Control+e', 'align-center'],
  ['Control+r', 'align-right'],
  ['Control+j', 'align-justify'],
  ['Control+Equal', 'subscript'],
  // Shift turns "=" into "+": the key is known by its place, not its character.
  ['Control+Shift+Equal', 'superscript'],
  ['Meta+b', 'bold'],
];

const ANYWHERE_KEYS: [chord: string, action: string][] = [
  ['Control+s', 'save'],
  ['Control+Shift+S', 'save-as'],
  ['Control+o', 'open'],
  ['Control+p', 'print'],
  ['Meta+s', 'save'],
];

test('undo and redo keys work wherever the focus is', async ({ page }) => {
  await openRecorded(page);
  await typeInFlow(page, 'hello');
  const places = ['#flow', '#zoom-slider', '#page-margins'];
  const chords: [chord: string, index: number][] = [
    ['Control+z', 0],
    ['Control+y', 1],
    ['Control+z', 0],
    ['Control+Shift+Z', 1],
    ['Meta+z', 0],
    ['Meta+y', 1],
  ];
  for (const place of places) {
    await page.locator(place).focus();
    for (const [chord, index] of chords) {
      // Cancelled, so the browser's own undo never runs as well.
      expect((await press(page, chord)).prevented, `${chord} in ${place}`).toBe(true);
      expect(await historyIndex(page), `${chord} in ${place}`).toBe(index);
    }
  }
  await expect(page.locator('#flow')).toHaveText('hello');
  expect(await page.title()).toBe('• Untitled — Brinmor Write');
});

test('editor keys run with the focus in the document; elsewhere the key keeps its meaning', async ({ page }) => {
  await openRecorded(page);
  await page.locator('#flow').click();
  for (const [chord, action] of [...EDITOR_KEYS, ...ANYWHERE_KEYS]) {
    expect(await press(page, chord), `${chord} in the flow`).toEqual({ ran: [action], prevented: true });
  }
  // The focus on an element inside the flow counts as the flow.
  await page.evaluate(() => {
    const flow = window.__brinmorwrite!.editor.flow;
    flow.innerHTML = '<p><span tabindex="-1" id="inner">inner</span></p>';
    document.getElementById('inner')!.focus();
  });
  expect(await press(page, 'Control+b')).toEqual({ ran: ['bold'], prevented: true });

  for (const place of ['#zoom-slider', '#page-margins']) {
    await page.locator(place).focus();
    for (const [chord] of EDITOR_KEYS) {
      expect(await press(page, chord), `${chord} in ${place}`).toEqual({ ran: [], prevented: false });
    }
    for (const [chord, action] of ANYWHERE_KEYS) {
      expect(await press(page, chord), `${chord} in ${place}`).toEqual({ ran: [action], prevented: true });
    }
  }
});

test('with Shift only S, Z and "=" mean anything; other chords are left alone', async ({ page }) => {
  await openRecorded(page);
  await typeInFlow(page, 'hello');
  const untouched = [
    'Control+Shift+Y', 'Control+Shift+B', 'Control+Shift+O', 'Control+Shift+P',
    // Outside macOS the clipboard keys are the browser's own.
    'Control+c', 'Control+x', 'Control+a',
    'Control+k', 'Control+1',
  ];
  for (const chord of untouched) {
    expect(await press(page, chord), chord).toEqual({ ran: [], prevented: false });
  }
  expect(await historyIndex(page)).toBe(1);
  await expect(page.locator('#flow')).toHaveText('hello');
  // Last, since the browser then pastes whatever an earlier test left on the clipboard.
  expect(await press(page, 'Control+Shift+V')).toEqual({ ran: [], prevented: false });
});

test('keys are ignored with Alt, while composing, once handled, or while a dialog is open', async ({ page }) => {
  await openRecorded(page);
  await typeInFlow(page, 'hello');

  for (const chord of ['Control+Alt+z', 'Control+Alt+b', 'Control+Alt+s', 'Meta+Alt+y']) {
    expect(await press(page, chord), chord).toEqual({ ran: [], prevented: false });
  }
  expect(await historyIndex(page)).toBe(1);

  // An input method's keys cannot be typed here; the same event is sent with and without the flag.
  const composed = (isComposing: boolean) =>
    page.evaluate((isComposing) => {
      const event = new KeyboardEvent('keydown', {
        key: 'b', code: 'KeyB', ctrlKey: true, isComposing, bubbles: true, cancelable: true,
      });
      window.__ran = [];
      window.__brinmorwrite!.editor.flow.dispatchEvent(event);
      return { ran: window.__ran, prevented: event.defaultPrevented };
    }, isComposing);
  expect(await composed(true)).toEqual({ ran: [], prevented: false });
  expect(await composed(false)).toEqual({ ran: ['bold'], prevented: true });

  // A key that an earlier listener already handled.
  await page.evaluate(() => {
    const flow = window.__brinmorwrite!.editor.flow;
    const handle = (event: KeyboardEvent): void => {
      if (event.key !== 'z') return;
      event.preventDefault();
      flow.removeEventListener('keydown', handle);
    };
    flow.addEventListener('keydown', handle);
  });
  await page.keyboard.press('Control+z');
  expect(await historyIndex(page)).toBe(1);

  await page.evaluate(() => window.__brinmorwrite!.actions.about!());
  await expect(page.locator('#about-dialog')).toBeVisible();
  // (The browser's own undo may still reach the editor here; the shortcut itself stays out.)
  for (const chord of ['Control+z', 'Control+s', 'Control+b']) {
    expect(await press(page, chord), chord).toEqual({ ran: [], prevented: false });
  }
  await page.keyboard.press('Escape');
  await expect(page.locator('#about-dialog')).toBeHidden();
  await page.locator('#flow').focus();
  expect(await press(page, 'Control+s')).toEqual({ ran: ['save'], prevented: true });
});

test('a plain-text document swallows rich-only keys and still undoes', async ({ page }) => {
  await openRecorded(page);
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    editor.plainInput!.hidden = false;
    editor.setPlainText(true, '');
    // A plain-text document from the start, so that undo stays in plain text.
    editor.load('', 'New document');
  });
  await page.keyboard.type('plain words');
  await expect.poll(() => historyIndex(page)).toBe(1);

  for (const [chord] of EDITOR_KEYS) {
    expect(await press(page, chord), chord).toEqual({ ran: [], prevented: true });
  }
  expect(await press(page, 'Control+s')).toEqual({ ran: ['save'], prevented: true });
  await page.keyboard.press('Control+z');
  expect(await historyIndex(page)).toBe(0);
  await expect(page.locator('#plain-text')).toHaveValue('');

  // Away from the textarea the rich-only keys are not shortcuts at all. (The zoom
  // controls are hidden in plain text; the File menu's button stays.)
  await page.locator('.menu-btn').first().focus();
  await expect(page.locator('.menu-btn').first()).toBeFocused();
  expect(await press(page, 'Control+b')).toEqual({ ran: [], prevented: false });
});

test.describe('on macOS', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(() => Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' }));
  });

  test('Ctrl clipboard keys in the flow run the clipboard actions; Cmd ones stay with the browser', async ({ page }) => {
    await openRecorded(page);
    await page.locator('#flow').click();
    const cases: [chord: string, ran: string[], prevented: boolean][] = [
      ['Control+x', ['cut'], true],
      ['Control+c', ['copy'], true],
      ['Control+v', ['paste'], true],
      ['Control+a', ['select-all'], true],
      ['Control+Shift+V', ['paste-plain'], true],
      ['Meta+Shift+V', ['paste-plain'], true],
      ['Meta+x', [], false],
      ['Meta+c', [], false],
      ['Meta+a', [], false],
      ['Control+Shift+C', [], false],
      ['Control+Meta+c', [], false],
      // The rest of the table is the same as everywhere.
      ['Meta+z', [], true],
      ['Control+b', ['bold'], true],
    ];
    for (const [chord, ran, prevented] of cases) {
      expect(await press(page, chord), chord).toEqual({ ran, prevented });
    }
    // The editor marked the cancelled Shift+V as a plain paste; no paste event will clear it.
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.input.plainPaste)).toBe(false);

    await page.locator('#zoom-slider').focus();
    expect(await press(page, 'Control+c')).toEqual({ ran: [], prevented: false });
  });
});

test('Escape closes the menus whatever else is held, before any other check', async ({ page }) => {
  await openApp(page);
  const shortcuts = await pageModule<typeof import('../../web/shell/menus/shortcuts')>(page, 'web/shell/menus/shortcuts.ts');
  await shortcuts.evaluate((m) => {
    const app = window.__brinmorwrite!;
    const box = document.createElement('div');
    box.innerHTML = '<input id="probe">';
    document.body.append(box);
    window.__ran = [];
    m.installShortcuts(box, {
      actions: {},
      bodyEditor: app.editor,
      currentEditor: () => app.editor,
      closeMenus: () => window.__ran.push('close'),
    });
    // Already handled before it arrives: still closes.
    document.getElementById('probe')!.addEventListener('keydown', (event) => {
      if (event.shiftKey) event.preventDefault();
    });
  });
  await page.locator('#probe').focus();
  for (const chord of ['Escape', 'Shift+Escape', 'Control+Escape', 'Alt+Escape', 'a']) await page.keyboard.press(chord);
  expect(await page.evaluate(() => window.__ran)).toEqual(['close', 'close', 'close', 'close']);
});
