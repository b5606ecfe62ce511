// The application as it starts and runs: start-up state, status bar, title,
// the debug global and the action table, against the real core.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { fixedBlocks, loadBody, openApp, text } from './app_page';

test.use({ locale: 'en-US' });

test('start-up leaves a clean empty document, titled and counted', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // The arrangement stored by an earlier run is applied at start-up, after the zoom.
  await page.addInitScript(() => localStorage.setItem('brinmorwrite:page-view', 'horizontal'));
  await openApp(page);
  await expect(page.locator('#status-words')).toHaveText('0 words');
  const state = await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    return {
      members: Object.keys(app).sort(),
      // What the fresh record shows: its page setup and no Word notice; Save asking for a file is in flows.spec.
      setup: ['page-size', 'page-orientation', 'page-margins'].map((id) => (document.getElementById(id) as HTMLSelectElement).value),
      wordNotice: document.getElementById('word-notice')!.hidden,
      steps: app.editor.history.states.map((entry) => entry.label),
      dirty: app.editor.history.dirty,
      body: app.editor.flow.innerHTML,
      focused: document.activeElement?.id,
      view: [app.editor.paginator.view, (document.getElementById('page-view') as HTMLSelectElement).value],
      title: document.title,
      docTitle: document.getElementById('doc-title')!.innerHTML,
      badge: document.getElementById('version-badge')!.textContent,
      position: document.getElementById('status-page')!.textContent,
      docStyle: document.getElementById('doc-style')!.textContent!.split('\n').filter((rule) => /^(#flow|\.page-region-content) \{/.test(rule)).length,
    };
  });
  expect(state).toEqual({
    members: ['actions', 'call', 'doc', 'editor', 'pageRegions', 'serialize', 'setZoom'],
    setup: ['a4', 'portrait', 'normal'],
    wordNotice: true,
    steps: ['New document'],
    dirty: false,
    body: '<p><br></p>',
    focused: 'flow',
    view: ['horizontal', 'horizontal'],
    title: 'Untitled — Brinmor Write',
    docTitle: 'Untitled',
    badge: 'v1.1.7 (18)',
    position: 'Page 1 of 1',
    docStyle: 2,
  });
  expect(errors).toEqual([]);
});

test('typing marks the title unsaved and the word count follows', async ({ page }) => {
  await openApp(page);
  await page.locator('#flow').click();
  await page.keyboard.type('hello');
  await expect(page.locator('#status-words')).toHaveText('1 word');
  await expect(page.locator('#doc-title')).toHaveText('Untitled •');
  expect(await page.title()).toBe('• Untitled — Brinmor Write');
  await page.keyboard.type(' world');
  await expect(page.locator('#status-words')).toHaveText('2 words');

  // A named document shows its name; undoing back to the saved state clears the mark.
  await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    app.doc.name = 'Report';
    while (app.editor.history.canUndo()) app.actions.undo!();
  });
  await expect(page.locator('#doc-title')).toHaveText('Report');
  expect(await page.title()).toBe('Report — Brinmor Write');

  await loadBody(page, `<p>${'word '.repeat(1234)}</p>`);
  await expect(page.locator('#status-words')).toHaveText('1,234 words');
});

test('the word count waits for 250 ms of quiet', async ({ page }) => {
  await page.clock.install({ time: new Date('2026-03-01T09:00:00Z') });
  await openApp(page);
  await page.clock.pauseAt(new Date('2026-03-01T09:01:00Z'));
  await page.clock.runFor(300);
  await expect(page.locator('#status-words')).toHaveText('0 words');
  await page.evaluate(() => window.__brinmorwrite!.editor.load('<p>one two three</p>', 'Open'));
  await page.clock.runFor(200);
  await page.evaluate(() => window.__brinmorwrite!.editor.load('<p>one two</p>', 'Open'));
  await page.clock.runFor(200);
  // The second request restarted the wait.
  expect(await text(page, 'status-words')).toBe('0 words');
  await page.clock.runFor(50);
  expect(await text(page, 'status-words')).toBe('2 words');
});

test('the status bar shows the page holding the caret', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(12));
  const caretIn = async (index: number) => {
    await page.evaluate((index) => {
      const editor = window.__brinmorwrite!.editor;
      editor.selection.caretTo(editor.flow.children[index] as HTMLElement);
    }, index);
  };
  // Two 400 px blocks to a page: six pages.
  await caretIn(11);
  await expect(page.locator('#status-page')).toHaveText('Page 6 of 6');
  await caretIn(2);
  await expect(page.locator('#status-page')).toHaveText('Page 2 of 6');
});

