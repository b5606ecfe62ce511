// Agents' calls through window.__brinmorwrite.call against the running
// application: every refusal with its exact text, the edge cases of each
// method, and the queue that keeps calls in order.
import type { Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { loadBody, openApp } from './app_page';
import type { AutomationEntry, AutomationOutcome } from '../../web/automation/contract';
import type { AutomationHost } from '../../web/automation/host';

test.use({ locale: 'en-US' });

type Call = [method: string, params?: unknown];

async function openAutomation(page: Page): Promise<void> {
  await openApp(page);
  await page.waitForFunction(() => window.__brinmorwrite?.call !== undefined);
}

/** Runs the calls one after another and answers every reply. */
function calls(page: Page, list: Call[]): Promise<AutomationOutcome[]> {
  return page.evaluate(async (list) => {
    const replies: AutomationOutcome[] = [];
    for (const [method, params] of list) replies.push(await window.__brinmorwrite!.call!(method, params));
    return replies;
  }, list);
}

async function last(page: Page, list: Call[]): Promise<AutomationOutcome> {
  return (await calls(page, list)).at(-1)!;
}

interface Body {
  html: string;
  entries: string[];
  dirty: boolean;
}

function body(page: Page): Promise<Body> {
  return page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    return { html: editor.flow.innerHTML, entries: editor.history.states.map((entry) => entry.label), dirty: editor.history.dirty };
  });
}

const UNSAVED = 'Unsaved work: save a copy first or explicitly pass discard_changes:true';

