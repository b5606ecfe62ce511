// The body editor in Chromium against the real core: input events become
// labelled history steps, runs merge, keys and clicks seal, Tab rules, modes,
// selection paths and the text helpers.
import { test, expect, pageModule } from './fixtures';
import { advance, flowHtml, history, openEditor, openInPlainText, selectText, selectionOffsets } from './editor_harness';

test.describe('input types to steps', () => {
  const cases: [string, string, string | null][] = [
    ['insertText', 'Typing', 'typing'],
    ['insertTextPlaceholder', 'Typing', 'typing'],
    ['insertReplacementText', 'Typing', 'typing'],
    ['insertCompositionText', 'Typing', 'typing'],
    ['insertParagraph', 'Typing', 'typing'],
    ['insertLineBreak', 'Typing', 'typing'],
    ['deleteByCut', 'Cut', null],
    ['deleteByDrag', 'Move', 'drag'],
    ['insertFromDrop', 'Move', 'drag'],
    ['deleteContentBackward', 'Delete', 'delete'],
    ['deleteWordForward', 'Delete', 'delete'],
    ['insertFromPaste', 'Paste', null],
    ['formatBold', 'Format', null],
    ['insertOrderedList', 'Edit', null],
    ['historyUndo', 'Edit', null],
    ['', 'Edit', null],
  ];
  test('each input type maps to its label and merging key', async ({ page }) => {
    await openEditor(page);
    const got = await page.evaluate(
      (types) => types.map((t) => window.bench.module.inputTypeStep(t)),
      cases.map(([t]) => t),
    );
    expect(got).toEqual(cases.map(([, label, key]) => [label, key]));
  });
});

