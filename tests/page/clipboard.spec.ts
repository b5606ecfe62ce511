// Clipboard, insertion and selection on the page sheets, in Chromium against
// the real core.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { flowHtml, history, openEditor, selectText, selectionOffsets } from './editor_harness';

/** Dispatches a paste whose clipboard holds the given data (and optionally one PNG picture). */
async function paste(page: Page, data: Record<string, string>, picture = false): Promise<boolean> {
  return page.evaluate(
    ([data, picture]) => {
      const transfer = new DataTransfer();
      for (const [type, value] of Object.entries(data)) transfer.setData(type, value);
      if (picture) {
        // A 1×1 PNG.
        const bytes = Uint8Array.from(
          atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII='),
          (c) => c.charCodeAt(0),
        );
        transfer.items.add(new File([bytes], 'dot.png', { type: 'image/png' }));
      }
      const event = new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true });
      window.bench.editor.flow.dispatchEvent(event);
      return event.defaultPrevented;
    },
    [data, picture] as const,
  );
}

/** Dispatches a drop of the given data on the flow, at a point of the window if given; answers whether the editor took it. */
async function drop(page: Page, data: Record<string, string>, point?: { x: number; y: number }): Promise<boolean> {
  return page.evaluate(
    ([data, point]) => {
      const transfer = new DataTransfer();
      for (const [type, value] of Object.entries(data)) transfer.setData(type, value);
      const at = point ? { clientX: point.x, clientY: point.y } : {};
      const event = new DragEvent('drop', { dataTransfer: transfer, ...at, bubbles: true, cancelable: true });
      window.bench.editor.flow.dispatchEvent(event);
      return event.defaultPrevented;
    },
    [data, point] as const,
  );
}

/** Runs a copy or cut event over the current selection and returns what the editor put on the clipboard. */
async function copy(page: Page, type: 'copy' | 'cut'): Promise<{ html: string; text: string; prevented: boolean }> {
  return page.evaluate((type) => {
    const transfer = new DataTransfer();
    const event = new ClipboardEvent(type, { clipboardData: transfer, bubbles: true, cancelable: true });
    window.bench.editor.flow.dispatchEvent(event);
    return { html: transfer.getData('text/html'), text: transfer.getData('text/plain'), prevented: event.defaultPrevented };
  }, type);
}