test('every refused call answers its exact sentence and leaves the document as it was', async ({ page }) => {
  await openAutomation(page);
  // [why, document mode, calls (the last one is refused), its message]
  const rows: [string, 'clean' | 'dirty' | 'plain', Call[], string][] = [
    ['an unknown name', 'clean', [['nope', {}]], 'Unknown command nope'],
    ['an inherited member is no method', 'clean', [['toString', {}]], 'Unknown command toString'],
    ['a constructor name is no method', 'clean', [['constructor']], 'Unknown command constructor'],
    ['new over unsaved work', 'dirty', [['new_document', {}]], UNSAVED],
    ['discard_changes must be the boolean true', 'dirty', [['new_document', { discard_changes: 'true' }]], UNSAVED],
    ['open over unsaved work', 'dirty', [['open_document', { name: 'a.txt', text: 'x' }]], UNSAVED],
    ['a name that is not text', 'clean', [['new_document', { name: 5 }]], 'name must be a string'],
    ['open without a name', 'clean', [['open_document', { text: 'x' }]], 'name must be a string'],
    ['open without text', 'clean', [['open_document', { name: 'a.txt' }]], 'text must be a string'],
    ['a fractional start', 'clean', [['select', { start: 2.5 }]], 'start must be an integer from 0 to 11'],
    ['a start written as text', 'clean', [['select', { start: '1' }]], 'start must be an integer from 0 to 11'],
    ['a start past the end', 'clean', [['select', { start: 12 }]], 'start must be an integer from 0 to 11'],
    ['an end before the start', 'clean', [['select', { start: 3, end: 1 }]], 'end must be an integer from 3 to 11'],
    ['a plain-text end past the end', 'plain', [['select', { start: 0, end: 5 }]], 'end must be an integer from 0 to 4'],
    ['insert without text', 'clean', [['insert_content', {}]], 'text must be a string'],
    ['a null html is still html', 'clean', [['insert_content', { html: null, text: 'x' }]], 'html must be a string'],
    ['replace without html', 'clean', [['replace_document', { text: 'x' }]], 'html must be a string'],
    ['align without a value', 'clean', [['format', { action: 'align' }]], 'Invalid alignment; use left, center, right, justify'],
    ['align with another word', 'clean', [['format', { action: 'align', value: 'middle' }]], 'Invalid alignment; use left, center, right, justify'],
    ['a zero font size', 'clean', [['format', { action: 'font_size', value: 0 }]], 'font_size must be 1..300 points'],
    ['a font size above 300', 'clean', [['format', { action: 'font_size', value: 301 }]], 'font_size must be 1..300 points'],
    ['a font size that is no number', 'clean', [['format', { action: 'font_size', value: 'big' }]], 'font_size must be 1..300 points'],
    ['a font family that is not text', 'clean', [['format', { action: 'font_family', value: 5 }]], 'value must be a string'],
    // A selection, so that an edit made before the refusal would leave a span behind.
    ['a font family the browser cannot read', 'clean', [['select', { start: 1, end: 4 }], ['format', { action: 'font_family', value: 'x"><img src=x onerror=alert(1)>' }]], 'Invalid CSS font family'],
    ['an empty font family', 'clean', [['select', { start: 1, end: 4 }], ['format', { action: 'font_family', value: '' }]], 'Invalid CSS font family'],
    ['a colour the browser does not know', 'clean', [['format', { action: 'color', value: 'reddish' }]], 'Invalid CSS colour'],
    ['a highlight that is not text', 'clean', [['format', { action: 'highlight', value: 5 }]], 'Invalid CSS colour'],
    ['markup is no colour', 'clean', [['format', { action: 'color', value: 'red"><script>' }]], 'Invalid CSS colour'],
    ['an unknown formatting action', 'clean', [['format', { action: 'shout' }]], 'Unknown formatting action'],
    ['formatting plain text', 'plain', [['format', { action: 'bold' }]], 'Formatting is unavailable in plain-text documents'],
    ['a table in plain text', 'plain', [['insert_table', { rows: 2, columns: 2 }]], 'Tables are unavailable in plain-text documents'],
    ['no rows', 'clean', [['insert_table', { rows: 0, columns: 2 }]], 'rows must be an integer from 1 to 100'],
    ['half a row', 'clean', [['insert_table', { rows: 1.5, columns: 2 }]], 'rows must be an integer from 1 to 100'],
    ['too many columns', 'clean', [['insert_table', { rows: 2, columns: 21 }]], 'columns must be an integer from 1 to 20'],
    ['an unknown paper size', 'clean', [['page_setup', { size: 'a3' }]], 'Invalid size; use a4, letter, legal, a5'],
    ['an unknown orientation', 'clean', [['page_setup', { orientation: 'up' }]], 'Invalid orientation; use portrait, landscape'],
    ['unknown margins', 'clean', [['page_setup', { margins: 'huge' }]], 'Invalid margins; use normal, narrow, moderate, wide, custom'],
    ['an unknown history action', 'clean', [['history', { action: 'rewind' }]], 'Use list, undo, redo or jump'],
    ['a jump past the last entry', 'clean', [['history', { action: 'jump', index: 1 }]], 'index must be an integer from 0 to 0'],
    ['a jump without an index', 'clean', [['history', { action: 'jump' }]], 'index must be an integer from 0 to 0'],
    ['a zoom written as text', 'clean', [['view', { zoom: '2' }]], 'zoom must be 0.25..3'],
    ['a zoom below a quarter', 'clean', [['view', { zoom: 0.2 }]], 'zoom must be 0.25..3'],
    ['a zoom above three', 'clean', [['view', { zoom: 3.01 }]], 'zoom must be 0.25..3'],
    ['no zoom', 'clean', [['view', {}]], 'zoom must be 0.25..3'],
  ];
  for (const [why, mode, list, message] of rows) {
    await loadBody(page, '<p>hello world</p>');
    await page.evaluate((mode) => {
      const app = window.__brinmorwrite!;
      if (mode === 'plain') app.editor.setPlainText(true, '<p>text</p>');
      if (mode === 'dirty') app.editor.history.markDirty();
    }, mode);
    const before = await body(page);
    const setup = await page.evaluate(() => JSON.stringify(window.__brinmorwrite!.doc.setup));
    expect(await last(page, list), why).toEqual({ ok: false, error: message });
    expect(await body(page), why).toEqual(before);
    expect(await page.evaluate(() => JSON.stringify(window.__brinmorwrite!.doc.setup)), why).toBe(setup);
    await page.evaluate(() => window.__brinmorwrite!.editor.setPlainText(false, '<p></p>'));
  }
});