test.describe('history steps from real input', () => {
  test('loading an empty body gives one empty paragraph and one entry named by the load', async ({ page }) => {
    await openEditor(page);
    await page.evaluate(() => window.bench.editor.load('', 'New document'));
    expect(await flowHtml(page)).toBe('<p><br></p>');
    expect(await history(page)).toEqual({ labels: ['New document'], index: 0 });
  });

  test('a burst of typing, Enter included, is one step; a pause of 1.5 s starts the next', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await page.keyboard.press('End');
    await page.keyboard.type('hello');
    await page.keyboard.press('Enter');
    await page.keyboard.type('world');
    await advance(page, 1400);
    await page.keyboard.type('!');
    expect(await history(page)).toEqual({ labels: ['Open', 'Typing'], index: 1 });
    await advance(page, 1500);
    await page.keyboard.type('?');
    expect(await history(page)).toEqual({ labels: ['Open', 'Typing', 'Typing'], index: 2 });
    expect(await page.evaluate(() => window.bench.editor.text)).toBe('xhello\nworld!?');
  });

  for (const key of ['ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']) {
    test(`${key} seals the typing step`, async ({ page }) => {
      await openEditor(page, '<p>x</p>');
      await page.keyboard.type('ab');
      await page.keyboard.press(key);
      await page.keyboard.type('c');
      expect((await history(page)).labels).toEqual(['Open', 'Typing', 'Typing']);
    });
  }

  test('a click in the flow seals the typing step', async ({ page }) => {
    await openEditor(page, '<p>first paragraph</p><p>second</p>');
    await page.keyboard.type('ab');
    await page.locator('#flow p').nth(1).click();
    await page.keyboard.type('c');
    expect((await history(page)).labels).toEqual(['Open', 'Typing', 'Typing']);
  });

  test('the first keystroke after a save starts a new step, the next merges into it', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await page.keyboard.type('ab');
    await page.evaluate(() => window.bench.editor.history.markSaved());
    await page.keyboard.type('c');
    await page.keyboard.type('d');
    expect((await history(page)).labels).toEqual(['Open', 'Typing', 'Typing']);
    expect(await page.evaluate(() => window.bench.editor.history.current!.html)).toBe('<p>abcdx</p>');
  });

  test('a run of Backspace is one Delete step and typing after it is a new Typing step', async ({ page }) => {
    await openEditor(page, '<p>abcdef</p>');
    await page.keyboard.press('End');
    for (let i = 0; i < 4; i++) await page.keyboard.press('Backspace');
    await page.keyboard.type('Z');
    expect((await history(page)).labels).toEqual(['Open', 'Delete', 'Typing']);
    expect(await flowHtml(page)).toBe('<p>abZ</p>');
  });

  test('drag-moving a word inside the flow is one Move step', async ({ page }) => {
    await openEditor(page, '<p>alpha beta gamma</p>');
    await selectText(page, 'p', 6, 10);
    const box = await page.evaluate(() => {
      const r = document.getSelection()!.getRangeAt(0).getBoundingClientRect();
      const p = document.querySelector('#flow p')!.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, end: p.right - 2 };
    });
    await page.mouse.move(box.x, box.y);
    await page.mouse.down();
    await page.mouse.move(box.x + 20, box.y, { steps: 5 });
    await page.mouse.move(box.end, box.y, { steps: 5 });
    await page.mouse.up();
    const text = await page.evaluate(() => window.bench.editor.text);
    expect(text.replace(/\s+/g, ' ').trim()).not.toBe('alpha beta gamma');
    expect(text).toContain('beta');
    expect((await history(page)).labels).toEqual(['Open', 'Move']);
  });

  test('undo brings back the selection the target entry last recorded', async ({ page }) => {
    await openEditor(page, '<p>one two three</p>');
    await selectText(page, 'p', 4, 7);
    // The selection reaches the current entry through the document's selectionchange.
    await page.waitForFunction(() => window.bench.editor.history.current!.sel?.focus.chars === 7);
    await page.keyboard.type('2');
    await selectText(page, 'p', 0, 0);
    expect(await page.evaluate(() => window.bench.editor.text)).toBe('one 2 three');
    await page.evaluate(() => window.bench.editor.history.undo());
    expect(await page.evaluate(() => window.bench.editor.text)).toBe('one two three');
    expect(await selectionOffsets(page)).toEqual([4, 7]);
    await page.evaluate(() => window.bench.editor.history.redo());
    expect(await page.evaluate(() => window.bench.editor.text)).toBe('one 2 three');
  });

  test('an edit that fails anywhere puts the flow, its selection and the history back, and the error reaches the caller', async ({ page }) => {
    // [why, what fails: the change itself, recording its step, or a listener after the step was recorded]
    const rows: [string, 'change' | 'capture' | 'listener'][] = [
      ['the change throws after changing the flow', 'change'],
      ['recording the step throws', 'capture'],
      ['a change listener throws after the step was recorded', 'listener'],
    ];
    for (const [why, failing] of rows) {
      await openEditor(page, '<p>one</p><p>two</p>');
      await selectText(page, 'p:nth-child(2)', 1, 3);
      const outcome = await page.evaluate((failing) => {
        const editor = window.bench.editor;
        const history = editor.history;
        const removeFailingPart =
          failing === 'capture'
            ? history.addPart({
                capture: () => {
                  throw new Error('boom');
                },
                apply: (_entry, applyBody) => applyBody(),
              })
            : () => {};
        let listening = failing === 'listener';
        editor.on('change', () => {
          if (listening) throw new Error('boom');
        });
        let message = '';
        try {
          editor.edit('Broken', () => {
            editor.flow.firstElementChild!.remove();
            editor.flow.append(document.createElement('table'));
            if (failing === 'change') throw new Error('boom');
          });
        } catch (e) {
          message = (e as Error).message;
        }
        removeFailingPart();
        listening = false;
        const sel = document.getSelection()!;
        const after = {
          html: editor.flow.innerHTML,
          selected: sel.toString(),
          labels: history.states.map((s) => s.label),
          index: history.index,
          dirty: history.dirty,
        };
        // What the failed edit left behind is no part of the next step.
        const value = editor.edit('Fine', () => {
          editor.exec('insertText', 'X');
          return 42;
        });
        return { message, suppress: editor.input.suppress, after, value, next: editor.flow.innerHTML, labels: history.states.map((s) => s.label) };
      }, failing);
      expect(outcome, why).toEqual({
        message: 'boom',
        suppress: 0,
        after: { html: '<p>one</p><p>two</p>', selected: 'wo', labels: ['Open'], index: 0, dirty: false },
        value: 42,
        next: '<p>one</p><p>tX</p>',
        labels: ['Open', 'Fine'],
      });
    }
  });
});