test('layout and selection events within one frame redraw the view and the status bar once, as they stand at its end', async ({ page }) => {
  await openApp(page);
  await loadBody(page, fixedBlocks(12));
  const result = await page.evaluate(async () => {
    const app = window.__brinmorwrite!;
    const editor = app.editor;
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    await nextFrame();
    let redraws = 0;
    const render = app.pageRegions.render.bind(app.pageRegions);
    app.pageRegions.render = () => {
      redraws += 1;
      render();
    };
    for (const index of [0, 5, 11]) {
      editor.selection.caretTo(editor.flow.children[index] as HTMLElement);
      editor.relayout();
      editor.emit('selection');
    }
    const atOnce = redraws;
    await nextFrame();
    return { atOnce, inTheFrame: redraws, status: document.getElementById('status-page')!.textContent };
  });
  expect(result).toEqual({ atOnce: 0, inTheFrame: 1, status: 'Page 6 of 6' });
});

test('keystrokes read the caret formatting once a frame, and write the title and status bar only when they change', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>plain text</p><p><b>bold</b></p>');
  const result = await page.evaluate(async () => {
    const editor = window.__brinmorwrite!.editor;
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const selectionChanged = () => new Promise((resolve) => document.addEventListener('selectionchange', resolve, { once: true }));
    const type = async () => {
      const changed = selectionChanged();
      document.execCommand('insertText', false, 'x');
      const atOnce = reads;
      await changed;
      const afterSelection = reads;
      await nextFrame();
      return [atOnce, afterSelection, reads];
    };
    let reads = 0;
    const state = editor.formatting.state.bind(editor.formatting);
    editor.formatting.state = () => {
      reads += 1;
      return state();
    };
    const caret = (text: Node, offset: number) => {
      const range = document.createRange();
      range.setStart(text, offset);
      editor.selection.select(range);
    };
    editor.flow.focus();
    caret(editor.flow.querySelector('p')!.firstChild!, 5);
    await nextFrame();
    // The first letter marks the title unsaved.
    await type();
    const written: string[] = [];
    const observer = new MutationObserver((records) => written.push(...records.map((r) => r.target.nodeName)));
    for (const target of [document.getElementById('doc-title')!, document.getElementById('status-page')!, document.querySelector('title')!]) {
      observer.observe(target, { childList: true, subtree: true, characterData: true });
    }
    const reading: number[][] = [];
    for (let i = 0; i < 3; i++) {
      reads = 0;
      reading.push(await type());
    }
    written.push(...observer.takeRecords().map((r) => r.target.nodeName));
    observer.disconnect();
    const changed = selectionChanged();
    caret(editor.flow.querySelector('b')!.firstChild!, 2);
    await changed;
    await nextFrame();
    return {
      reading,
      written,
      title: document.title,
      status: document.getElementById('status-page')!.textContent,
      lit: [...document.querySelectorAll('#char-buttons .active')].map((b) => (b as HTMLElement).dataset.state),
    };
  });
  expect(result).toEqual({
    reading: [[0, 0, 1], [0, 0, 1], [0, 0, 1]],
    written: [],
    title: '• Untitled — Brinmor Write',
    status: 'Page 1 of 1',
    lit: ['bold'],
  });
});

test('a plain-text document shows the line and column of the caret', async ({ page }) => {
  await openApp(page);
  await page.evaluate(() => window.__brinmorwrite!.editor.setPlainText(true, '<p>ab</p><p>cde</p><p></p><p>f</p>'));
  const cases: [number, string][] = [
    [0, 'Line 1, Column 1'],
    [2, 'Line 1, Column 3'],
    [3, 'Line 2, Column 1'],
    [6, 'Line 2, Column 4'],
    [7, 'Line 3, Column 1'],
    [8, 'Line 4, Column 1'],
    [9, 'Line 4, Column 2'],
  ];
  for (const [offset, shown] of cases) {
    await page.evaluate((offset) => {
      const input = document.getElementById('plain-text') as HTMLTextAreaElement;
      input.setSelectionRange(offset, offset);
      input.dispatchEvent(new KeyboardEvent('keyup'));
    }, offset);
    // The status bar follows the selection in the next frame.
    await expect.poll(() => text(page, 'status-page'), { message: `caret at ${offset}` }).toBe(shown);
  }
});

