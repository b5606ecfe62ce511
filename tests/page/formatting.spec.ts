// Formatting in the body editor against the real core: font size steps,
// inline styles through marker fonts, colours, highlight, clearing, alignment,
// the formatting at the caret, and the step each operation records.
import { test, expect } from './fixtures';
import { flowHtml, history, openEditor, selectText } from './editor_harness';

test.describe('font size steps', () => {
  const cases: [from: number, direction: number, to: number][] = [
    [11, 1, 12],
    [28, 1, 36],
    [72, 1, 82],
    [10.5, -1, 10],
    [8, -1, 7],
    [1, -1, 1],
  ];
  for (const [from, direction, to] of cases) {
    test(`${direction > 0 ? 'growing' : 'shrinking'} from ${from} pt gives ${to} pt`, async ({ page }) => {
      await openEditor(page, `<p style="font-size:${from}pt">word</p>`);
      await selectText(page, 'p', 0, 4);
      await page.evaluate((d) => window.bench.editor.formatting.stepFontSize(d), direction);
      expect(await page.evaluate(() => window.bench.editor.formatting.state()?.fontSize)).toBe(to);
      expect(await page.locator('#flow span').first().evaluate((s) => s.style.fontSize)).toBe(`${to}pt`);
    });
  }

  test('with nothing at the caret growing starts from 11 pt', async ({ page }) => {
    await openEditor(page, '<p style="font-size:30pt">word</p>');
    await page.evaluate(() => {
      document.getSelection()!.removeAllRanges();
      window.bench.editor.formatting.stepFontSize(1);
    });
    expect(await page.evaluate(() => window.bench.editor.marks.at(-1))).toEqual(['font-size', '12pt']);
  });
});

test.describe('inline styles through marker fonts', () => {
  test('a size on a word becomes one span in points with no font element left, also when applied again', async ({ page }) => {
    await openEditor(page, '<p>one two three</p>');
    await selectText(page, 'p', 4, 7);
    await page.evaluate(() => window.bench.editor.formatting.setInlineStyle('font-size', '14pt', 'Font size'));
    expect(await flowHtml(page)).toBe('<p>one <span style="font-size: 14pt;">two</span> three</p>');
    await selectText(page, 'p', 4, 7);
    await page.evaluate(() => window.bench.editor.formatting.setInlineStyle('font-size', '20pt', 'Font size'));
    const html = await flowHtml(page);
    expect(html).not.toContain('<font');
    expect(html.match(/font-size/g)).toHaveLength(1);
    expect(await page.evaluate(() => window.bench.editor.formatting.state()?.fontSize)).toBe(20);
  });

  test('a size chosen at a collapsed caret sizes what is typed next, and alone records no step', async ({ page }) => {
    await openEditor(page, '<p>ab</p>');
    await selectText(page, 'p', 1);
    await page.evaluate(() => window.bench.editor.formatting.setInlineStyle('font-size', '18pt', 'Font size'));
    expect((await history(page)).labels).toEqual(['Open']);
    await page.keyboard.type('X');
    expect(await flowHtml(page)).toBe('<p>a<span style="font-size: 18pt;">X</span>b</p>');
  });

  test('a font family with markup in it only ever reaches a style property', async ({ page }) => {
    await openEditor(page, '<p>word</p>');
    await selectText(page, 'p', 0, 4);
    await page.evaluate(() =>
      window.bench.editor.formatting.setInlineStyle('font-family', '"x"><img src=x onerror="window.hit=1">', 'Font'),
    );
    expect(await page.locator('#flow img').count()).toBe(0);
    expect(await page.locator('#flow p').textContent()).toBe('word');
    expect(await page.locator('#flow font').count()).toBe(0);
  });
});