test('format and insert_table change the selection through the editor, one labelled step each', async ({ page }) => {
  await openAutomation(page);
  // [why, format or insert_table params, body after, its step's label, body before]; "bc" is selected.
  const rows: [string, Call, RegExp, string, string?][] = [
    ['a size given as text is a number of points', ['format', { action: 'font_size', value: '12' }], /^<p>a<span style="font-size: 12pt;">bc<\/span>d<\/p>$/, 'Font size'],
    ['a family', ['format', { action: 'font_family', value: 'Georgia' }], /^<p>a<span style="font-family: Georgia;">bc<\/span>d<\/p>$/, 'Font'],
    ['a quoted family of several words', ['format', { action: 'font_family', value: '"Times New Roman"' }], /^<p>a<span style="font-family: &quot;Times New Roman&quot;;">bc<\/span>d<\/p>$/, 'Font'],
    ['alignment goes on the block', ['format', { action: 'align', value: 'center' }], /^<p style="text-align: center;">abcd<\/p>$/, 'Align'],
    ['a colour', ['format', { action: 'color', value: 'rgb(200, 0, 0)' }], /^<p>a<span style="color: rgb\(200, 0, 0\);">bc<\/span>d<\/p>$/, 'Font colour'],
    ['a highlight', ['format', { action: 'highlight', value: 'yellow' }], /^<p>a<span style="background-color: yellow;">bc<\/span>d<\/p>$/, 'Highlight'],
    ['clearing', ['format', { action: 'clear' }], /^<p>abcd<\/p>$/, 'Clear formatting', '<p>a<i>bc</i>d</p>'],
    ['a table at the caret', ['insert_table', { rows: 2, columns: 3 }], /<table[^>]*>.*(<tr>(<td[^>]*>.*?<\/td>){3}<\/tr>){2}.*<\/table>/, 'Insert table'],
  ];
  for (const [why, call, after, label, before = '<p>abcd</p>'] of rows) {
    await loadBody(page, before);
    const replies = await calls(page, [['select', { start: 1, end: 3 }], call]);
    expect(replies[1], why).toMatchObject({ ok: true });
    const { html, entries } = await body(page);
    expect(html, why).toMatch(after);
    expect(entries, why).toEqual(['Open', label]);
  }
  await loadBody(page, '<p><b>bold</b></p>');
  const state = await last(page, [['select', { start: 1 }], ['get_state']]);
  expect((state as { value: { formatting: object } }).value.formatting).toMatchObject({ bold: true, italic: false, table: false });
});

test('get_state and get_document report the document, selection, history and zoom in their order', async ({ page }) => {
  await openAutomation(page);
  const [state, document] = await calls(page, [['get_state'], ['get_document', {}]]);
  const zoom = await page.evaluate(() => window.__brinmorwrite!.editor.zoom);
  const expected = {
    document: {
      name: 'Untitled',
      dirty: false,
      setup: { size: 'a4', orientation: 'portrait', margins: 'normal' },
      type: 'document',
      format: 'docx',
      pages: 1,
      words: 0,
    },
    selection: '',
    formatting: await page.evaluate(() => window.__brinmorwrite!.editor.formatting.state()),
    history: { index: 0, entries: ['New document'] },
    zoom,
  };
  expect(state).toEqual({ ok: true, value: expected, summary: expected.document });
  expect(Object.keys((state as { value: object }).value)).toEqual(['document', 'selection', 'formatting', 'history', 'zoom']);
  expect(Object.keys(expected.document)).toEqual(Object.keys((state as { summary: object }).summary));
  const value = (document as { value: Record<string, unknown> }).value;
  expect(Object.keys(value)).toEqual(['html', 'text', 'document', 'selection', 'formatting', 'history', 'zoom']);
  expect([value.html, value.text]).toEqual(['<p><br></p>', '\n']);
});

test('the word count follows every kind of change from one answer to the next, as the editor counts', async ({ page }) => {
  await openAutomation(page);
  await loadBody(page, '<p>one two</p><p>three</p>');
  type Step = (page: Page) => Promise<unknown>;
  const inPage = (change: () => void): Step => (page) => page.evaluate(change);
  // [why, the change, words after]; each row starts from the document the one before left.
  const rows: [string, Step, number][] = [
    ['the loaded body', async () => {}, 3],
    ['a person typing at the end', async (page) => {
      await page.evaluate(() => {
        const editor = window.__brinmorwrite!.editor;
        editor.selection.caretTo(editor.flow.firstElementChild, true);
      });
      await page.keyboard.type(' four');
    }, 4],
    ['a paragraph split inside a word', async (page) => {
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('Enter');
    }, 5],
    ['an agent typing in at the caret', (page) => calls(page, [['insert_content', { text: 'six seven ' }]]), 7],
    ['a line break inside a paragraph parts two words', inPage(() => {
      window.__brinmorwrite!.editor.flow.lastElementChild!.innerHTML = 'joined<br>apart';
    }), 8],
    ['text changed in place', inPage(() => {
      (window.__brinmorwrite!.editor.flow.firstElementChild!.firstChild as Text).data = 'v w x y z';
    }), 10],
    ['a paragraph changed while out of the body, then put back', async (page) => {
      await page.evaluate(() => {
        const flow = window.__brinmorwrite!.editor.flow;
        (window as unknown as { taken: Element }).taken = flow.lastElementChild!;
        flow.lastElementChild!.remove();
      });
      await calls(page, [['get_state']]);
      await page.evaluate(() => {
        const taken = (window as unknown as { taken: Element }).taken;
        taken.textContent = 'five words in it now';
        window.__brinmorwrite!.editor.flow.append(taken);
      });
    }, 13],
    ['cells of a table', (page) => calls(page, [['replace_document', { html: '<table><tbody><tr><td>a</td><td>b c</td></tr></tbody></table><p>d</p>' }]]), 4],
    // Back to the last recorded step: the changes made around the editor were never steps.
    ['undo', (page) => calls(page, [['history', { action: 'undo' }]]), 7],
    ['plain text counts the text area', inPage(() => window.__brinmorwrite!.editor.setPlainText(true, '<p>one</p><p>two three</p>')), 3],
    ['back to the body', inPage(() => window.__brinmorwrite!.editor.setPlainText(false, '<p>only</p>')), 1],
    ['everything deleted', async (page) => {
      await calls(page, [['select', { all: true }]]);
      await page.keyboard.press('Delete');
    }, 0],
  ];
  for (const [why, step, words] of rows) {
    await step(page);
    const [state] = await calls(page, [['get_state']]);
    // Counted afresh from the whole text, beside the answer's kept count.
    const counted = await page.evaluate(() => {
      const editor = window.__brinmorwrite!.editor;
      const text = editor.plainText ? editor.plainInput!.value : editor.flow.innerText;
      return text.match(/\S+/g)?.length ?? 0;
    });
    expect([(state as { summary: { words: number } }).summary.words, counted], why).toEqual([words, words]);
  }
});