test.describe('pasting splices paragraphs', () => {
  const cases: {
    name: string;
    /** The body and the caret in it, L|R when not given. */
    body?: string;
    at?: [string, number];
    data: Record<string, string>;
    html: string;
    caret: number;
  }[] = [
    {
      name: 'one paragraph X into L|R gives "LX" and "R", caret at the start of R',
      data: { 'text/html': '<p>XX</p>' },
      html: '<p>LeftXX</p><p>Right</p>',
      caret: 6,
    },
    {
      name: 'two paragraphs X, Y into L|R give "LX" and "YR", caret after Y',
      data: { 'text/html': '<p>XX</p><p>YY</p>' },
      html: '<p>LeftXX</p><p>YYRight</p>',
      caret: 8,
    },
    {
      name: 'three blocks keep the middle one whole',
      data: { 'text/html': '<p>X</p><h2>M</h2><p>Y</p>' },
      html: '<p>LeftX</p><h2>M</h2><p>YRight</p>',
      caret: 7,
    },
    {
      name: 'inline lead and tail join both halves',
      data: { 'text/html': '<b>a</b><p>mid</p>z' },
      html: '<p>Left<b>a</b></p><p>mid</p><p>zRight</p>',
      caret: 9,
    },
    {
      name: 'text of several lines makes one paragraph per line',
      data: { 'text/plain': 'one\r\ntwo\nthree' },
      html: '<p>Leftone</p><p>two</p><p>threeRight</p>',
      caret: 15,
    },
    {
      name: 'inline-only HTML goes in at the caret',
      data: { 'text/html': '<i>it</i>' },
      html: '<p>Left<i>it</i>Right</p>',
      caret: 6,
    },
    {
      name: 'paragraphs pasted into a table cell stay inside it',
      body: '<table><tbody><tr><td>ab</td><td>c</td></tr></tbody></table><p><br></p>',
      at: ['td', 1],
      data: { 'text/html': '<p>X</p><p>Y</p>' },
      html: '<table><tbody><tr><td><p>aX</p><p>Yb</p></td><td>c</td></tr></tbody></table><p><br></p>',
      caret: 3,
    },
    {
      name: 'a paragraph pasted at the end leaves an empty paragraph for the caret',
      body: '<p>Left</p>',
      at: ['p', 4],
      data: { 'text/html': '<p>X</p>' },
      html: '<p>LeftX</p><p><br></p>',
      caret: 5,
    },
    {
      name: 'a list item keeps pasted paragraphs inside it',
      body: '<ul><li>ab</li></ul>',
      at: ['li', 1],
      data: { 'text/html': '<p>X</p><p>Y</p>' },
      html: '<ul><li><p>aX</p><p>Yb</p></li></ul>',
      caret: 3,
    },
  ];
  for (const { body = '<p>LeftRight</p>', at = ['p', 4] as const, ...c } of cases) {
    test(c.name, async ({ page }) => {
      await openEditor(page, body);
      await selectText(page, at[0], at[1]);
      expect(await paste(page, c.data)).toBe(true);
      expect(await flowHtml(page)).toBe(c.html);
      expect(await selectionOffsets(page)).toEqual([c.caret, c.caret]);
      expect(await history(page)).toEqual({ labels: ['Open', 'Paste'], index: 1 });
    });
  }

  test('a caret between top-level blocks moves into the block after it, or to the end past the last', async ({ page }) => {
    const results: string[] = [];
    for (const offset of [1, 2]) {
      await openEditor(page, '<p>a</p><p>b</p>');
      await page.evaluate((offset) => {
        const flow = window.bench.editor.flow;
        flow.focus();
        document.getSelection()!.setBaseAndExtent(flow, offset, flow, offset);
      }, offset);
      await paste(page, { 'text/html': '<p>X</p>' });
      results.push(await flowHtml(page));
    }
    expect(results).toEqual(['<p>a</p><p>X</p><p>b</p>', '<p>a</p><p>bX</p><p><br></p>']);
  });

  test('a single line of text takes the formatting at the caret', async ({ page }) => {
    await openEditor(page, '<p>a<b>bold</b>c</p>');
    await selectText(page, 'b', 2);
    await paste(page, { 'text/plain': 'ER' });
    expect(await flowHtml(page)).toBe('<p>a<b>boERld</b>c</p>');
  });

  test('a selection is replaced by the pasted content', async ({ page }) => {
    await openEditor(page, '<p>one two three</p>');
    await selectText(page, 'p', 4, 7);
    await paste(page, { 'text/html': '<p>2</p>' });
    // The browser keeps the space before the deleted word visible as a no-break space.
    expect(await page.evaluate(() => window.bench.editor.text.replace(/\u00a0/g, ' '))).toBe('one 2\n three');
    expect((await history(page)).labels).toEqual(['Open', 'Paste']);
  });

  test('content that sanitises to nothing and carries no text makes no step', async ({ page }) => {
    await openEditor(page, '<p>keep</p>');
    await selectText(page, 'p', 2);
    await paste(page, { 'text/html': '<script>x()</script><!-- c -->' });
    expect(await flowHtml(page)).toBe('<p>keep</p>');
    expect((await history(page)).labels).toEqual(['Open']);
  });

  test('hostile pasted HTML arrives cleaned', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await selectText(page, 'p', 1);
    await paste(page, { 'text/html': '<p onclick="evil()">a<b onmouseover="evil()">b</b><script>evil()</script></p>' });
    expect(await flowHtml(page)).toBe('<p>xa<b>b</b></p><p><br></p>');
  });
});

