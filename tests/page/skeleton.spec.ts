// The page skeleton as served, and the base stylesheet laying it out.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';

const IDS = [
  'doc-style', 'page-rules', 'page-view-rules',
  'menubar', 'recent-trigger', 'recent-list', 'size-menu', 'margins-menu', 'menubar-undo', 'menubar-redo',
  'doc-title', 'version-badge',
  'document-type-bar', 'document-type', 'text-mode-hint',
  'toolstrip', 'font-family', 'font-size', 'char-buttons', 'color-apply', 'color-bar', 'highlight-apply',
  'highlight-bar', 'align-buttons', 'table-strip', 'column-width', 'picture-strip',
  'popover', 'word-notice', 'word-notice-dismiss', 'region-strip', 'region-editing-label', 'region-editing-scope',
  'region-done',
  'workspace', 'stage', 'plain-text', 'zoom-box', 'page-stack', 'sheets', 'flow', 'image-frame', 'panel',
  'page-box', 'page-size', 'page-orientation', 'page-margins', 'spacing-fields', 'spacing-message', 'spacing-done',
  'history-box', 'history-undo', 'history-redo', 'history-list',
  'statusbar', 'status-page', 'status-words', 'status-msg', 'page-view', 'zoom-out-btn', 'zoom-slider',
  'zoom-in-btn', 'status-zoom',
  'text-conversion-dialog', 'text-conversion-title', 'discard-dialog', 'discard-title', 'discard-message',
  'word-conversion-dialog', 'word-conversion-title', 'word-conversion-message', 'word-conversion-features',
  'table-dialog', 'table-cols', 'table-rows', 'table-ok', 'revision-history-dialog', 'revision-history-title',
  'updates-dialog', 'updates-title', 'updates-current', 'updates-status', 'updates-details', 'updates-close',
  'updates-retry', 'updates-download', 'about-dialog', 'picture-input',
];

/** The page's markup exactly as the server hands it out, parsed but not run. */
async function servedMarkup(page: Page): Promise<void> {
  await page.goto('/');
  await page.evaluate(async () => {
    const text = await (await fetch('/', { cache: 'no-store' })).text();
    window.__served = new DOMParser().parseFromString(text, 'text/html');
  });
}

/** The page with its stylesheet but without its script, so only markup and styles are seen. */
async function staticPage(page: Page, width = 1400, height = 900): Promise<void> {
  await page.setViewportSize({ width, height });
  await page.route(/\/assets\/.*\.js$/, (route) => route.abort());
  await page.goto('/');
}

test('every id of the skeleton is there exactly once', async ({ page }) => {
  await servedMarkup(page);
  const counts = await page.evaluate((ids) => {
    const doc = window.__served;
    const all = Array.from(doc.querySelectorAll('[id]'), (element) => element.id);
    const duplicates = all.filter((id, i) => all.indexOf(id) !== i);
    return { missing: ids.filter((id) => !all.includes(id)), duplicates };
  }, IDS);
  expect(counts).toEqual({ missing: [], duplicates: [] });

  // And once more in the running page, whatever its scripts added.
  const live = await page.evaluate((ids) => ids.filter((id) => document.querySelectorAll(`[id="${id}"]`).length !== 1), IDS);
  expect(live).toEqual([]);
});