test('select counts code units over text nodes without separators between blocks', async ({ page }) => {
  await openAutomation(page);
  // [why, body, select params, selected text, what an insertion of "X" there leaves, when the browser's own]
  const rows: [string, string, object, string, string | null][] = [
    ['a caret when there is no end', '<p>hello</p>', { start: 3 }, '', '<p>helXlo</p>'],
    ['a range inside one paragraph', '<p>hello</p>', { start: 1, end: 4 }, 'ell', '<p>hXo</p>'],
    ['a boundary lands at the end of the earlier node', '<p>ab</p><p>cd</p>', { start: 2 }, '', '<p>abX</p><p>cd</p>'],
    // How the browser joins the two blocks is its own affair.
    ['blocks join without a separator', '<p>ab</p><p>cd</p>', { start: 1, end: 3 }, 'bc', null],
    ['nodes inside formatting count alike', '<p>a<b>bc</b>d</p>', { start: 2, end: 4 }, 'cd', '<p>a<b>bX</b></p>'],
    ['an emoji is two code units', '<p>\u{1F600}z</p>', { start: 2, end: 3 }, 'z', '<p>\u{1F600}X</p>'],
    ['all of it', '<p>ab</p><p>cd</p>', { all: 1 }, 'abcd', '<p>X</p>'],
  ];
  for (const [why, html, params, selected, after] of rows) {
    await loadBody(page, html);
    const [selectReply, insertReply] = await calls(page, [['select', params], ['insert_content', { text: 'X' }]]);
    expect((selectReply as { value: { selection: string } }).value.selection, why).toBe(selected);
    expect(insertReply!.ok, why).toBe(true);
    if (after !== null) expect((await body(page)).html, why).toBe(after);
  }
});

// Once an offset between the two units of an emoji split it: the selection's
// text held half a character, which the program could not read, and an insert
// over it left the other half in the document.
test('select moves an offset inside a character to its edge, in rich and plain text alike', async ({ page }) => {
  await openAutomation(page);
  const smile = '\u{1F600}';
  // [why, select params, selected text, text after inserting "X" there]
  const rows: [string, object, string, string][] = [
    ['an end inside moves past the character', { start: 0, end: 2 }, `a${smile}`, 'Xb'],
    ['a start inside moves before the character', { start: 2, end: 4 }, `${smile}b`, 'aX'],
    ['a range from inside to inside', { start: 2, end: 3 }, smile, 'aXb'],
    ['a caret inside goes before the character', { start: 2 }, '', `aX${smile}b`],
    ['offsets on the edges stay', { start: 1, end: 3 }, smile, 'aXb'],
  ];
  for (const plain of [false, true]) {
    for (const [why, params, selected, after] of rows) {
      const label = `${plain ? 'plain' : 'rich'}: ${why}`;
      await page.evaluate(
        ([plain, text]) => {
          const editor = window.__brinmorwrite!.editor;
          editor.setPlainText(plain, `<p>${text}</p>`);
          editor.history.reset('Open');
        },
        [plain, `a${smile}b`] as const,
      );
      const [selectReply, insertReply] = await calls(page, [['select', params], ['insert_content', { text: 'X' }]]);
      expect((selectReply as { value: { selection: string } }).value.selection, label).toBe(selected);
      expect(insertReply!.ok, label).toBe(true);
      const text = await page.evaluate(() => {
        const editor = window.__brinmorwrite!.editor;
        return editor.plainText ? editor.plainInput!.value : editor.flow.textContent;
      });
      expect(text, label).toBe(after);
    }
  }
});