test.describe('content inserted where no text can go', () => {
  const table = (rows: string[]) => `<table><tbody>${rows.map((cell) => `<tr><td>${cell}</td></tr>`).join('')}</tbody></table>`;
  const cases: {
    name: string;
    body: string;
    /** The caret: an element of the flow (the flow itself for "") and a child offset in it. */
    at: [string, number];
    content: { html?: string; text?: string };
    html: string;
  }[] = [
    { name: 'inline HTML after a table\'s last row', body: table(['A']), at: ['table', 1], content: { html: '<b>bold</b>' }, html: `${table(['A'])}<p><b>bold</b></p>` },
    { name: 'lines after a table\'s last row', body: table(['A']), at: ['table', 1], content: { text: 'one\ntwo' }, html: `${table(['A'])}<p>one</p><p>two</p>` },
    { name: 'a line after a table\'s last row', body: table(['A']), at: ['table', 1], content: { text: 'x' }, html: `${table(['A'])}<p>x</p>` },
    { name: 'text before a table\'s first row', body: table(['A']), at: ['table', 0], content: { html: 'hello' }, html: `<p>hello</p>${table(['A'])}` },
    { name: 'text between two rows', body: table(['A', 'B']), at: ['tbody', 1], content: { html: 'X' }, html: table(['A', 'XB']) },
    {
      name: 'text at the top of the flow before a table',
      body: `${table(['<br>'])}<p><br></p>`,
      at: ['', 0],
      content: { html: 'hello' },
      html: `<p>hello</p>${table(['<br>'])}<p><br></p>`,
    },
    { name: 'paragraphs after a list', body: '<ul><li>a</li></ul>', at: ['ul', 1], content: { html: '<p>p</p><p>q</p>' }, html: '<ul><li>a</li></ul><p>p</p><p>q</p>' },
    { name: 'a line after a rule', body: '<p>a</p><hr>', at: ['hr', 0], content: { text: 'x' }, html: '<p>a</p><hr><p>x</p>' },
    {
      name: 'blocks at the end of a heading leave no empty heading',
      body: '<h1>Title</h1><p>Body</p>',
      at: ['h1', 1],
      content: { html: '<h2>Second</h2><p>Para</p>' },
      html: '<h1>Title</h1><h2>Second</h2><p>Para</p><p>Body</p>',
    },
  ];
  for (const c of cases) {
    for (const road of ['a paste', 'insertContent'] as const) {
      test(`${c.name}, by ${road}, is what undo and redo give back`, async ({ page }) => {
        await openEditor(page, c.body);
        await page.evaluate(([selector, offset]) => {
          const flow = window.bench.editor.flow;
          const at = selector ? flow.querySelector(selector)! : flow;
          flow.focus();
          document.getSelection()!.setBaseAndExtent(at, offset, at, offset);
        }, c.at);
        if (road === 'a paste') {
          await paste(page, c.content.html === undefined ? { 'text/plain': c.content.text! } : { 'text/html': c.content.html });
        } else {
          await page.evaluate((content) => window.bench.editor.insertContent(content, 'Agent insert'), c.content);
        }
        const step = () =>
          page.evaluate(() => {
            const editor = window.bench.editor;
            return { flow: editor.flow.innerHTML, entry: editor.history.current!.html };
          });
        expect(await step()).toEqual({ flow: c.html, entry: c.html });
        await page.evaluate(() => window.bench.editor.history.undo());
        expect(await flowHtml(page)).toBe(c.body);
        await page.evaluate(() => window.bench.editor.history.redo());
        expect(await step()).toEqual({ flow: c.html, entry: c.html });
      });
    }
  }
});

