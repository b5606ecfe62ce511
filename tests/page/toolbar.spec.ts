// The toolstrip against the running application: what it shows for the
// caret's formatting, the font lists and the column-width field, the colour
// buttons and their popover, the Insert table dialog and the picture chooser.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

/** Puts the caret into the first text of `selector` in the body (at `offset`), or selects that text whole. */
async function caretIn(page: Page, selector: string, offset: number | 'all' = 0): Promise<void> {
  await page.evaluate(
    async ([selector, offset]) => {
      const editor = window.__brinmorwrite!.editor;
      const el = editor.flow.querySelector(selector)!;
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      const text = walker.nextNode() ?? el;
      editor.flow.focus();
      const range = document.createRange();
      if (offset === 'all') range.selectNodeContents(el);
      else range.setStart(text, offset);
      document.getSelection()!.removeAllRanges();
      document.getSelection()!.addRange(range);
      // What the selectionchange would report a moment later, shown in the next frame.
      editor.updateSelection();
      await new Promise((resolve) => requestAnimationFrame(resolve));
    },
    [selector, offset] as const,
  );
}

async function labels(page: Page): Promise<string[]> {
  return page.evaluate(() => window.__brinmorwrite!.editor.history.states.map((e) => e.label));
}

async function flowHtml(page: Page): Promise<string> {
  return page.evaluate(() => window.__brinmorwrite!.editor.flow.innerHTML);
}

async function activeIn(page: Page, selector: string, attribute: string): Promise<string[]> {
  return page.locator(`${selector} .active`).evaluateAll(
    (buttons, attribute) => buttons.map((b) => b.getAttribute(attribute) ?? ''),
    attribute,
  );
}

async function focusInFlow(page: Page): Promise<boolean> {
  return page.evaluate(() => window.__brinmorwrite!.editor.flow.contains(document.activeElement));
}

test.describe('the toolstrip follows the caret', () => {
  const cases: { name: string; html: string; at: string; chars: string[]; align: string }[] = [
    { name: 'plain text', html: '<p>plain</p>', at: 'p', chars: [], align: 'left' },
    { name: 'bold', html: '<p><b>bold</b></p>', at: 'b', chars: ['bold'], align: 'left' },
    { name: 'italic and underlined', html: '<p><i><u>both</u></i></p>', at: 'u', chars: ['italic', 'underline'], align: 'left' },
    { name: 'struck through', html: '<p><s>gone</s></p>', at: 's', chars: ['strike'], align: 'left' },
    { name: 'superscript, centred', html: '<p style="text-align: center">x<sup>two</sup></p>', at: 'sup', chars: ['superscript'], align: 'center' },
    { name: 'subscript, right', html: '<p style="text-align: right">x<sub>two</sub></p>', at: 'sub', chars: ['subscript'], align: 'right' },
    { name: 'justified', html: '<p style="text-align: justify">wide</p>', at: 'p', chars: [], align: 'justify' },
  ];
  for (const { name, html, at, chars, align } of cases) {
    test(name, async ({ page }) => {
      await openApp(page);
      await loadBody(page, `${html}<p>end</p>`);
      await caretIn(page, at, 1);
      expect(await activeIn(page, '#char-buttons', 'data-state')).toEqual(chars);
      expect(await activeIn(page, '#align-buttons', 'data-align')).toEqual([align]);
      // Back in a plain paragraph, nothing stays lit.
      await caretIn(page, 'p:last-child', 1);
      expect(await activeIn(page, '#char-buttons', 'data-state')).toEqual([]);
      expect(await activeIn(page, '#align-buttons', 'data-align')).toEqual(['left']);
    });
  }
});