test('select on a block boundary starts in the later block and ends in the earlier one, so an insertion stays there', async ({ page }) => {
  await openAutomation(page);
  const picture = '<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="1">';
  const table = (cells: string) => `<table><tbody><tr>${cells}</tr></tbody></table>`;
  // [why, body, start, end, selected text, body after inserting "X" there]
  const rows: [string, string, number, number, string, string][] = [
    ['paragraph after paragraph', '<p>ab</p><p>cd</p>', 2, 4, 'cd', '<p>ab</p><p>X</p>'],
    ['paragraph before paragraph', '<p>ab</p><p>cd</p>', 0, 2, 'ab', '<p>X</p><p>cd</p>'],
    ['cell after cell', table('<td>ab</td><td>cd</td>'), 2, 4, 'cd', table('<td>ab</td><td>X</td>')],
    ['cell before cell', table('<td>ab</td><td>cd</td>'), 0, 2, 'ab', table('<td>X</td><td>cd</td>')],
    ['paragraph after a table', `${table('<td>Cell</td>')}<p>Closing words</p>`, 4, 11, 'Closing', `${table('<td>Cell</td>')}<p>X words</p>`],
    ['paragraph after a list item', '<ul><li>one</li></ul><p>two</p>', 3, 6, 'two', '<ul><li>one</li></ul><p>X</p>'],
    ['list item before a paragraph', '<ul><li>one</li></ul><p>two</p>', 0, 3, 'one', '<ul><li>X</li></ul><p>two</p>'],
    ['a paragraph of a picture between', `<p>ab</p><p>${picture}</p><p>cd</p>`, 2, 4, 'cd', `<p>ab</p><p>${picture}</p><p>X</p>`],
    ['a picture before the text in its paragraph', `<p>ab</p><p>${picture}cd</p>`, 2, 4, 'cd', `<p>ab</p><p>${picture}X</p>`],
  ];
  for (const [why, html, start, end, selected, after] of rows) {
    await loadBody(page, html);
    const [selectReply, insertReply] = await calls(page, [['select', { start, end }], ['insert_content', { text: 'X' }]]);
    expect((selectReply as { value: { selection: string } }).value.selection, why).toBe(selected);
    expect(insertReply!.ok, why).toBe(true);
    expect((await body(page)).html, why).toBe(after);
  }
});

test('insert_content sanitises html, falls back to text, and makes one labelled step', async ({ page }) => {
  await openAutomation(page);
  // [why, params, body after inserting into an empty document]
  const rows: [string, object, string][] = [
    ['plain text is typed in', { text: 'one' }, '<p>one</p>'],
    ['lines become paragraphs', { text: 'one\ntwo' }, '<p>one</p><p>two</p>'],
    ['markup is cleaned', { html: 'a<b onclick="alert(1)">b</b><script>alert(1)</script>' }, '<p>a<b>b</b></p>'],
    ['nothing left after cleaning uses the text', { html: '<script>alert(1)</script>', text: 'safe' }, '<p>safe</p>'],
  ];
  for (const [why, params, after] of rows) {
    await loadBody(page, '<p><br></p>');
    expect((await last(page, [['insert_content', params]])).ok, why).toBe(true);
    expect(await body(page), why).toEqual({ html: after, entries: ['Open', 'Agent insert'], dirty: true });
  }
  await loadBody(page, '<p>kept</p>');
  expect((await last(page, [['insert_content', { html: '<script>alert(1)</script>' }]])).ok).toBe(true);
  expect(await body(page)).toEqual({ html: '<p>kept</p>', entries: ['Open'], dirty: false });
});

test('an agent\'s insert at a table\'s edge lands beside it, and every step is what undo and redo give back', async ({ page }) => {
  await openAutomation(page);
  const cell = (text: string) => `<table><tbody><tr><td>${text}</td></tr></tbody></table>`;
  // [why, calls before the insert, insert_content params, body after it]
  const rows: [string, Call[], object, string][] = [
    ['markup after a replaced table', [['replace_document', { html: cell('A') }]], { html: '<b>bold</b>' }, `${cell('A')}<p><b>bold</b></p>`],
    ['lines after a replaced table', [['replace_document', { html: cell('A') }]], { text: 'one\ntwo' }, `${cell('A')}<p>one</p><p>two</p>`],
    ['text at offset 0 before an empty table', [['insert_table', { rows: 1, columns: 1 }], ['select', { start: 0 }]], { html: 'hello' }, `<p>hello</p>${cell('<br>')}<p><br></p>`],
  ];
  for (const [why, before, params, after] of rows) {
    await calls(page, [['new_document', { discard_changes: true }], ...before]);
    const previous = (await body(page)).html;
    const replies = await calls(page, [['insert_content', params], ['insert_content', { text: '!' }], ['history', { action: 'undo' }]]);
    expect(replies.map((reply) => reply.ok), why).toEqual([true, true, true]);
    expect((await body(page)).html, why).toBe(after);
    await calls(page, [['history', { action: 'undo' }], ['history', { action: 'redo' }]]);
    expect((await body(page)).html, why).toBe(after);
    await calls(page, [['history', { action: 'undo' }]]);
    expect((await body(page)).html, why).toBe(previous);
  }
});