test.describe('copy, cut and the fragment marker', () => {
  test('copy puts the marker and the selected HTML on the clipboard, text as plain text', async ({ page }) => {
    await openEditor(page, '<p>one <b>two</b></p><p>three</p>');
    await selectText(page, 'p', 4, 6);
    const clip = await copy(page, 'copy');
    expect(clip).toEqual({ html: '<span data-brinmorwrite-fragment></span><b>tw</b>', text: 'tw', prevented: true });
    expect((await history(page)).labels).toEqual(['Open']);
  });

  test('copy and cut with nothing selected are left to the browser', async ({ page }) => {
    await openEditor(page, '<p>one</p>');
    await selectText(page, 'p', 1);
    expect(await copy(page, 'copy')).toEqual({ html: '', text: '', prevented: false });
    expect(await copy(page, 'cut')).toEqual({ html: '', text: '', prevented: false });
    expect((await history(page)).labels).toEqual(['Open']);
  });

  test('a cut is one Cut step', async ({ page }) => {
    await openEditor(page, '<p>alpha</p><p>beta</p><p>gamma</p>');
    await selectText(page, 'p', 2, 0);
    await page.evaluate(() => {
      const flow = window.bench.editor.flow;
      document.getSelection()!.setBaseAndExtent(flow.children[0]!.firstChild!, 2, flow.children[2]!.firstChild!, 3);
    });
    const clip = await copy(page, 'cut');
    expect(clip.html).toBe('<span data-brinmorwrite-fragment></span><p>pha</p><p>beta</p><p>gam</p>');
    expect(await page.evaluate(() => window.bench.editor.text)).toBe('alma');
    expect(await history(page)).toEqual({ labels: ['Open', 'Cut'], index: 1 });
    await page.evaluate(() => window.bench.editor.history.undo());
    expect(await page.evaluate(() => window.bench.editor.text)).toBe('alpha\nbeta\ngamma');
  });

  test('text copied in the editor keeps its white space when pasted back; without the marker it collapses', async ({ page }) => {
    await openEditor(page, '<p style="white-space: pre-wrap">a   b\tc</p><p>x</p><p>y</p>');
    await selectText(page, 'p', 0, 7);
    const clip = await copy(page, 'copy');
    expect(clip.html).toBe('<span data-brinmorwrite-fragment></span>a   b\tc');

    await selectText(page, 'p:nth-child(2)', 1);
    await paste(page, { 'text/html': clip.html, 'text/plain': clip.text });
    await selectText(page, 'p:nth-child(3)', 1);
    await paste(page, { 'text/html': clip.html.replace('<span data-brinmorwrite-fragment></span>', ''), 'text/plain': clip.text });
    const texts = await page.locator('#flow p').allTextContents();
    expect(texts.slice(1)).toEqual(['xa   b\tc', 'ya b c']);
  });

  test('copy and paste with real keys round-trips through the clipboard', async ({ page }) => {
    await openEditor(page, '<p>first  second</p><p>end</p>');
    await selectText(page, 'p', 0, 14);
    await page.keyboard.press('Control+c');
    await selectText(page, 'p:nth-child(2)', 3);
    await page.keyboard.press('Control+v');
    expect(await page.locator('#flow p').nth(1).textContent()).toBe('endfirst  second');
    expect((await history(page)).labels).toEqual(['Open', 'Paste']);
  });

  test('Ctrl+Shift+V pastes rich content as its plain text', async ({ page }) => {
    await openEditor(page, '<p><b>bold</b> words</p><p>end</p>');
    await selectText(page, 'p', 0, 10);
    await page.keyboard.press('Control+c');
    await selectText(page, 'p:nth-child(2)', 3);
    await page.keyboard.press('Control+Shift+V');
    expect(await page.locator('#flow p').nth(1).innerHTML()).toBe('endbold words');
    expect(await page.evaluate(() => window.bench.editor.input.plainPaste)).toBe(false);
  });

  test('a plain paste ignores the HTML but still inserts a copied picture', async ({ page }) => {
    await openEditor(page, '<p>ab</p>');
    await selectText(page, 'p', 1);
    await page.evaluate(() => (window.bench.editor.input.plainPaste = true));
    await paste(page, { 'text/html': '<b>rich</b>', 'text/plain': 'rich' }, false);
    expect(await flowHtml(page)).toBe('<p>arichb</p>');

    await page.evaluate(() => (window.bench.editor.input.plainPaste = true));
    await paste(page, {}, true);
    await expect(page.locator('#flow img')).toHaveCount(1);
    const img = await page.locator('#flow img').evaluate((img) => [img.getAttribute('width'), img.getAttribute('alt'), img.getAttribute('src')!.slice(0, 22)]);
    expect(img).toEqual(['1', '', 'data:image/png;base64,']);
    expect((await history(page)).labels).toEqual(['Open', 'Paste', 'Paste']);
  });
});