test.describe('Tab', () => {
  test('in rich text Tab types a tab inside the typing step and Shift+Tab does nothing', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await page.keyboard.type('a');
    await page.keyboard.press('Tab');
    await page.keyboard.type('b');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.type('c');
    expect(await page.evaluate(() => window.bench.editor.text)).toBe('a\tbcx');
    expect((await history(page)).labels).toEqual(['Open', 'Typing']);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('flow');
  });

  test('a typed or inserted tab is a tab character of the paragraph, in no span of the browser\'s', async ({ page }) => {
    const step = () =>
      page.evaluate(() => {
        const editor = window.bench.editor;
        return { flow: editor.flow.innerHTML, entry: editor.history.current!.html };
      });
    await openEditor(page, '<p>x</p>');
    await page.keyboard.type('a');
    await page.keyboard.press('Tab');
    await page.keyboard.type('b');
    expect(await step()).toEqual({ flow: '<p>a\tbx</p>', entry: '<p>a\tbx</p>' });
    await page.evaluate(() => window.bench.editor.insertContent({ text: '\t' }, 'Agent insert'));
    expect(await step()).toEqual({ flow: '<p>a\tb\tx</p>', entry: '<p>a\tb\tx</p>' });
  });

  test('the spans the engines wrap a tab in give way to the tab; other spans that keep white space stay', async ({ page }) => {
    // [why, span added after "x", paragraph after the step]
    const rows: [string, string, string][] = [
      ['WebKit\'s tab span', '<span class="Apple-tab-span" style="white-space:pre">\t\t</span>', '<p>x\t\t</p>'],
      ['Chromium\'s tab span', '<span style="white-space: pre;">\t</span>', '<p>x\t</p>'],
      ['a span of text', '<span style="white-space:pre">a  b</span>', '<p>x<span style="white-space:pre">a  b</span></p>'],
      ['a coloured tab', '<span style="white-space:pre; color: red">\t</span>', '<p>x<span style="white-space:pre; color: red">\t</span></p>'],
      ['a tab span of another class', '<span class="note" style="white-space:pre">\t</span>', '<p>x<span class="note" style="white-space:pre">\t</span></p>'],
    ];
    for (const [why, span, after] of rows) {
      await openEditor(page, '<p>x</p>');
      const html = await page.evaluate((span) => {
        const editor = window.bench.editor;
        editor.edit('Edit', () => editor.flow.firstElementChild!.insertAdjacentHTML('beforeend', span));
        return editor.flow.innerHTML;
      }, span);
      expect(html, why).toBe(after);
    }
  });

  test('in a table Tab moves to the next cell, Shift+Tab back, and Tab in the last cell adds a row', async ({ page }) => {
    await openEditor(page, '<table><tbody><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></tbody></table><p>after</p>');
    await selectText(page, 'td', 1);
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.getSelection()!.toString())).toBe('b1');
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.getSelection()!.toString())).toBe('a1');
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.getSelection()!.toString())).toBe('a1');
    await selectText(page, 'tr:nth-child(2) td:nth-child(2)', 2);
    await page.keyboard.press('Tab');
    expect(await page.locator('#flow tr').count()).toBe(3);
    expect((await history(page)).labels).toEqual(['Open', 'Insert row']);
    await page.keyboard.type('new');
    expect(await page.locator('#flow tr').nth(2).locator('td').first().textContent()).toBe('new');
  });

  test('in plain text Tab and Shift+Tab each insert a tab as a step of its own', async ({ page }) => {
    await openInPlainText(page, '<p>ab</p>');
    await page.evaluate(() => window.bench.editor.plainInput!.setSelectionRange(1, 1));
    await page.keyboard.type('x');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    const state = await page.evaluate(() => ({
      value: window.bench.editor.plainInput!.value,
      caret: window.bench.editor.plainInput!.selectionStart,
      labels: window.bench.editor.history.states.map((s) => s.label),
    }));
    expect(state).toEqual({
      value: 'ax\t\tb',
      caret: 4,
      labels: ['Open', 'Switch to plain text', 'Typing', 'Tab', 'Tab'],
    });
  });
});

test.describe('plain text', () => {
  test('undo brings back the caret the person left before the next step, however the step came', async ({ page }) => {
    await openInPlainText(page, '<p>one two</p>');
    const undoneTo = () =>
      page.evaluate(() => {
        const { history, plainInput } = window.bench.editor;
        history.undo();
        const caret = [plainInput!.selectionStart, plainInput!.selectionEnd];
        history.redo();
        return caret;
      });
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    // [how the caret is left, how the next step comes, the caret an undo of that step brings back]
    const rows: [string, () => Promise<void>, () => Promise<void>, number[]][] = [
      ['a key, then typing', () => page.keyboard.press('Home'), () => page.keyboard.type('?'), [0, 0]],
      ['a selection by keys, then typing over it', () => page.keyboard.press('Shift+ArrowRight'), () => page.keyboard.type('x'), [1, 2]],
      [
        'set by a caller, then an insertion',
        () => page.evaluate(() => window.bench.editor.plainInput!.setSelectionRange(4, 4)),
        () => page.evaluate(() => void window.bench.editor.insertContent({ text: '-' }, 'Agent insert')),
        [4, 4],
      ],
    ];
    for (const [why, leave, step, caret] of rows) {
      await leave();
      await step();
      expect(await undoneTo(), why).toEqual(caret);
    }
  });
});