test('an insert over the whole of an empty document lands as one "Agent insert" step', async ({ page }) => {
  await openAutomation(page);
  // [why, insert_content params, body after]
  const rows: [string, object, string][] = [
    ['paragraphs of markup', { html: '<p>a</p><p>b</p>' }, '<p>a</p><p>b</p>'],
    ['lines of text', { text: 'a\nb' }, '<p>a</p><p>b</p>'],
    ['one line of text', { text: 'a' }, '<p>a</p>'],
  ];
  for (const [why, params, after] of rows) {
    const replies = await calls(page, [['new_document', { discard_changes: true }], ['select', { all: true }], ['insert_content', params]]);
    expect(replies.map((reply) => reply.ok), why).toEqual([true, true, true]);
    expect(await body(page), why).toEqual({ html: after, entries: ['New document', 'Agent insert'], dirty: true });
  }
});

test('an editing call that could not make its change answers an error, not success', async ({ page }) => {
  await openAutomation(page);
  await loadBody(page, '<p>kept</p>');
  // The browser refuses to type into a flow that is not editable.
  await page.evaluate(() => (window.__brinmorwrite!.editor.flow.contentEditable = 'false'));
  const reply = await last(page, [['select', { start: 2 }], ['insert_content', { text: 'x' }]]);
  await page.evaluate(() => (window.__brinmorwrite!.editor.flow.contentEditable = 'true'));
  expect(reply).toEqual({ ok: false, error: 'The document did not change' });
  expect(await body(page)).toEqual({ html: '<p>kept</p>', entries: ['Open'], dirty: false });
});

test('an editing call whose change the history did not record answers an error; one that changed nothing does not', async ({ page }) => {
  await openAutomation(page);
  // [why, calls (the last one checked), its outcome, the body after]
  const rows: [string, Call[], AutomationOutcome['ok'], string][] = [
    ['text typed in', [['select', { start: 2 }], ['insert_content', { text: 'x' }]], false, '<p>kexpt</p>'],
    ['bold on a caret', [['select', { start: 2 }], ['format', { action: 'bold' }]], true, '<p>kept</p>'],
  ];
  for (const [why, list, ok, after] of rows) {
    await loadBody(page, '<p>kept</p>');
    // A history that records nothing: every change an editing call makes is then one without a step.
    await page.evaluate(() => (window.__brinmorwrite!.editor.history.commit = () => {}));
    const reply = await last(page, list);
    await page.evaluate(() => delete (window.__brinmorwrite!.editor.history as { commit?: unknown }).commit);
    expect(reply.ok, why).toBe(ok);
    if (!reply.ok) expect(reply.error, why).toBe('The document changed without a step in its history');
    expect((await body(page)).html, why).toBe(after);
  }
});

test('two agent inserts in a row stay two steps, and a person typing between them is a third', async ({ page }) => {
  await openAutomation(page);
  await loadBody(page, '<p><br></p>');
  await calls(page, [['insert_content', { text: 'a' }], ['insert_content', { text: 'b' }]]);
  await page.keyboard.type('c');
  await calls(page, [['insert_content', { text: 'd' }], ['history', { action: 'undo' }]]);
  expect(await body(page)).toEqual({ html: '<p>abc</p>', entries: ['Open', 'Agent insert', 'Agent insert', 'Typing', 'Agent insert'], dirty: true });
});

test('replace_document swaps the body in one step, keeps name and setup, and leaves the caret at the end', async ({ page }) => {
  await openAutomation(page);
  await calls(page, [['page_setup', { size: 'letter' }]]);
  await loadBody(page, '<p>old</p>');
  await calls(page, [['replace_document', { html: '<p>one</p><p>two<script>x</script></p>' }], ['insert_content', { text: '!' }]]);
  expect(await body(page)).toEqual({ html: '<p>one</p><p>two!</p>', entries: ['Open', 'Agent replace', 'Agent insert'], dirty: true });
  const reply = await last(page, [['replace_document', { html: '' }]]);
  expect(reply).toMatchObject({ ok: true, summary: { name: 'Untitled', setup: { size: 'letter' } } });
  expect((await body(page)).html).toBe('<p><br></p>');
});