test.describe('insertContent', () => {
  test('in plain text it replaces the textarea selection and records one step', async ({ page }) => {
    await openEditor(page, '<p>hello world</p>');
    const out = await page.evaluate(() => {
      const editor = window.bench.editor;
      editor.setPlainText(true);
      editor.commit('Switch to plain text');
      editor.plainInput!.setSelectionRange(6, 11);
      editor.insertContent({ html: '<p>big</p><p>planet</p>' }, 'Paste');
      const afterHtml = [editor.plainInput!.value, editor.plainInput!.selectionStart] as const;
      editor.insertContent({ html: '<p>ignored</p>', text: '' }, 'Paste');
      return { afterHtml, value: editor.plainInput!.value, labels: editor.history.states.map((s) => s.label) };
    });
    expect(out).toEqual({
      afterHtml: ['hello big\nplanet', 16],
      value: 'hello big\nplanet',
      labels: ['Open', 'Switch to plain text', 'Paste'],
    });
  });

  test('with neither HTML nor text nothing happens', async ({ page }) => {
    await openEditor(page, '<p>a</p>');
    await page.evaluate(() => window.bench.editor.insertContent({ html: '   ', text: '' }, 'Paste'));
    expect((await history(page)).labels).toEqual(['Open']);
  });
});

test.describe('HTML another program offers, as WebKit hands it to the page', () => {
  // The look of WebKit's blank page that it writes on every top-level element
  // (taken from the real window's paste events).
  const LOOK =
    'caret-color: rgb(0, 0, 0); color: rgb(0, 0, 0); font-style: normal; font-variant-caps: normal; font-weight: 400; ' +
    'letter-spacing: normal; orphans: auto; text-align: start; text-indent: 0px; text-transform: none; ' +
    'white-space: normal; widows: auto; word-spacing: 0px; -webkit-tap-highlight-color: rgba(0, 0, 0, 0.4); ' +
    '-webkit-text-stroke-width: 0px; text-decoration: none;';
  const cases: { name: string; offered: string; html: string }[] = [
    {
      name: 'a heading and a list arrive bare, in the document\'s own look',
      offered: `<h1 style="${LOOK.replace(' font-weight: 400;', '')}">Title</h1><ul style="${LOOK}"><li>a</li></ul>`,
      html: '<h1>Title</h1><ul><li>a</li></ul><p><br></p>',
    },
    {
      name: 'colours and weights the other program set stay',
      offered:
        `<h2 style="${LOOK.replace('caret-color: rgb(0, 0, 0); color: rgb(0, 0, 0); ', '')} color: rgb(192, 0, 0);">R</h2>` +
        `<p style="${LOOK}"><span style="color: black; font-weight: normal;">B</span></p>`,
      html: '<h2 style="color: rgb(192, 0, 0);">R</h2><p><span style="color: black; font-weight: normal;">B</span></p>',
    },
    {
      name: 'loose text loses the span that carried the look',
      offered:
        `<span style="${LOOK} font-family: -webkit-standard; font-size: medium; display: inline !important; float: none;">Hello</span>` +
        `<b style="${LOOK.replace(' font-weight: 400;', '')}">world</b>`,
      html: '<p>Hello<b>world</b></p>',
    },
  ];
  for (const c of cases) {
    for (const how of ['paste', 'drop'] as const) {
      test(`${c.name} (${how})`, async ({ page }) => {
        await openEditor(page, '<p><br></p>');
        await selectText(page, 'p', 0);
        await (how === 'paste' ? paste : drop)(page, { 'text/html': c.offered });
        expect(await flowHtml(page)).toBe(c.html);
      });
    }
  }

  test('HTML copied in the editor keeps its top-level look', async ({ page }) => {
    await openEditor(page, '<p><br></p>');
    await selectText(page, 'p', 0);
    await paste(page, { 'text/html': '<span data-brinmorwrite-fragment></span><span style="color: rgb(0, 0, 0);">black</span>' });
    expect(await flowHtml(page)).toBe('<p><span style="color: rgb(0, 0, 0);">black</span></p>');
  });
});