test.describe('colour, highlight, clearing and alignment', () => {
  test('a colour becomes a CSS colour on the text, and an empty colour black', async ({ page }) => {
    await openEditor(page, '<p>word</p>');
    await selectText(page, 'p', 0, 4);
    await page.evaluate(() => window.bench.editor.formatting.setColor('#ff0000'));
    expect(await page.locator('#flow span').evaluate((s) => s.style.color)).toBe('rgb(255, 0, 0)');
    await selectText(page, 'p', 0, 4);
    await page.evaluate(() => window.bench.editor.formatting.setColor(''));
    expect(await page.locator('#flow p').evaluate((p) => getComputedStyle(p.querySelector('span') ?? p).color)).toBe(
      'rgb(0, 0, 0)',
    );
  });

  test('removing a highlight leaves no transparent background behind', async ({ page }) => {
    await openEditor(page, '<p>one two</p>');
    await selectText(page, 'p', 0, 7);
    await page.evaluate(() => window.bench.editor.formatting.setHighlight('yellow'));
    expect(await flowHtml(page)).toContain('background-color: yellow');
    await selectText(page, 'p', 0, 7);
    await page.evaluate(() => window.bench.editor.formatting.setHighlight(''));
    const html = await flowHtml(page);
    expect(html).not.toContain('background-color');
    expect(await page.locator('#flow p').textContent()).toBe('one two');
  });

  test('clearing removes bold and italic from the selection', async ({ page }) => {
    await openEditor(page, '<p><b>one</b> <i>two</i></p>');
    await selectText(page, 'p', 0, 7);
    await page.evaluate(() => window.bench.editor.formatting.clearFormatting());
    expect(await flowHtml(page)).toBe('<p>one two</p>');
  });

  const alignCases: [name: string, html: string, start: number, end: number, alignment: string, expected: string][] = [
    ['left on a centred paragraph drops the style', '<p style="text-align: center;">a</p><p>b</p>', 0, 0, 'left', '<p>a</p><p>b</p>'],
    ['a collapsed caret aligns its own block', '<p>a</p><p>b</p>', 0, 0, 'right', '<p style="text-align: right;">a</p><p>b</p>'],
    [
      'a selection over two blocks aligns both',
      '<p>a</p><p>b</p>',
      0,
      2,
      'justify',
      '<p style="text-align: justify;">a</p><p style="text-align: justify;">b</p>',
    ],
    [
      'left keeps other style properties',
      '<p style="color: red; text-align: center;">a</p>',
      0,
      0,
      'left',
      '<p style="color: red;">a</p>',
    ],
  ];
  for (const [name, html, start, end, alignment, expected] of alignCases) {
    test(`align: ${name}`, async ({ page }) => {
      await openEditor(page, html);
      await page.evaluate(
        ([start, end]) => {
          const ps = window.bench.editor.flow.querySelectorAll('p');
          const a = ps[0]!.firstChild!;
          const f = end > 1 ? ps[1]!.firstChild! : a;
          document.getSelection()!.setBaseAndExtent(a, start, f, end > 1 ? 1 : end);
        },
        [start, end] as const,
      );
      await page.evaluate((a) => window.bench.editor.formatting.align(a as 'left'), alignment);
      expect(await flowHtml(page)).toBe(expected);
    });
  }
});

test.describe('the step each operation records', () => {
  const cases: [label: string, run: string][] = [
    ['Bold', 'toggle:bold:Bold'],
    ['Grow font', 'grow'],
    ['Shrink font', 'shrink'],
    ['Font size', 'size'],
    ['Font colour', 'color'],
    ['Highlight', 'highlight'],
    ['Clear formatting', 'clear'],
    ['Align', 'align'],
  ];
  for (const [label, run] of cases) {
    test(`"${label}" is one step, undone in one`, async ({ page }) => {
      await openEditor(page, '<p><b>word</b></p>');
      await selectText(page, 'p', 0, 4);
      await page.evaluate((run) => {
        const e = window.bench.editor;
        const [name] = run.split(':');
        if (name === 'toggle') e.formatting.toggle('bold', 'Bold');
        if (name === 'grow') e.formatting.stepFontSize(1);
        if (name === 'shrink') e.formatting.stepFontSize(-1);
        if (name === 'size') e.formatting.setInlineStyle('font-size', '30pt', 'Font size');
        if (name === 'color') e.formatting.setColor('blue');
        if (name === 'highlight') e.formatting.setHighlight('yellow');
        if (name === 'clear') e.formatting.clearFormatting();
        if (name === 'align') e.formatting.align('center');
      }, run);
      expect(await history(page)).toEqual({ labels: ['Open', label], index: 1 });
      await page.evaluate(() => window.bench.editor.history.undo());
      expect(await flowHtml(page)).toBe('<p><b>word</b></p>');
    });
  }

  test('in plain-text mode nothing changes and there is no state', async ({ page }) => {
    await openEditor(page, '<p>word</p>');
    await page.evaluate(() => {
      const e = window.bench.editor;
      e.setPlainText(true);
      e.formatting.stepFontSize(1);
      e.formatting.setColor('red');
      e.formatting.align('center');
      e.formatting.clearFormatting();
    });
    expect((await history(page)).labels).toEqual(['Open']);
    expect(await page.evaluate(() => window.bench.editor.formatting.state())).toBeNull();
  });
});