test.describe('modes', () => {
  test('switching to plain text makes lines of paragraphs, and back one paragraph per line', async ({ page }) => {
    await openEditor(page, '<p>one</p><p><br></p><p>two &amp; <b>three</b></p>');
    const result = await page.evaluate(() => {
      const editor = window.bench.editor;
      const events = window.bench.events;
      events.length = 0;
      editor.setPlainText(true);
      const text = editor.plainInput!.value;
      const html = editor.html;
      editor.setPlainText(false, editor.html);
      editor.setPlainText(false);
      return { text, html, back: editor.flow.innerHTML, modes: events.filter((e) => e === 'mode').length };
    });
    expect(result).toEqual({
      text: 'one\n\ntwo & three',
      html: '<p>one</p><p><br></p><p>two &amp; three</p>',
      back: '<p>one</p><p><br></p><p>two &amp; three</p>',
      modes: 2,
    });
  });

  test('undo across a mode switch brings the other mode back with its own selection', async ({ page }) => {
    await openEditor(page, '<p>hello</p><p>world</p>');
    await page.evaluate(() => {
      const editor = window.bench.editor;
      editor.setPlainText(true);
      editor.commit('Switch to plain text');
      editor.plainInput!.setSelectionRange(2, 4);
      editor.plainInput!.dispatchEvent(new Event('select'));
      editor.setPlainText(false);
      editor.commit('Switch to word processor');
    });
    await page.evaluate(() => window.bench.editor.history.undo());
    const state = await page.evaluate(() => {
      const input = window.bench.editor.plainInput!;
      return { plain: window.bench.editor.plainText, sel: [input.selectionStart, input.selectionEnd] };
    });
    expect(state).toEqual({ plain: true, sel: [2, 4] });
    await page.evaluate(() => window.bench.editor.history.undo());
    expect(await page.evaluate(() => [window.bench.editor.plainText, window.bench.editor.flow.innerHTML])).toEqual([
      false,
      '<p>hello</p><p>world</p>',
    ]);
  });
});