test('an opened text has its caret at its start, where a typed letter lands, not at its end out of sight', async ({ page }) => {
  await openApp(page);
  await page.waitForFunction(() => window.__brinmorwrite?.call !== undefined);
  const lines = Array.from({ length: 400 }, (_, i) => `line ${i + 1}`).join('\n');
  // From a rich document, then from a text whose caret was left further on.
  for (const [name, from] of [['a.txt', 'a rich document'], ['b.txt', 'a text']]) {
    const opened = await page.evaluate(async ([name, text]) => {
      const reply = await window.__brinmorwrite!.call!('open_document', { name, text, discard_changes: true });
      const input = document.getElementById('plain-text') as HTMLTextAreaElement;
      return { ok: reply.ok, focused: document.activeElement === input, selection: [input.selectionStart, input.selectionEnd], top: input.scrollTop };
    }, [name!, lines] as const);
    expect(opened, from).toEqual({ ok: true, focused: true, selection: [0, 0], top: 0 });
    await expect(page.locator('#status-page'), from).toHaveText('Line 1, Column 1');
    await page.keyboard.type('X');
    expect(await page.locator('#plain-text').inputValue(), from).toBe(`X${lines}`);
    await expect(page.locator('#status-page'), from).toHaveText('Line 1, Column 2');
  }
});

test('menu items run their actions; dialogs close from their Close buttons', async ({ page }) => {
  await openApp(page);
  const open = () => page.evaluate(() => Array.from(document.querySelectorAll('dialog[open]'), (d) => d.id));
  await page.locator('[data-action="about"]').evaluate((el: HTMLElement) => el.click());
  expect(await open()).toEqual(['about-dialog']);
  await page.locator('#about-dialog [data-close]').click();
  expect(await open()).toEqual([]);

  await page.locator('[data-action="zoom-in"]').evaluate((el: HTMLElement) => el.click());
  await expect(page.locator('#status-zoom')).toHaveText('110%');
});

// ---- the wiring's parts on the bare page ----

async function barePage(page: Page): Promise<void> {
  await page.route(/\/assets\/.*\.js$/, (route) => route.abort());
  await page.goto('/');
}

test('status messages fade 2,500 ms after the latest one', async ({ page }) => {
  await page.clock.install({ time: new Date('2026-03-01T09:00:00Z') });
  await barePage(page);
  await page.clock.pauseAt(new Date('2026-03-01T09:01:00Z'));
  const notify = await pageModule<typeof import('../../web/shell/chrome/notify')>(page, 'web/shell/chrome/notify.ts');
  await notify.evaluate((m) => {
    window.notify = m.createNotify(document.getElementById('status-msg')!);
  });
  const say = (message: string) =>
    page.evaluate((message) => window.notify(message), message);
  const shown = () =>
    page.evaluate(() => {
      const el = document.getElementById('status-msg')!;
      return `${el.textContent}${el.classList.contains('fade') ? ' (faded)' : ''}`;
    });

  await say('first');
  await page.clock.runFor(2000);
  await say('second');
  await page.clock.runFor(2499);
  expect(await shown()).toBe('second');
  await page.clock.runFor(1);
  // Faded, but the text stays until the next message.
  expect(await shown()).toBe('second (faded)');
  await say('third');
  expect(await shown()).toBe('third');
});

test('rich-only actions do nothing in plain text; unknown names do nothing at all', async ({ page }) => {
  await barePage(page);
  const actions = await pageModule<typeof import('../../web/shell/menus/actions')>(page, 'web/shell/menus/actions.ts');
  const ran = await actions.evaluate((m) => {
    const ran: string[] = [];
    let plain = false;
    let menusClosed = 0;
    const root = document.createElement('div');
    root.innerHTML = ['bold', 'zoom-in', 'table-delete', 'toString', 'constructor', 'missing']
      .map((name) => `<button data-action="${name}"></button>`)
      .join('');
    m.wireActions(root, {
      actions: { bold: () => ran.push('bold'), 'zoom-in': () => ran.push('zoom-in'), 'table-delete': () => ran.push('table-delete') },
      isPlainText: () => plain,
      closeMenus: () => (menusClosed += 1),
    });
    const clickAll = () => root.querySelectorAll('button').forEach((button) => button.click());
    clickAll();
    plain = true;
    clickAll();
    return { ran, menusClosed };
  });
  expect(ran).toEqual({ ran: ['bold', 'zoom-in', 'table-delete', 'zoom-in'], menusClosed: 12 });
});