test.describe('font and size lists', () => {
  const cases: { name: string; style: string; family: string; size: string; temp: string[] }[] = [
    { name: 'a listed font and size', style: 'font-family: Georgia; font-size: 14pt', family: 'Georgia', size: '14', temp: [] },
    { name: 'a half-point size from the list', style: 'font-family: Consolas; font-size: 10.5pt', family: 'Consolas', size: '10.5', temp: [] },
    { name: 'an unlisted font', style: 'font-family: "Brush Script MT"; font-size: 12pt', family: 'Brush Script MT', size: '12', temp: ['Brush Script MT'] },
    { name: 'an unlisted size', style: 'font-family: Arial; font-size: 13pt', family: 'Arial', size: '13', temp: ['13'] },
  ];
  for (const { name, style, family, size, temp } of cases) {
    test(name, async ({ page }) => {
      await openApp(page);
      await loadBody(page, `<p><span style='${style}'>styled</span></p><p><span style="font-family: Georgia; font-size: 12pt">usual</span></p>`);
      await caretIn(page, 'span', 2);
      await expect(page.locator('#font-family')).toHaveValue(family);
      await expect(page.locator('#font-size')).toHaveValue(size);
      expect(await page.locator('#toolstrip option.temp').allTextContents()).toEqual(temp);
      // A temporary option is put first.
      const firsts = await page.locator('#font-family, #font-size').evaluateAll((selects) =>
        selects.map((select) => (select as HTMLSelectElement).options[0]).filter((o) => o?.classList.contains('temp')).map((o) => o!.text),
      );
      expect(firsts).toEqual(temp);
      // It leaves once the caret is elsewhere.
      await caretIn(page, 'p:nth-child(2) span', 2);
      expect(await page.locator('#toolstrip option.temp').count()).toBe(0);
      await expect(page.locator('#font-family')).toHaveValue('Georgia');
      await expect(page.locator('#font-size')).toHaveValue('12');
    });
  }

  test('the size list holds the font steps in order', async ({ page }) => {
    await openApp(page);
    expect(await page.locator('#font-size option:not(.temp)').allTextContents()).toEqual(
      ['8', '9', '10', '10.5', '11', '12', '14', '16', '18', '20', '22', '24', '26', '28', '36', '48', '72'],
    );
  });

  const choices: [list: string, value: string, label: string, written: RegExp][] = [
    ['font-family', 'Garamond', 'Font', /<span style="font-family: Garamond;">word<\/span>/],
    ['font-family', 'Times New Roman', 'Font', /<span style="font-family: &quot;Times New Roman&quot;;">word<\/span>/],
    ['font-size', '10.5', 'Font size', /<span style="font-size: 10.5pt;">word<\/span>/],
  ];
  for (const [list, value, label, written] of choices) {
    test(`choosing ${value} in ${list} formats the selection`, async ({ page }) => {
      await openApp(page);
      await loadBody(page, '<p>a word here</p>');
      await page.evaluate(() => {
        const editor = window.__brinmorwrite!.editor;
        const text = editor.flow.querySelector('p')!.firstChild!;
        const range = document.createRange();
        range.setStart(text, 2);
        range.setEnd(text, 6);
        editor.flow.focus();
        document.getSelection()!.removeAllRanges();
        document.getSelection()!.addRange(range);
      });
      await page.locator(`#${list}`).selectOption(value);
      expect(await flowHtml(page)).toMatch(written);
      expect(await labels(page)).toEqual(['Open', label]);
    });
  }
});

test.describe('the table strip', () => {
  const WIDTH_TITLE = 'Width of the current column as a percentage of the table';
  const MERGED_TITLE = 'Column sizing is available in tables without merged cells';
  const grid = (widths: number[], rows = 1): string =>
    `<table style="table-layout: fixed; width: 700px"><colgroup>${widths.map((w) => `<col style="width: ${w}%">`).join('')}</colgroup>` +
    `<tbody>${'<tr>'.concat(widths.map((_, i) => `<td>c${i}</td>`).join(''), '</tr>').repeat(rows)}</tbody></table><p>after</p>`;
  // A 700 px table keeps each column at 24 px or more: 3.43 %, shown rounded up; the largest
  // width leaves that much to each other column, shown rounded down.
  const cases: {
    name: string;
    html: string;
    at: string;
    field: { value: string; min: string; max: string; title: string; disabled: boolean };
    equalDisabled: boolean;
  }[] = [
    {
      name: 'three columns, in the second',
      html: grid([20, 100 / 3, 100 - 20 - 100 / 3]),
      at: 'td:nth-child(2)',
      field: { value: '33.3', min: '3.5', max: '93.1', title: WIDTH_TITLE, disabled: false },
      equalDisabled: false,
    },
    {
      name: 'two columns, in the first',
      html: grid([30, 70], 2),
      at: 'tr:nth-child(2) td:first-child',
      field: { value: '30', min: '3.5', max: '96.5', title: WIDTH_TITLE, disabled: false },
      equalDisabled: false,
    },
    {
      name: 'one column',
      html: grid([100]),
      at: 'td',
      field: { value: '100', min: '3.5', max: '100', title: WIDTH_TITLE, disabled: true },
      equalDisabled: false,
    },
    {
      name: 'merged cells',
      html: '<table><tbody><tr><td colspan="2">wide</td></tr><tr><td>a</td><td>b</td></tr></tbody></table><p>after</p>',
      at: 'tr:nth-child(2) td',
      field: { value: '', min: '1', max: '100', title: MERGED_TITLE, disabled: true },
      equalDisabled: true,
    },
  ];
  for (const { name, html, at, field, equalDisabled } of cases) {
    test(name, async ({ page }) => {
      await openApp(page);
      await loadBody(page, html);
      await caretIn(page, at, 0);
      await expect(page.locator('#table-strip')).toHaveClass(/\bvisible\b/);
      const width = page.locator('#column-width');
      expect(
        await width.evaluate((input: HTMLInputElement) => ({
          value: input.value,
          min: input.min,
          max: input.max,
          title: input.title,
          disabled: input.disabled,
        })),
      ).toEqual(field);
      expect(await page.locator('#table-strip [data-action="columns-equal"]').isDisabled()).toBe(equalDisabled);
      // Outside the table the strip goes.
      await caretIn(page, 'p', 0);
      await expect(page.locator('#table-strip')).not.toHaveClass(/\bvisible\b/);
    });
  }

  test.describe('typing a width', () => {
    const typed: {
      name: string;
      keys: (page: Page) => Promise<void>;
      widths: number[];
      steps: string[];
      shown: string;
      focusBack: boolean;
    }[] = [
      {
        name: 'Enter commits it once',
        keys: async (page) => {
          await page.locator('#column-width').fill('40');
          await page.keyboard.press('Enter');
        },
        widths: [40, 60],
        steps: ['Open', 'Column width'],
        shown: '40',
        focusBack: true,
      },
      {
        name: 'leaving the field commits it once',
        keys: async (page) => {
          await page.locator('#column-width').fill('75');
          await page.locator('#column-width').press('Tab');
        },
        widths: [75, 25],
        steps: ['Open', 'Column width'],
        shown: '75',
        focusBack: false,
      },
      {
        name: 'Escape drops it',
        keys: async (page) => {
          await page.locator('#column-width').fill('40');
          await page.keyboard.press('Escape');
        },
        widths: [30, 70],
        steps: ['Open'],
        shown: '30',
        focusBack: true,
      },
      {
        name: 'an empty field changes nothing',
        keys: async (page) => {
          await page.locator('#column-width').fill('');
          await page.keyboard.press('Enter');
        },
        widths: [30, 70],
        steps: ['Open'],
        shown: '30',
        focusBack: true,
      },
    ];
    for (const { name, keys, widths, steps, shown, focusBack } of typed) {
      test(name, async ({ page }) => {
        await openApp(page);
        await loadBody(page, '<table style="table-layout: fixed"><colgroup><col style="width: 30%"><col style="width: 70%"></colgroup><tbody><tr><td>a</td><td>b</td></tr></tbody></table><p>after</p>');
        await caretIn(page, 'td', 0);
        await keys(page);
        const cols = await page.evaluate(() =>
          Array.from(window.__brinmorwrite!.editor.flow.querySelectorAll<HTMLElement>('col'), (c) => Math.round(parseFloat(c.style.width))),
        );
        expect(cols).toEqual(widths);
        expect(await labels(page)).toEqual(steps);
        await expect(page.locator('#column-width')).toHaveValue(shown);
        // Tab moves on to the next control; Enter and Escape go back to the text.
        if (focusBack) expect(await focusInFlow(page)).toBe(true);
      });
    }
  });
});