test.describe('text helpers', () => {
  const counts: [string, number][] = [
    ['', 0],
    ['<p><br></p><p> </p>', 0],
    ['<p>one two</p><p>three</p>', 3],
    ['<p>don\'t  stop—now</p>', 2],
    ['<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>', 2],
  ];
  for (const [html, count] of counts) {
    test(`wordCount of ${JSON.stringify(html)} is ${count}`, async ({ page }) => {
      await openEditor(page, html);
      expect(await page.evaluate(() => window.bench.editor.wordCount())).toBe(count);
    });
  }

  test('the running word count follows changes to, into, out of and between paragraphs, several in one batch', async ({ page }) => {
    await openEditor(page, '<p>one two</p><p>three <b>four</b></p><p>five</p><ul><li>six seven</li></ul>');
    const words = await pageModule<typeof import('../../web/editor/word_count')>(page, 'web/editor/word_count.ts');
    const childChanges = await pageModule<typeof import('../../web/editor/flow_child_changes')>(page, 'web/editor/flow_child_changes.ts');
    const seen = await page.evaluate(([words, c]) => {
      const { editor } = window.bench;
      const flow = editor.flow;
      const p = (n: number) => flow.children[n]!;
      const changes: [string, () => void][] = [
        ['text typed into a paragraph', () => ((p(0).firstChild as Text).data += ' more')],
        ['text inside an inline element', () => (p(1).querySelector('b')!.textContent = 'four and five')],
        ['a paragraph added', () => flow.insertBefore(Object.assign(document.createElement('p'), { textContent: 'a b c' }), p(1))],
        ['a paragraph removed', () => p(2).remove()],
        ['a paragraph moved to the end', () => flow.append(p(0))],
        ['a paragraph changed, then taken out', () => {
          (p(0).firstChild as Text).data = 'x y z w';
          p(0).remove();
        }],
        ['a paragraph taken out, changed, put back', () => {
          const out = p(0);
          out.remove();
          out.textContent = 'back with four';
          flow.prepend(out);
        }],
        ['an item added to a list', () => p(flow.children.length - 2).append(Object.assign(document.createElement('li'), { textContent: 'eight' }))],
        ['the whole flow replaced', () => (flow.innerHTML = '<p>new text here</p><p>and</p>')],
      ];
      return changes.map(([name, change]) => {
        editor.wordCount();
        change();
        return { name, running: editor.wordCount(), fresh: words.flowWordCounts(new c.FlowChildChanges(flow)).sum() };
      });
    }, [words, childChanges] as const);
    for (const { name, running, fresh } of seen) expect({ name, count: running }).toEqual({ name, count: fresh });
    expect(seen.at(-1)!.running).toBe(4);
  });

  test('the HTML and the word count both see a change made and read in one task, whichever of them reads it first', async ({ page }) => {
    const start = '<p>one two</p><p>three <b>four</b></p><p>five</p>';
    await openEditor(page, start);
    const words = await pageModule<typeof import('../../web/editor/word_count')>(page, 'web/editor/word_count.ts');
    const childChanges = await pageModule<typeof import('../../web/editor/flow_child_changes')>(page, 'web/editor/flow_child_changes.ts');
    const seen = await page.evaluate(([words, c, start]) => {
      const { editor } = window.bench;
      const flow = editor.flow;
      const p = (n: number) => flow.children[n]!;
      const steps: [string, () => void][] = [
        ['text typed into a paragraph', () => ((p(0).firstChild as Text).data += ' six')],
        ['a word inside an inline element', () => (p(1).querySelector('b')!.textContent = 'four and more')],
        ['a paragraph taken out, changed, put back', () => {
          const out = p(2);
          out.remove();
          out.textContent = 'five back';
          flow.append(out);
        }],
        ['a paragraph added', () => flow.prepend(Object.assign(document.createElement('p'), { textContent: 'new words' }))],
      ];
      const rounds = (['html', 'words'] as const).flatMap((first) => steps.map(([name, step]) => ({ first, name, step })));
      return rounds.map(({ first, name, step }) => {
        flow.innerHTML = start;
        void editor.html;
        editor.wordCount();
        step();
        if (first === 'html') void editor.html;
        else editor.wordCount();
        return {
          name: `${name}, read first by ${first}`,
          html: editor.html === flow.innerHTML,
          words: editor.wordCount() === words.flowWordCounts(new c.FlowChildChanges(flow)).sum(),
        };
      });
    }, [words, childChanges, start] as const);
    for (const { name, html, words } of seen) expect({ name, html, words }).toEqual({ name, html: true, words: true });
  });

  test('wordCount in plain text counts the textarea', async ({ page }) => {
    await openEditor(page, '<p>a b</p>');
    await page.evaluate(() => {
      window.bench.editor.setPlainText(true);
      window.bench.editor.plainInput!.value = ' one\ttwo\nthree  ';
    });
    expect(await page.evaluate(() => window.bench.editor.wordCount())).toBe(3);
  });
});