test.describe('formatting at the caret', () => {
  test('a caret in a bold 12 pt Aptos cell reads bold, 12, Aptos and table', async ({ page }) => {
    await openEditor(page, '<table><tbody><tr><td style="font: bold 12pt Aptos, sans-serif">cell</td></tr></tbody></table><p>x</p>');
    await selectText(page, 'td', 2);
    expect(await page.evaluate(() => window.bench.editor.formatting.state())).toEqual({
      bold: true,
      italic: false,
      underline: false,
      strike: false,
      superscript: false,
      subscript: false,
      align: 'left',
      fontSize: 12,
      fontFamily: 'Aptos',
      table: true,
      image: false,
    });
  });

  test('a selection reads the element of its first character, also when its start lies just outside that element', async ({ page }) => {
    const sized = '<span style="font-size: 14pt; font-family: Georgia;">me</span>';
    // A boundary point: the element found by selector, and its child node at that index or, with null, the element itself.
    type Point = [selector: string, child: number | null, offset: number];
    // [why, body, anchor, focus, size, family, table]
    const rows: [string, string, Point, Point, number, string, boolean][] = [
      ['from the end of the text before the span', `<p>Give ${sized} size</p>`, ['p', 0, 5], ['span', 0, 2], 14, 'Georgia', false],
      ['from the paragraph, before the span', `<p>Give ${sized} size</p>`, ['p', null, 1], ['span', 0, 2], 14, 'Georgia', false],
      ['backwards, ending before the span', `<p>Give ${sized} size</p>`, ['span', 0, 2], ['p', 0, 5], 14, 'Georgia', false],
      ['from the end of the paragraph before', `<p>one</p><p>${sized} size</p>`, ['p', 0, 3], ['span', 0, 1], 14, 'Georgia', false],
      ['from the end of a cell into the paragraph after its table', `<table><tbody><tr><td>a</td></tr></tbody></table><p>${sized}</p>`, ['td', 0, 1], ['span', 0, 2], 14, 'Georgia', false],
      ['a caret before the span reads the paragraph', `<p style="font: 11pt Aptos">Give ${sized} size</p>`, ['p', 0, 5], ['p', 0, 5], 11, 'Aptos', false],
    ];
    for (const [why, html, anchor, focus, fontSize, fontFamily, table] of rows) {
      await openEditor(page, html);
      const state = await page.evaluate(
        ([anchor, focus]) => {
          const flow = window.bench.editor.flow;
          const at = ([selector, child, offset]: Point): [Node, number] => {
            const el = flow.querySelector(selector)!;
            return [child === null ? el : el.childNodes[child]!, offset];
          };
          flow.focus();
          document.getSelection()!.setBaseAndExtent(...at(anchor), ...at(focus));
          return window.bench.editor.formatting.state();
        },
        [anchor, focus] as const,
      );
      expect(state && [state.fontSize, state.fontFamily, state.table], why).toEqual([fontSize, fontFamily, table]);
    }
  });

  test('alignment reads the first selected block, start and end as left and right', async ({ page }) => {
    await openEditor(page, '<p style="text-align: end">a</p><p style="text-align: center">b</p>');
    await selectText(page, 'p', 0);
    expect(await page.evaluate(() => window.bench.editor.formatting.state()?.align)).toBe('right');
    await selectText(page, 'p:nth-child(2)', 0);
    expect(await page.evaluate(() => window.bench.editor.formatting.state()?.align)).toBe('center');
  });
});