test('plain-text documents take text only and report no pages', async ({ page }) => {
  await openAutomation(page);
  await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    app.editor.setPlainText(true, '<p>one</p><p>two</p>');
    app.editor.history.reset('Open');
  });
  const replies = await calls(page, [
    ['select', { start: 4, end: 7 }],
    ['insert_content', { html: '<b>2</b>' }],
    ['select', { all: true }],
    ['get_document'],
    ['replace_document', { html: '<p>x</p><p>y</p>' }],
  ]);
  expect((replies[0] as { value: { selection: string } }).value.selection).toBe('two');
  expect((replies[2] as { value: { selection: string } }).value.selection).toBe('one\n2');
  expect((replies[3] as { value: object }).value).toMatchObject({
    text: 'one\n2',
    html: '<p>one</p><p>2</p>',
    document: { type: 'text', pages: null, words: 2 },
  });
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.plainInput!.value)).toBe('x\ny');
  expect((await body(page)).entries).toEqual(['Open', 'Agent insert', 'Agent replace']);
});

test('format toggles mark the selection with elements, one "Agent …" step each', async ({ page }) => {
  await openAutomation(page);
  const rows: [string, string][] = [
    ['bold', '<p>a<b>bc</b>d</p>'],
    ['italic', '<p>a<i>bc</i>d</p>'],
    ['underline', '<p>a<u>bc</u>d</p>'],
    ['strike', '<p>a<strike>bc</strike>d</p>'],
    ['superscript', '<p>a<sup>bc</sup>d</p>'],
    ['subscript', '<p>a<sub>bc</sub>d</p>'],
  ];
  for (const [action, after] of rows) {
    await loadBody(page, '<p>abcd</p>');
    const replies = await calls(page, [['select', { start: 1, end: 3 }], ['format', { action }]]);
    expect(replies[1]!.ok, action).toBe(true);
    expect(await body(page), action).toEqual({ html: after, entries: ['Open', `Agent ${action}`], dirty: true });
  }
  // Sealed before the action is looked at, so a person's typing after it starts a step of its own.
  await loadBody(page, '<p><br></p>');
  await page.keyboard.type('ab');
  await calls(page, [['format', { action: 'nope' }]]);
  await page.keyboard.type('c');
  expect((await body(page)).entries).toEqual(['Open', 'Typing', 'Typing']);
});

test('page_setup applies choices outside the history and marks the document unsaved', async ({ page }) => {
  await openAutomation(page);
  await loadBody(page, '<p>x</p>');
  const again = await last(page, [['page_setup', {}]]);
  expect(again).toMatchObject({ ok: true, summary: { dirty: true, setup: { size: 'a4', orientation: 'portrait', margins: 'normal' } } });
  await loadBody(page, '<p>x</p>');
  const changed = await last(page, [['page_setup', { size: 'legal', orientation: 'landscape', margins: 'wide' }]]);
  expect(changed).toMatchObject({ ok: true, summary: { dirty: true, setup: { size: 'legal', orientation: 'landscape', margins: 'wide' } } });
  expect((await body(page)).entries).toEqual(['Open']);
  expect(await page.evaluate(() => window.__brinmorwrite!.doc.setup)).toEqual({ size: 'legal', orientation: 'landscape', margins: 'wide' });
});

test('page_setup choosing custom margins with none set keeps the setup, shows the page\'s warning and succeeds', async ({ page }) => {
  await openAutomation(page);
  await loadBody(page, '<p>x</p>');
  const reply = await last(page, [['page_setup', { size: 'letter', margins: 'custom' }]]);
  expect(reply).toMatchObject({ ok: true, summary: { dirty: false, setup: { size: 'a4', orientation: 'portrait', margins: 'normal' } } });
  await expect(page.locator('#status-msg')).toHaveText('Leave at least 20 mm for the document text.');
  expect(await page.evaluate(() => window.__brinmorwrite!.doc.setup)).toEqual({ size: 'a4', orientation: 'portrait', margins: 'normal' });
});