test.describe('normalising the flow', () => {
  const cases: [string, string][] = [
    ['text only', '<p>text only</p>'],
    ['<b>a</b> <i>b</i><p>c</p>tail', '<p><b>a</b> <i>b</i></p><p>c</p><p>tail</p>'],
    ['<p>a</p>\n  <p>b</p><!-- note -->', '<p>a</p><p>b</p>'],
    ['<h1>t</h1><span>s</span><table><tbody><tr><td>c</td></tr></tbody></table>', '<h1>t</h1><p><span>s</span></p><table><tbody><tr><td>c</td></tr></tbody></table>'],
    ['<!-- only a comment -->', '<p><br></p>'],
    ['   ', '<p>   </p>'],
  ];
  for (const [input, output] of cases) {
    test(`${JSON.stringify(input)} becomes blocks only`, async ({ page }) => {
      await openEditor(page);
      await page.evaluate((html) => {
        const editor = window.bench.editor;
        editor.flow.innerHTML = html;
        editor.normalize();
      }, input);
      expect(await flowHtml(page)).toBe(output);
    });
  }

  test('typing into a normal flow does not search the whole flow for markers on each input', async ({ page }) => {
    await openEditor(page, '<p>one</p><p>two</p><p>three</p>');
    await page.evaluate(() => {
      const flow = window.bench.editor.flow;
      const text = flow.children[1]!.firstChild!;
      document.getSelection()!.setBaseAndExtent(text, 3, text, 3);
      window.bench.editor.normalize();
      const query = flow.querySelector.bind(flow);
      (window as unknown as { searches: number }).searches = 0;
      flow.querySelector = ((selector: string) => {
        (window as unknown as { searches: number }).searches += 1;
        return query(selector);
      }) as typeof flow.querySelector;
    });
    await page.keyboard.type('abc');
    expect(await page.evaluate(() => (window as unknown as { searches: number }).searches)).toBe(0);
    expect(await flowHtml(page)).toBe('<p>one</p><p>twoabc</p><p>three</p>');
  });

  // Each change comes after the flow was found normal, so only its own records can tell.
  const later: [string, string][] = [
    ['flow.append("loose")', '<p>a</p><p>b</p><p>loose</p>'],
    ['flow.lastElementChild.append(Object.assign(document.createElement("font"), { face: "daviridurodoviru0", textContent: "z" }))', '<p>a</p><p>b<span style="font-size: 14pt;">z</span></p>'],
    ['const f = document.createElement("font"); f.textContent = "x"; flow.firstElementChild.append(f); f.face = "daviridurodoviru0"', '<p>a<span style="font-size: 14pt;">x</span></p><p>b</p>'],
    ['const p = document.createElement("p"); p.innerHTML = "<font face=daviridurodoviru0>y</font>"; flow.append(p)', '<p>a</p><p>b</p><p><span style="font-size: 14pt;">y</span></p>'],
    ['flow.replaceChildren()', '<p><br></p>'],
    ['flow.firstElementChild.remove()', '<p>b</p>'],
  ];
  for (const [change, output] of later) {
    test(`after the flow was found normal, ${change} is still normalised`, async ({ page }) => {
      await openEditor(page, '<p>a</p><p>b</p>');
      await page.evaluate((change) => {
        const editor = window.bench.editor;
        editor.marks.push(['font-size', '14pt']);
        editor.normalize();
        new Function('flow', change)(editor.flow);
        editor.normalize();
      }, change);
      expect(await flowHtml(page)).toBe(output);
    });
  }

  test('marker fonts become styled spans; unknown markers are unwrapped; the selection stays', async ({ page }) => {
    await openEditor(page);
    const out = await page.evaluate(() => {
      const editor = window.bench.editor;
      editor.marks.push(['font-size', '14pt']);
      editor.flow.innerHTML =
        '<p>a<font face="daviridurodoviru0">b<span style="font-size: 9pt; color: red">c</span><span>d</span></font>' +
        '<font face="daviridurodoviru7">e</font></p>';
      const text = editor.flow.querySelector('span')!.firstChild!;
      document.getSelection()!.setBaseAndExtent(text, 1, text, 1);
      editor.normalize();
      const sel = document.getSelection()!;
      const r = document.createRange();
      r.setStart(editor.flow, 0);
      r.setEnd(sel.anchorNode!, sel.anchorOffset);
      return { html: editor.flow.innerHTML, caret: r.toString().length };
    });
    expect(out).toEqual({ html: '<p>a<span style="font-size: 14pt;">b<span style="color: red;">c</span>d</span>e</p>', caret: 3 });
  });
});

test.describe('selection paths', () => {
  test('capture and restore keep direction, and an index past the end lands on the last child', async ({ page }) => {
    await openEditor(page, '<p>alpha</p><p>be<b>ta</b> gamma</p><p>delta</p>');
    await selectText(page, 'p:nth-child(2)', 9, 3);
    const path = await page.evaluate(() => window.bench.module.captureSelection(window.bench.editor.flow));
    expect(path).toEqual({ anchor: { path: [1], chars: 9 }, focus: { path: [1, 0], chars: 1 } });
    await selectText(page, 'p', 0);
    await page.evaluate((path) => window.bench.module.restoreSelection(window.bench.editor.flow, path), path);
    expect(await selectionOffsets(page)).toEqual([14, 8]);

    const resolved = await page.evaluate(() => {
      const { flow } = window.bench.editor;
      window.bench.module.restoreSelection(flow, {
        anchor: { path: [7], chars: 2 },
        focus: { path: [7], chars: 99 },
      });
      const sel = document.getSelection()!;
      return [sel.anchorNode!.textContent, sel.anchorOffset, sel.focusNode === flow.lastElementChild, sel.focusOffset];
    });
    expect(resolved).toEqual(['delta', 2, true, 1]);
  });

  test('a selection whose offsets outlived the content they pointed into is captured at the ends of its nodes', async ({ page }) => {
    await openEditor(page, '<p>alpha</p><p>beta</p>');
    const path = await page.evaluate(() => {
      const { flow } = window.bench.editor;
      // WebKit can report such offsets after a flow's content was replaced; Chromium never does, so the
      // selection is the one WebKit reported: the flow past its last child and a text past its end.
      const stale = { rangeCount: 1, anchorNode: flow, anchorOffset: 5, focusNode: flow.lastElementChild!.firstChild, focusOffset: 60 };
      const getSelection = document.getSelection;
      document.getSelection = () => stale as unknown as Selection;
      try {
        return window.bench.module.captureSelection(flow);
      } finally {
        document.getSelection = getSelection;
      }
    });
    expect(path).toEqual({ anchor: { path: [], chars: 9 }, focus: { path: [1], chars: 4 } });
  });
});