test.describe('the picture strip', () => {
  const DOT = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
  const cases: [float: string, active: string][] = [
    ['', 'inline'],
    ['float: left', 'left'],
    ['float: right', 'right'],
  ];
  for (const [float, active] of cases) {
    test(`a picture with "${float || 'no float'}" lights "${active}"`, async ({ page }) => {
      await openApp(page);
      await loadBody(page, `<p>text <img src="${DOT}" width="40" style="${float}"> more</p>`);
      await page.evaluate(() => {
        const editor = window.__brinmorwrite!.editor;
        editor.pictures.select(editor.flow.querySelector('img')!);
        editor.updateSelection();
      });
      await expect(page.locator('#picture-strip')).toHaveClass(/\bvisible\b/);
      expect(await activeIn(page, '#picture-strip', 'data-wrap')).toEqual([active]);
    });
  }

  test('a wrap button floats the picture and lights itself', async ({ page }) => {
    await openApp(page);
    await loadBody(page, `<p>text <img src="${DOT}" width="40"> more</p>`);
    await page.evaluate(() => {
      const editor = window.__brinmorwrite!.editor;
      editor.pictures.select(editor.flow.querySelector('img')!);
      editor.updateSelection();
    });
    await page.locator('#picture-strip [data-wrap="right"]').click();
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.querySelector('img')!.style.cssFloat)).toBe('right');
    await expect.poll(() => activeIn(page, '#picture-strip', 'data-wrap')).toEqual(['right']);
    // Without a selected picture the strip hides and nothing is lit.
    await caretIn(page, 'p', 1);
    await expect(page.locator('#picture-strip')).not.toHaveClass(/\bvisible\b/);
    expect(await activeIn(page, '#picture-strip', 'data-wrap')).toEqual([]);
  });
});

test('while a header is edited the toolstrip follows and acts on the header', async ({ page }) => {
  await openApp(page);
  await loadBody(page, '<p>body text</p>');
  await caretIn(page, 'p', 2);
  await page.evaluate(() => window.__brinmorwrite!.actions['edit-header']!());
  await page.keyboard.press('Control+b');
  await page.keyboard.type('Head');
  await expect.poll(() => activeIn(page, '#char-buttons', 'data-state')).toEqual(['bold']);
  await page.keyboard.press('Shift+Home');
  await page.locator('#font-size').selectOption('20');
  const header = await page.evaluate(() => window.__brinmorwrite!.pageRegions.editingEditor.flow.innerHTML);
  expect(header).toContain('font-size: 20pt');
  expect(await flowHtml(page)).toBe('<p>body text</p>');
  await expect(page.locator('#font-size')).toHaveValue('20');
});