test('history steps back, forward and to an entry; steps with nowhere to go change nothing', async ({ page }) => {
  await openAutomation(page);
  await loadBody(page, '<p><br></p>');
  await calls(page, [['insert_content', { text: 'a' }], ['insert_content', { text: 'b' }]]);
  // [call, index after, body after]
  const rows: [Call, number, string][] = [
    [['history', {}], 2, '<p>ab</p>'],
    [['history', { action: 'redo' }], 2, '<p>ab</p>'],
    [['history', { action: 'jump', index: 2 }], 2, '<p>ab</p>'],
    [['history', { action: 'undo' }], 1, '<p>a</p>'],
    [['history', { action: 'jump', index: 0 }], 0, '<p><br></p>'],
    [['history', { action: 'undo' }], 0, '<p><br></p>'],
    [['history', { action: 'redo' }], 1, '<p>a</p>'],
  ];
  for (const [call, index, html] of rows) {
    const reply = await last(page, [call]);
    expect((reply as { value: { history: { index: number } } }).value.history.index, JSON.stringify(call)).toBe(index);
    expect((await body(page)).html, JSON.stringify(call)).toBe(html);
  }
});

test('view sets the zoom the state reports', async ({ page }) => {
  await openAutomation(page);
  for (const zoom of [0.25, 2, 3]) {
    expect(await last(page, [['view', { zoom }]])).toMatchObject({ ok: true, value: { zoom } });
  }
});

test('calls sent together answer in order, each seeing the one before; a failure does not stop the queue', async ({ page }) => {
  await openAutomation(page);
  await loadBody(page, '<p><br></p>');
  const outcome = await page.evaluate(async () => {
    const call = window.__brinmorwrite!.call!;
    const order: string[] = [];
    const sent = [
      call('insert_content', { text: 'first' }).then((reply) => (order.push('insert'), reply)),
      call('nope').then((reply) => (order.push('nope'), reply)),
      call('get_document').then((reply) => (order.push('get'), reply)),
    ];
    const replies = await Promise.all(sent);
    return { order, html: (replies[2] as { value: { html: string } }).value.html, failed: replies[1] };
  });
  expect(outcome).toEqual({ order: ['insert', 'nope', 'get'], html: '<p>first</p>', failed: { ok: false, error: 'Unknown command nope' } });
});

// Once a reply the program refused was dropped without a word, and the agent
// waited out the program's three minutes instead of hearing why.
test('a reply the program refuses is followed by an error reply naming the call and the reason', async ({ page }) => {
  await page.goto('/');
  const api = await pageModule<typeof import('../../web/automation/api')>(page, 'web/automation/api.ts');
  await api.evaluate((module) => {
    window.__automationReplies = [];
    const native = {
      ready: async () => null,
      reply: async (reply: (typeof window.__automationReplies)[number]) => {
        window.__automationReplies.push(reply);
        if (window.__automationReplies.length === 1) throw new Error('Malformed command call');
        return null;
      },
    };
    module.installAutomationApi({ native } as unknown as AutomationHost);
    (window as unknown as { __brinmorwriteAutomation: AutomationEntry }).__brinmorwriteAutomation.run(7, 'nope', {});
  });
  await expect.poll(() => page.evaluate(() => window.__automationReplies)).toEqual([
    { id: 7, reply: { ok: false, error: 'Unknown command nope' } },
    { id: 7, reply: { ok: false, error: 'Could not answer nope: Malformed command call' } },
  ]);
});

// Once a person typing while agents inserted as fast as they could saw each
// letter only after every call waiting before it, up to 79 s late.
test('a person\'s key is drawn before more than one agent call runs after it', async ({ page }) => {
  await openAutomation(page);
  await loadBody(page, '<p>Agents write here.</p>');
  await page.click('#flow p');
  await page.evaluate(() => {
    const log: ('key' | 'frame' | 'call')[] = [];
    window.__keysAndCalls = log;
    window.addEventListener('keydown', () => {
      log.push('key');
      requestAnimationFrame(() => log.push('frame'));
    }, true);
    let flooding = true;
    window.__stopAgents = () => (flooding = false);
    const call = window.__brinmorwrite!.call!;
    // Eight agents, each sending its next call as soon as the last is answered.
    const agent = (): void => {
      if (!flooding) return;
      void call('insert_content', { text: 'a' }).then(() => {
        log.push('call');
        setTimeout(agent, 0);
      });
    };
    for (let i = 0; i < 8; i++) agent();
  });
  await page.keyboard.type('person', { delay: 40 });
  await page.evaluate(() => window.__stopAgents());
  const log = await page.evaluate(() => window.__keysAndCalls);
  // For each key, the calls answered before the first frame after it.
  const between = log.flatMap((entry, at) => {
    if (entry !== 'key') return [];
    const frame = log.indexOf('frame', at);
    expect(frame, 'a frame after every key').toBeGreaterThan(at);
    return [log.slice(at, frame).filter((later) => later === 'call').length];
  });
  expect(between).toHaveLength(6);
  expect(Math.max(...between), JSON.stringify(between)).toBeLessThanOrEqual(1);
});