test('the page loads in its starting state', async ({ page }) => {
  await servedMarkup(page);
  const state = await page.evaluate(() => {
    const doc = window.__served;
    const $ = <T extends Element = HTMLElement>(selector: string): T => doc.querySelector<T>(selector)!;
    const exit = $<HTMLButtonElement>('[data-action="exit"]');
    return {
      head: Array.from(doc.head.children, (element) =>
        element.id || element.getAttribute('src') || element.getAttribute('href') || element.tagName.toLowerCase()),
      moduleScript: [$('script').getAttribute('type'), $('script').hasAttribute('crossorigin')],
      empty: ['size-menu', 'margins-menu', 'page-size', 'page-margins', 'font-size', 'recent-list', 'history-list']
        .filter((id) => doc.getElementById(id)!.childNodes.length !== 0),
      iconsDisabled: [$<HTMLButtonElement>('#menubar-undo').disabled, $<HTMLButtonElement>('#menubar-redo').disabled],
      zoom: [$<HTMLInputElement>('#zoom-slider').value, $('#status-zoom').textContent],
      updates: $('#updates-status').textContent,
      exit: [exit.hidden, exit.disabled, $<HTMLElement>('[data-exit-separator]').hidden],
      hidden: ['popover', 'word-notice', 'region-strip', 'spacing-fields', 'plain-text', 'image-frame', 'text-mode-hint', 'picture-input']
        .filter((id) => !(doc.getElementById(id) as HTMLElement).hidden),
      shownGroups: Array.from(doc.querySelectorAll('.strip-group'), (group) => group.classList.contains('visible')),
      menus: Array.from(doc.querySelectorAll('.menu > .menu-btn'), (button) =>
        `${button.textContent}:${button.getAttribute('data-mnemonic')}:${button.querySelector('u')?.textContent}`),
      flow: [$('#flow').getAttribute('contenteditable'), $('#flow').getAttribute('spellcheck'), $('#flow').getAttribute('lang')],
      collapsed: doc.querySelectorAll('.collapsible.collapsed').length,
      openMenus: doc.querySelectorAll('.menu.open, .recent-submenu.open, dialog[open]').length,
    };
  });
  expect(state).toEqual({
    // Character set, content security policy, viewport.
    head: [
      'meta', 'meta', 'meta', 'title', 'meta', '/icons/brinmor-write.png', 'doc-style', 'page-rules', 'page-view-rules',
      '/assets/index-wTHx5d6y.js', '/assets/index-CpByCaPZ.css',
    ],
    moduleScript: ['module', true],
    empty: [],
    iconsDisabled: [true, true],
    zoom: ['100', '100%'],
    updates: 'Choose Check for Updates from Help.',
    exit: [true, true, true],
    hidden: [],
    shownGroups: [true, true, true, true, true, false, false],
    menus: ['File:f:F', 'Edit:e:E', 'Insert:i:I', 'Format:o:o', 'Table:t:T', 'Layout:l:L', 'View:v:V', 'Help:h:H'],
    flow: ['true', 'true', 'en-GB'],
    collapsed: 0,
    openMenus: 0,
  });
});

test('dialogs answer with their button values', async ({ page }) => {
  await servedMarkup(page);
  const dialogs = await page.evaluate(() => {
    const doc = window.__served;
    return Array.from(doc.querySelectorAll('dialog'), (dialog) => ({
      id: dialog.id,
      title: dialog.querySelector('h2')!.textContent,
      form: dialog.querySelector(':scope > form')?.getAttribute('method') ?? null,
      buttons: Array.from(dialog.querySelectorAll('button'), (button) =>
        [button.textContent, button.getAttribute('data-mnemonic'), button.getAttribute('value')].join('|')),
    }));
  });
  expect(dialogs).toEqual([
    { id: 'text-conversion-dialog', title: 'Switch to plain text?', form: 'dialog', buttons: ['Cancel|c|cancel', 'Switch to plain text|s|convert'] },
    { id: 'discard-dialog', title: 'Save your changes?', form: 'dialog', buttons: ['Cancel|c|cancel', 'Discard changes|d|discard', 'Save|s|save'] },
    { id: 'word-conversion-dialog', title: 'Save a converted document?', form: 'dialog', buttons: ['Cancel|c|cancel', 'Save converted file|s|convert'] },
    { id: 'table-dialog', title: 'Insert table', form: null, buttons: ['Cancel|c|', 'Insert|i|'] },
    { id: 'revision-history-dialog', title: 'Revision History', form: null, buttons: ['Close|c|'] },
    { id: 'updates-dialog', title: 'Check for Updates', form: null, buttons: ['Close|c|', 'Try Again|t|', 'Download Update|d|'] },
    { id: 'about-dialog', title: 'Brinmor Write', form: null, buttons: ['Close|c|'] },
  ]);
});