test.describe("the places of the flow's children", () => {
  test('looked up after any change to the child list, they are the ones counting gives', async ({ page }) => {
    await openEditor(page, '<p>a</p><p>b</p><p>c</p>');
    const wrong = await page.evaluate(() => {
      const { flow, positions } = window.bench.editor;
      let seed = 7;
      const random = (n: number) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % n;
      };
      const makers = [
        () => document.createElement('p'),
        () => document.createElement('div'),
        () => document.createTextNode('loose text'),
        () => document.createComment('note'),
      ];
      const problems: string[] = [];
      for (let round = 0; round < 300; round++) {
        // A few changes in the same task, some before any look-up, so no observer has run in between.
        for (let change = random(3); change >= 0; change--) {
          const children = [...flow.childNodes];
          const at = children[random(children.length + 1)] ?? null;
          const kind = random(4);
          if (kind === 0 || children.length < 2) flow.insertBefore(makers[random(makers.length)]!(), at);
          else if (kind === 1) children[random(children.length)]!.remove();
          else if (kind === 2) flow.insertBefore(children[random(children.length)]!, at);
          else children[random(children.length)]!.appendChild(document.createElement('span'));
        }
        const nodes = [...flow.childNodes];
        const elements = [...flow.children];
        const probe = nodes[random(nodes.length)];
        if (!probe) continue;
        const nodeIndex = positions.nodeIndex(probe);
        if (nodeIndex !== nodes.indexOf(probe)) problems.push(`round ${round}: node ${nodeIndex} for ${nodes.indexOf(probe)}`);
        if (probe instanceof Element) {
          const elementIndex = positions.elementIndex(probe);
          if (elementIndex !== elements.indexOf(probe)) problems.push(`round ${round}: element ${elementIndex} for ${elements.indexOf(probe)}`);
        }
      }
      const gone = document.createElement('p');
      if (positions.nodeIndex(gone) !== -1 || positions.elementIndex(gone) !== -1) problems.push('a node outside the flow has a place');
      return problems;
    });
    expect(wrong).toEqual([]);
  });

  test('a keystroke at the end of a long document walks past none of the paragraphs before the caret', async ({ page }) => {
    const paragraphs = Array.from({ length: 3000 }, (_, i) => `<p>paragraph ${i}</p>`).join('');
    await openEditor(page, paragraphs);
    await page.evaluate(() => window.bench.editor.whenWhole());
    await selectText(page, 'p:last-child', 4);
    // The first keystroke may count the places once.
    await page.keyboard.press('x');
    await page.evaluate(() => {
      // Placing the pages out of sight is no part of a keystroke.
      window.bench.editor.paginator.flush();
      const walk = { steps: 0 };
      (window as unknown as { walk: typeof walk }).walk = walk;
      const indexOf = Array.prototype.indexOf;
      Array.prototype.indexOf = function (this: unknown[], ...args: Parameters<typeof indexOf>) {
        if ((this as unknown) instanceof HTMLCollection) walk.steps += this.length;
        return indexOf.apply(this, args);
      };
      for (const [proto, name] of [
        [Node.prototype, 'previousSibling'],
        [Node.prototype, 'nextSibling'],
        [Element.prototype, 'previousElementSibling'],
      ] as const) {
        const getter = Object.getOwnPropertyDescriptor(proto, name)!.get!;
        Object.defineProperty(proto, name, {
          configurable: true,
          get(this: Node) {
            walk.steps += 1;
            return getter.call(this);
          },
        });
      }
    });
    await page.keyboard.press('y');
    const steps = await page.evaluate(() => {
      const editor = window.bench.editor;
      // What the toolbar reads of the selection once a frame.
      editor.selection.blocks();
      editor.formatting.state();
      return { steps: (window as unknown as { walk: { steps: number } }).walk.steps, text: editor.flow.lastElementChild!.textContent };
    });
    expect(steps.text).toBe('paraxygraph 2999');
    expect(steps.steps).toBeLessThan(100);
  });
});