test.describe('drops', () => {
  for (const withoutCaretPosition of [false, true]) {
    const variant = withoutCaretPosition ? ' (caretRangeFromPoint)' : '';
    test(`content dropped from outside goes to the drop point as one Drop step${variant}`, async ({ page }) => {
      await openEditor(page, '<p>alpha beta</p>', { withoutCaretPosition });
      const point = await page.evaluate(() => {
        const text = window.bench.editor.flow.querySelector('p')!.firstChild!;
        const r = document.createRange();
        r.setStart(text, 6);
        r.setEnd(text, 7);
        const box = r.getBoundingClientRect();
        return { x: box.left + 1, y: box.top + box.height / 2 };
      });
      expect(await drop(page, { 'text/html': '<i>new</i>', 'text/plain': 'new' }, point)).toBe(true);
      expect(await flowHtml(page)).toBe('<p>alpha <i>new</i>beta</p>');
      expect((await history(page)).labels).toEqual(['Open', 'Drop']);
    });
  }

  test('a drop while dragging from the flow is left to the browser', async ({ page }) => {
    await openEditor(page, '<p>alpha</p>');
    const prevented = await page.evaluate(() => {
      const editor = window.bench.editor;
      editor.flow.dispatchEvent(new DragEvent('dragstart', { bubbles: true }));
      const transfer = new DataTransfer();
      transfer.setData('text/plain', 'x');
      const event = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
      editor.flow.dispatchEvent(event);
      editor.flow.dispatchEvent(new DragEvent('dragend', { bubbles: true }));
      return [event.defaultPrevented, editor.input.dragging];
    });
    expect(prevented).toEqual([false, false]);
    expect((await history(page)).labels).toEqual(['Open']);
  });
});