test('the skeleton fills the window, and pages draw on the stage', async ({ page }) => {
  await staticPage(page);
  const layout = await page.evaluate(() => {
    const box = (id: string) => document.getElementById(id)!.getBoundingClientRect();
    const shown = (element: Element) => getComputedStyle(element).display !== 'none';
    const stage = box('stage');
    const panel = box('panel');
    const statusbar = box('statusbar');
    const menubar = box('menubar');

    // A page sheet and the flow placed over its text area, as the paginator places them.
    const sheet = document.createElement('div');
    sheet.className = 'sheet';
    Object.assign(sheet.style, { top: '0px', width: '794px', height: '1123px' });
    document.getElementById('sheets')!.append(sheet);
    Object.assign(document.getElementById('page-stack')!.style, { width: '794px', height: '1123px' });
    const flow = document.getElementById('flow')!;
    Object.assign(flow.style, { left: '96px', top: '96px', width: '602px' });
    flow.innerHTML = '<p>text</p>';
    const sheetBox = sheet.getBoundingClientRect();
    const text = flow.firstElementChild!.getBoundingClientRect();
    const hitText = document.elementFromPoint(text.left + 5, text.top + 5);
    // Inside the flow but below the paragraph, in its bottom margin.
    const hitMarginInFlow = document.elementFromPoint(text.left + 5, text.bottom + 5);
    // Beside each other, only the blocks of the flow take the pointer.
    document.getElementById('page-stack')!.setAttribute('data-columns', '');
    const hitMarginInColumns = document.elementFromPoint(text.left + 5, text.bottom + 5);

    return {
      window: [innerWidth, innerHeight],
      scrolls: [document.documentElement.scrollHeight <= innerHeight, getComputedStyle(document.body).flexDirection],
      menubarTop: menubar.top,
      statusbarBottom: statusbar.bottom,
      panel: [panel.width, panel.right, panel.top === stage.top],
      stageFills: Math.round(stage.right) === Math.round(panel.left) && stage.bottom === statusbar.top,
      stagePadding: getComputedStyle(document.getElementById('stage')!).padding,
      dropdownsShown: Array.from(document.querySelectorAll('.dropdown')).filter(shown).length,
      sheet: [getComputedStyle(sheet).backgroundColor, getComputedStyle(sheet).position, sheetBox.width, sheetBox.height],
      hitText: hitText?.tagName,
      hitMarginInFlow: hitMarginInFlow?.id,
      hitMarginInColumns: (hitMarginInColumns as HTMLElement | null)?.className,
    };
  });
  expect(layout).toEqual({
    window: [1400, 900],
    scrolls: [true, 'column'],
    menubarTop: 0,
    statusbarBottom: 900,
    panel: [250, 1400, true],
    stageFills: true,
    stagePadding: '24px',
    dropdownsShown: 0,
    sheet: ['rgb(255, 255, 255)', 'absolute', 794, 1123],
    hitText: 'P',
    hitMarginInFlow: 'flow',
    hitMarginInColumns: 'sheet',
  });
});

test('an open menu shows its items, but not the hidden ones', async ({ page }) => {
  await staticPage(page);
  const menu = await page.evaluate(() => {
    const file = document.querySelector('.menu')!;
    file.classList.add('open');
    const shown = (selector: string) =>
      Array.from(file.querySelectorAll(selector)).filter((element) => getComputedStyle(element).display !== 'none').length;
    return {
      dropdown: getComputedStyle(file.querySelector('.dropdown')!).display,
      exit: getComputedStyle(file.querySelector('[data-action="exit"]')!).display,
      exitSeparator: getComputedStyle(file.querySelector('[data-exit-separator]')!).display,
      recentPanel: getComputedStyle(document.getElementById('recent-list')!).display,
      buttons: shown('.dropdown > button'),
      others: Array.from(document.querySelectorAll('.menu:not(.open) .dropdown'))
        .filter((element) => getComputedStyle(element).display !== 'none').length,
    };
  });
  expect(menu).toEqual({ dropdown: 'block', exit: 'none', exitSeparator: 'none', recentPanel: 'none', buttons: 5, others: 0 });
});