test.describe('what the selection touches', () => {
  test('element at the caret, top block and table cell for carets at text, element and flow positions', async ({ page }) => {
    await openEditor(
      page,
      '<p>a<b>bold</b></p><table><tbody><tr><td><img alt="i"></td><td>t</td></tr></tbody></table><div><p>inner</p></div>',
    );
    const got = await page.evaluate(() => {
      const editor = window.bench.editor;
      const flow = editor.flow;
      const at = (node: Node, offset: number): string[] => {
        flow.focus();
        document.getSelection()!.setBaseAndExtent(node, offset, node, offset);
        const top = editor.selection.topBlock();
        return [
          editor.selection.elementAtCaret()?.localName ?? 'none',
          top instanceof Element ? top.localName : String(top),
          editor.tables.cell()?.textContent ?? 'none',
        ];
      };
      const p = flow.children[0]!;
      const cells = flow.querySelectorAll('td');
      return [
        at(p.querySelector('b')!.firstChild!, 2),
        at(p, 1),
        at(cells[0]!, 0),
        at(cells[1]!.firstChild!, 1),
        at(flow, 2),
        at(flow, 3),
      ];
    });
    expect(got).toEqual([
      ['b', 'p', 'none'],
      ['b', 'p', 'none'],
      ['img', 'table', ''],
      ['td', 'table', 't'],
      ['div', 'div', 'none'],
      ['div', 'div', 'none'],
    ]);
  });

  test('the blocks of a selection are the innermost text blocks it touches, in order', async ({ page }) => {
    await openEditor(page, '<p>one</p><div><p>two</p><p>three</p></div><table><tbody><tr><td>c1</td><td>c2</td></tr></tbody></table><p>end</p>');
    // [why, anchor and focus: a selector (":flow" for the flow itself) with an offset into its first text or itself, blocks]
    type Point = [selector: string, offset: number];
    const rows: [string, Point, Point, string[]][] = [
      ['from a nested paragraph into a cell', [':scope > div > p', 1], ['td', 1], ['p:two', 'p:three', 'td:c1']],
      ['a caret in the last paragraph', [':scope > p:last-child', 1], [':scope > p:last-child', 1], ['p:end']],
      ['a caret in the second cell', ['td + td', 1], ['td + td', 1], ['td:c2']],
      ['from the first paragraph to the last', [':scope > p', 0], [':scope > p:last-child', 3], ['p:one', 'p:two', 'p:three', 'td:c1', 'td:c2', 'p:end']],
      ['backwards, from the last paragraph to the first', [':scope > p:last-child', 1], [':scope > p', 2], ['p:one', 'p:two', 'p:three', 'td:c1', 'td:c2', 'p:end']],
      ['between points of the flow around the box and the table', [':flow', 1], [':flow', 3], ['p:two', 'p:three', 'td:c1', 'td:c2']],
      ['a caret between two children of the flow touches neither', [':flow', 1], [':flow', 1], []],
      ['up to the end of the flow', [':scope > p:last-child', 0], [':flow', 4], ['p:end']],
    ];
    for (const [why, anchor, focus, blocks] of rows) {
      const names = await page.evaluate(([anchor, focus]) => {
        const editor = window.bench.editor;
        const flow = editor.flow;
        const node = ([selector, offset]: [string, number]): [Node, number] =>
          selector === ':flow' ? [flow, offset] : [flow.querySelector(selector)!.firstChild!, offset];
        flow.focus();
        document.getSelection()!.setBaseAndExtent(...node(anchor), ...node(focus));
        return editor.selection.blocks().map((el) => `${el.localName}:${el.textContent}`);
      }, [anchor, focus] as [Point, Point]);
      expect(names, why).toEqual(blocks);
    }
  });
});

test.describe('caret and layout', () => {
  test('caretY gives the caret on a later page in unpaginated flow coordinates', async ({ page }) => {
    const blocks = Array.from({ length: 4 }, (_, i) => `<p style="height:400px;margin:0">block ${i}</p>`).join('');
    await openEditor(page, blocks);
    const result = await page.evaluate(() => {
      const editor = window.bench.editor;
      editor.paginator.flush();
      editor.selection.caretTo(editor.flow.children[2]);
      const y = editor.caretY();
      return { y, page: editor.paginator.pageAt(y), pitch: editor.paginator.pitch };
    });
    // Block 2 would start at 800, past the first page's text area, so it opens page 2.
    expect(result.page).toBe(1);
    expect(result.y).toBeGreaterThanOrEqual(result.pitch);
    expect(result.y).toBeLessThan(result.pitch + 40);
  });

  test('events: load and each step emit change and layout; a selection emits selection', async ({ page }) => {
    await openEditor(page, '<p>a</p>');
    await page.evaluate(() => (window.bench.events.length = 0));
    await page.keyboard.type('b');
    await selectText(page, 'p', 0, 1);
    await page.waitForFunction(() => window.bench.events.includes('selection'));
    const events = await page.evaluate(() => window.bench.events);
    expect(events.slice(0, 2)).toEqual(['layout', 'change']);
  });
});