test.describe('selection on the page sheets', () => {
  /** A point in the left margin of the first page, level with the given paragraph. */
  async function marginPoint(page: Page, index: number): Promise<{ x: number; y: number }> {
    return page.evaluate((index) => {
      const p = window.bench.editor.flow.children[index]!.getBoundingClientRect();
      const sheet = document.querySelector('#sheets .sheet')!.getBoundingClientRect();
      return { x: (sheet.left + p.left) / 2, y: p.top + p.height / 2 };
    }, index);
  }

  test('a press in the margin released without moving keeps the selection', async ({ page }) => {
    await openEditor(page, '<p>alpha</p><p>beta</p><p>gamma</p>');
    await selectText(page, 'p:nth-child(2)', 1, 3);
    const at = await marginPoint(page, 0);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x + 3, at.y);
    await page.mouse.up();
    expect(await selectionOffsets(page)).toEqual([6, 8]);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('flow');
  });

  for (const withoutCaretPosition of [false, true]) {
    const variant = withoutCaretPosition ? ' (caretRangeFromPoint)' : '';
    test(`dragging 4 px from the margin selects from the nearest text position${variant}`, async ({ page }) => {
      await openEditor(page, '<p>alpha</p><p>beta</p><p>gamma</p>', { withoutCaretPosition });
      const from = await marginPoint(page, 0);
      const to = await marginPoint(page, 2);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 4, from.y);
      expect(await selectionOffsets(page)).toEqual([0, 0]);
      expect(await page.evaluate(() => window.bench.editor.input.selectingText)).toBe(true);
      await page.mouse.move(to.x, to.y, { steps: 3 });
      await page.mouse.up();
      expect(await selectionOffsets(page)).toEqual([0, 9]);
      expect(await page.evaluate(() => window.bench.editor.input.selectingText)).toBe(false);
      // The recorded selection reached the history at the release.
      expect(await page.evaluate(() => window.bench.editor.history.current!.sel)).toEqual({
        anchor: { path: [0], chars: 0 },
        focus: { path: [2], chars: 0 },
      });
    });
  }

  test('Shift+press on a sheet extends the current selection', async ({ page }) => {
    await openEditor(page, '<p>alpha</p><p>beta</p><p>gamma</p>');
    await selectText(page, 'p:nth-child(2)', 2);
    const at = await page.evaluate(() => {
      const p = window.bench.editor.flow.children[2]!.getBoundingClientRect();
      const sheet = document.querySelector('#sheets .sheet')!.getBoundingClientRect();
      return { x: (sheet.right + p.right) / 2, y: p.top + p.height / 2 };
    });
    await page.keyboard.down('Shift');
    await page.mouse.click(at.x, at.y);
    await page.keyboard.up('Shift');
    expect(await selectionOffsets(page)).toEqual([7, 14]);
  });

  test('auto-scroll moves 4 px a frame 12 px inside the bottom edge and 24 px a frame far below it', async ({ page }) => {
    const blocks = Array.from({ length: 12 }, (_, i) => `<p style="height:400px;margin:0">block ${i}</p>`).join('');
    await openEditor(page, blocks);
    const stageBox = await page.evaluate(() => {
      const editor = window.bench.editor;
      editor.paginator.flush();
      const stack = editor.paginator.stack;
      const zoomBox = document.getElementById('zoom-box')!;
      zoomBox.style.width = stack.style.width;
      zoomBox.style.height = stack.style.height;
      const stage = document.getElementById('stage')!;
      stage.scrollTop = 0;
      const r = stage.getBoundingClientRect();
      return { left: r.left, top: r.top, bottom: r.bottom, scrollable: stage.scrollHeight - stage.clientHeight };
    });
    expect(stageBox.scrollable).toBeGreaterThan(2000);

    const from = await marginPoint(page, 0);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x, from.y + 10);

    const steps = async (): Promise<number[]> =>
      page.evaluate(
        () =>
          new Promise<number[]>((resolve) => {
            const stage = document.getElementById('stage')!;
            const seen: number[] = [];
            const sample = (): void => {
              seen.push(stage.scrollTop);
              if (seen.length < 8) requestAnimationFrame(sample);
              else resolve(seen.slice(1).map((v, i) => v - seen[i]!));
            };
            requestAnimationFrame(sample);
          }),
      );

    await page.mouse.move(from.x, stageBox.bottom - 12);
    const slow = await steps();
    await page.mouse.move(from.x, stageBox.bottom + 48);
    const fast = await steps();
    await page.mouse.move(from.x, stageBox.bottom + 300);
    const capped = await steps();
    await page.mouse.up();
    const after = await steps();

    expect(new Set(slow)).toEqual(new Set([4]));
    expect(new Set(fast)).toEqual(new Set([24]));
    expect(new Set(capped)).toEqual(new Set([24]));
    expect(new Set(after)).toEqual(new Set([0]));
    // The selection followed the scrolling down the document.
    const [anchor, focus] = (await selectionOffsets(page))!;
    // The press lies level with the tall first block, below its one line of text: the end of that line.
    expect(anchor).toBe('block 0'.length);
    expect(focus).toBeGreaterThanOrEqual('block 0block 1'.length);
  });

  test('auto-scroll step on one axis, near and past either edge', async ({ page }) => {
    await openEditor(page);
    const sheet = await pageModule<typeof import('../../web/editor/sheet_selection')>(page, 'web/editor/sheet_selection.ts');
    const cases: [number, number][] = [
      [500, 0], [24, 0], [976, 0], [12, -4], [0, -8], [-48, -24], [-500, -24], [988, 4], [1000, 8], [1048, 24], [1500, 24],
    ];
    const got = await sheet.evaluate((m, ps) => ps.map((p) => m.autoScrollStep(p, 0, 1000)), cases.map(([p]) => p));
    expect(got).toEqual(cases.map(([, step]) => step));
  });
});