test('plain-text mode hides the page tools and shows the text field', async ({ page }) => {
  await staticPage(page);
  const seen = await page.evaluate(() => {
    const display = (element: Element) => getComputedStyle(element).display;
    // What the wiring does on the switch: Insert, Format, Table and Layout become rich-only.
    for (const button of document.querySelectorAll('.menu-btn')) {
      if ('iotl'.includes(button.getAttribute('data-mnemonic')!)) button.parentElement!.setAttribute('data-rich-only', '');
    }
    document.body.classList.add('text-mode');
    const text = document.getElementById('plain-text')!;
    text.hidden = false;
    const view = document.querySelectorAll('.menu')[6]!;
    view.classList.add('open');
    const stage = document.getElementById('stage')!;
    const textBox = text.getBoundingClientRect();
    return {
      hidden: ['zoom-box', 'toolstrip', 'page-box'].map((id) => display(document.getElementById(id)!))
        .concat(display(document.querySelector('.zoom-control')!)),
      menus: Array.from(document.querySelectorAll('.menu'), (element) => display(element) !== 'none'),
      viewGroup: display(view.querySelector('[data-rich-only]')!),
      pointerSizes: Array.from(view.querySelectorAll('[data-cursor-scale]'), (element) => display(element)),
      kept: [display(document.getElementById('history-box')!) !== 'none', display(document.getElementById('document-type')!) !== 'none'],
      stage: [getComputedStyle(stage).padding, getComputedStyle(stage).overflow],
      fills: [textBox.width === stage.clientWidth, textBox.height === stage.clientHeight],
      look: [getComputedStyle(text).backgroundColor, getComputedStyle(text).fontSize, getComputedStyle(text).resize],
    };
  });
  expect(seen).toEqual({
    hidden: ['none', 'none', 'none', 'none'],
    menus: [true, true, false, false, false, false, true, true],
    viewGroup: 'none',
    pointerSizes: ['block', 'block', 'block'],
    kept: [true, true],
    stage: ['0px', 'hidden'],
    fills: [true, true],
    look: ['rgb(255, 255, 255)', '15px', 'none'],
  });
});

test('a narrow window hides only the plain-text hint', async ({ page }) => {
  for (const [width, hint] of [[849, 'none'], [850, 'block']] as const) {
    await staticPage(page, width, 700);
    const seen = await page.evaluate(() => {
      const hint = document.getElementById('text-mode-hint')!;
      hint.hidden = false;
      return [getComputedStyle(hint).display, getComputedStyle(document.getElementById('document-type')!).display !== 'none'];
    });
    expect(seen, `width ${width}`).toEqual([hint, true]);
  }
});

test('printing shows nothing but the print copy', async ({ page }) => {
  await staticPage(page);
  await page.evaluate(() => {
    const copy = document.createElement('article');
    copy.id = 'print-document';
    copy.innerHTML = '<p>printed</p>';
    document.body.append(copy);
    document.querySelector('.menu')!.classList.add('open');
    document.querySelector<HTMLDialogElement>('#about-dialog')!.showModal();
  });
  const onScreen = await page.evaluate(() => getComputedStyle(document.getElementById('print-document')!).display);
  await page.emulateMedia({ media: 'print' });
  const printed = await page.evaluate(() => ({
    shown: Array.from(document.body.children)
      .filter((element) => getComputedStyle(element).display !== 'none')
      .map((element) => element.id),
    bodyOverflow: getComputedStyle(document.body).overflow,
  }));
  expect(onScreen).toBe('none');
  expect(printed).toEqual({ shown: ['print-document'], bodyOverflow: 'visible' });
});

test('a tooltip waits for the hover, never takes the pointer, and sits below its button', async ({ page }) => {
  await staticPage(page);
  const tip = (selector: string) =>
    page.evaluate((selector) => {
      const button = document.querySelector(selector)!;
      const style = getComputedStyle(button, '::after');
      return { text: style.content, visible: style.visibility, events: style.pointerEvents, delay: style.transitionDelay };
    }, selector);
  const bold = '#char-buttons [data-action="bold"]';
  expect(await tip(bold)).toEqual({ text: '"Bold (Ctrl+B)"', visible: 'hidden', events: 'none', delay: '0s, 0s' });
  await page.locator(bold).hover();
  expect(await tip(bold)).toMatchObject({ visible: 'hidden', delay: '0.15s' });
  await expect.poll(async () => (await tip(bold)).visible).toBe('visible');
  expect((await tip(bold)).events).toBe('none');
  // The pointer on the tip's place still reaches what lies under it.
  const under = await page.evaluate((selector) => {
    const box = document.querySelector(selector)!.getBoundingClientRect();
    return document.elementFromPoint(box.left + box.width / 2, box.bottom + 12)?.closest('#toolstrip') === null;
  }, bold);
  expect(under).toBe(true);
});

test('selects in the dim status bar are drawn in the text colour, not as if disabled', async ({ page }) => {
  await staticPage(page);
  const colours = await page.evaluate(() => ({
    select: getComputedStyle(document.getElementById('page-view')!).color,
    statusbar: getComputedStyle(document.getElementById('statusbar')!).color,
    disabled: (document.getElementById('page-view') as HTMLSelectElement).disabled,
  }));
  expect(colours).toEqual({ select: 'rgb(201, 205, 212)', statusbar: 'rgb(124, 130, 144)', disabled: false });
});
