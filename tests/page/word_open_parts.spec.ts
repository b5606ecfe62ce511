// A long Word document opens with its first blocks and takes in the rest after
// the first paint, piece by piece. Whoever reads or changes the document as a
// whole before then must see it whole, while typing among the blocks already
// in takes nothing in; what it ends as (HTML, history, page breaks, words, the
// source kept for saving, the saved marker) must be what opening it in one go gives.
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { addPieceCounter, loadedWhole, openApp } from './app_page';
import { docxBytes } from './docx_bytes';
import { LONG_NUMBERING, LONG_STYLES, longWordBody } from './long_word_body';
import { MAX_DOCUMENT_BLOCKS, MAX_DOCUMENT_TEXT_BYTES } from '../../web/document/document_limits';

type Flows = ReturnType<typeof import('./flow_harness').assembleFlows>;

test.use({ viewport: { width: 1400, height: 1000 } });

const LONG_FILE = Buffer.from(docxBytes({ body: longWordBody(700), styles: LONG_STYLES, numbering: LONG_NUMBERING })).toString('base64');

interface Outcome {
  html: string;
  text: string;
  loaded: string;
  steps: string[];
  dirty: boolean;
  pages: number;
  tops: number[];
  words: number;
  bound: string;
  blocks: number;
}

async function setUp(page: Page): Promise<JSHandle<Flows>> {
  await openApp(page);
  const harness = await pageModule<typeof import('./flow_harness')>(page, 'tests/page/flow_harness.ts');
  return harness.evaluateHandle((m) => m.assembleFlows());
}

/** What the document ends as once whole: the reader's edit, if any, undone first. */
function settled(page: Page): Promise<Outcome> {
  return page.evaluate(() => {
    const { editor, doc } = window.__brinmorwrite!;
    const steps = editor.history.states.map((entry) => entry.label);
    while (editor.history.canUndo()) editor.history.undo();
    const paginator = editor.paginator;
    const pages = paginator.flush();
    return {
      html: editor.html,
      text: editor.text,
      loaded: editor.history.states[0]!.html,
      steps,
      dirty: editor.history.dirty,
      pages,
      tops: paginator.units().map((unit) => paginator.topOf(unit.el)),
      words: editor.wordCount(),
      bound: doc.source?.projection?.html ?? '',
      blocks: editor.flow.childElementCount,
    };
  });
}

/** The same file opened in one part, as the editor took it before documents came in two. */
async function oneGo(page: Page, file = LONG_FILE): Promise<Outcome> {
  const files = await pageModule<typeof import('../../web/shell/document/document_files')>(page, 'web/shell/document/document_files.ts');
  await files.evaluate(async (m, base64) => {
    const { editor } = window.__brinmorwrite!;
    const record = await m.parseDocumentFile(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], 'long.docx'));
    editor.load(record.marked ?? record.html, 'Open');
  }, file);
  const outcome = await settled(page);
  // What the open flow binds the source to: the editor's HTML as loaded.
  return { ...outcome, bound: outcome.html };
}

// Who comes right after the open, before any frame, and the answer it must get.
const READERS = [
  ['the document HTML (save, get_document)', 'html'],
  ['the text (an agent, the text conversion)', 'text'],
  ['the word count', 'words'],
  ['the page count (get_state, print)', 'pages'],
  ['the Word source kept for saving', 'bound'],
  ['an edit', null],
  ['a key (select all, then copy)', null],
  ['a click', null],
  ['a letter typed at the caret', null],
  ['a click in a block', null],
  ['nothing: the rest arrives in idle slices', null],
] as const;

// Readers that act among the blocks already in the flow, which leave the rest to come in its own time.
const IN_PLACE: readonly string[] = ['a letter typed at the caret', 'a click in a block', 'nothing: the rest arrives in idle slices'];

for (const [reader, answer] of READERS) {
  test(`a long Word document opened in two parts is whole for ${reader}, as if opened in one`, async ({ page }) => {
    const flows = await setUp(page);
    const expected = await oneGo(page);
    expect(expected.pages).toBeGreaterThan(20);
    await flows.evaluate((f, data) => f.answer('read_document_file', { value: { nativePath: '/d/long.docx', name: 'long.docx', data } }), LONG_FILE);
    const before = await flows.evaluate(async (f, reader) => {
      await f.openPaths(['/d/long.docx']);
      const { editor, doc } = window.__brinmorwrite!;
      const partial = editor.partial;
      const shownBlocks = editor.flow.childElementCount;
      const readers: Record<(typeof READERS)[number][0], () => unknown> = {
        'the document HTML (save, get_document)': () => editor.html,
        'the text (an agent, the text conversion)': () => editor.text,
        'the word count': () => editor.wordCount(),
        'the page count (get_state, print)': () => editor.paginator.flush(),
        'the Word source kept for saving': () => doc.source!.projection!.html,
        'an edit': () => editor.edit('Typing', () => editor.flow.firstElementChild!.append('typed')),
        'a key (select all, then copy)': () => editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true })),
        'a click': () => editor.flow.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })),
        'a letter typed at the caret': () => {
          editor.focus();
          editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
          document.execCommand('insertText', false, 'x');
        },
        'a click in a block': () => editor.flow.children[2]!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })),
        'nothing: the rest arrives in idle slices': () => null,
      };
      const answer = readers[reader]();
      return { partial, shownBlocks, answer, whole: !editor.partial, messages: [...f.messages] };
    }, reader);
    expect(before.messages).toEqual(['Opened long.docx']);
    // The open really was in two parts when the reader came.
    expect(before.partial).toBe(true);
    expect(before.shownBlocks).toBeLessThan(expected.blocks / 2);
    // A reader takes the rest in at once; left alone, or typed into, it arrives later.
    expect(before.whole).toBe(!IN_PLACE.includes(reader));
    if (answer) expect(before.answer).toEqual(expected[answer]);
    await loadedWhole(page);
    if (reader === 'a letter typed at the caret') {
      // The step typed before the rest came holds it too.
      expect(await page.evaluate(() => window.__brinmorwrite!.editor.text)).toBe(`x${expected.text}`);
    }
    const outcome = await settled(page);
    expect(outcome.steps).toEqual(reader === 'an edit' || reader === 'a letter typed at the caret' ? ['Open', 'Typing'] : ['Open']);
    expect(outcome).toEqual({ ...expected, steps: outcome.steps });
  });
}

test('the rest of a long Word document comes into the flow in pieces, none of them the whole rest', async ({ page }) => {
  const flows = await setUp(page);
  await addPieceCounter(page);
  await flows.evaluate((f, data) => f.answer('read_document_file', { value: { nativePath: '/d/long.docx', name: 'long.docx', data } }), LONG_FILE);
  const shown = await flows.evaluate(async (f) => {
    const { editor } = window.__brinmorwrite!;
    const { pieces, restart } = window.countPieces(editor.flow);
    await f.openPaths(['/d/long.docx']);
    // The open's own blocks are no piece of the rest.
    restart();
    const first = editor.flow.childElementCount;
    await new Promise<void>((done) => {
      const wait = (): void => void (editor.partial ? setTimeout(wait) : done());
      wait();
    });
    return { first, pieces, blocks: editor.flow.childElementCount };
  });
  const rest = shown.blocks - shown.first;
  expect(rest).toBeGreaterThan(100);
  expect(shown.pieces.reduce((sum, n) => sum + n, 0)).toBe(rest);
  expect(shown.pieces.length).toBeGreaterThan(1);
  expect(Math.max(...shown.pieces)).toBeLessThan(rest);
});

test('a Word document past the block limit is refused by its whole size, though its rest comes in pieces', async ({ page }) => {
  test.setTimeout(120_000);
  const flows = await setUp(page);
  const count = MAX_DOCUMENT_BLOCKS + 500;
  const paragraphs = Array.from({ length: count }, (_, i) => `<w:p><w:r><w:t>p ${i}</w:t></w:r></w:p>`).join('');
  const data = Buffer.from(docxBytes({ body: paragraphs })).toString('base64');
  await flows.evaluate((f, data) => f.answer('read_document_file', { value: { nativePath: '/d/big.docx', name: 'big.docx', data } }), data);
  const opened = await flows.evaluate(async (f) => {
    await f.openPaths(['/d/big.docx']);
    return { partial: window.__brinmorwrite!.editor.partial, messages: [...f.messages] };
  });
  expect(opened).toEqual({ partial: true, messages: ['Opened big.docx'] });
  await loadedWhole(page);
  const after = await flows.evaluate((f) => {
    const { editor } = window.__brinmorwrite!;
    return { messages: [...f.messages], html: editor.html, steps: editor.history.states.map((e) => e.label) };
  });
  expect(after).toEqual({
    messages: ['Opened big.docx', `Could not open the file: The document is too large to open (${count.toLocaleString('en')} blocks; the limit is ${MAX_DOCUMENT_BLOCKS.toLocaleString('en')} blocks).`],
    html: '<p><br></p>',
    steps: ['New document'],
  });
});

test('a Word document past the text limit by its pieces is refused as before, each piece\'s text measured once', async ({ page }) => {
  test.setTimeout(120_000);
  const flows = await setUp(page);
  // Past the text limit only once most of its pieces are in, and long enough that the text is measured by its bytes.
  const count = 2_600;
  const words = 'x'.repeat(Math.ceil((MAX_DOCUMENT_TEXT_BYTES * 1.05) / count));
  const paragraphs = Array.from({ length: count }, () => `<w:p><w:r><w:t>${words}</w:t></w:r></w:p>`).join('');
  const data = Buffer.from(docxBytes({ body: paragraphs })).toString('base64');
  await flows.evaluate((f, data) => f.answer('read_document_file', { value: { nativePath: '/d/words.docx', name: 'words.docx', data } }), data);
  const opened = await flows.evaluate(async (f) => {
    // The characters every measure of text by its bytes is handed.
    const measured = { chars: 0 };
    (window as unknown as { measured: typeof measured }).measured = measured;
    const OwnBlob = window.Blob;
    window.Blob = class extends OwnBlob {
      constructor(parts?: BlobPart[], options?: BlobPropertyBag) {
        for (const part of parts ?? []) if (typeof part === 'string') measured.chars += part.length;
        super(parts, options);
      }
    };
    // Read as the opening is told, since on a busy machine the rest may come before the open returns.
    let partialWhenOpened: boolean | null = null;
    const tell = f.messages.push.bind(f.messages);
    f.messages.push = (...told: string[]) => {
      if (told.includes('Opened words.docx')) partialWhenOpened = window.__brinmorwrite!.editor.partial;
      return tell(...told);
    };
    await f.openPaths(['/d/words.docx']);
    return { partial: partialWhenOpened, first: f.messages[0] };
  });
  expect(opened).toEqual({ partial: true, first: 'Opened words.docx' });
  await page.waitForFunction(() => !window.__brinmorwrite!.editor.partial, null, { timeout: 100_000 });
  const after = await flows.evaluate((f) => {
    const { editor } = window.__brinmorwrite!;
    return {
      messages: [...f.messages],
      html: editor.html,
      steps: editor.history.states.map((e) => e.label),
      measured: (window as unknown as { measured: { chars: number } }).measured.chars,
    };
  });
  expect(after).toEqual({
    messages: ['Opened words.docx', `Could not open the file: The document is too large to open (13 MB; the limit is 12 MB).`],
    html: '<p><br></p>',
    steps: ['New document'],
    measured: after.measured,
  });
  // Each piece's text is measured at most once: no more characters than the document holds.
  expect(after.measured).toBeLessThanOrEqual(count * words.length);
});

test('a long Word document whose later blocks are damaged is refused as a whole: its first blocks do not stay', async ({ page }) => {
  const flows = await setUp(page);
  // Lists nest by indent: each paragraph indented further is one level deeper, past what HTML holds.
  const deeper = Array.from({ length: 300 }, (_, i) =>
    `<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr><w:ind w:left="${(i + 1) * 10}"/></w:pPr><w:r><w:t>deep ${i}</w:t></w:r></w:p>`,
  ).join('');
  // Blocks after them: the damage is found in a piece of the rest, not in what is left at the end.
  const data = Buffer.from(docxBytes({ body: longWordBody(700) + deeper + longWordBody(400), styles: LONG_STYLES, numbering: LONG_NUMBERING })).toString('base64');
  await flows.evaluate((f, data) => f.answer('read_document_file', { value: { nativePath: '/d/bad.docx', name: 'bad.docx', data } }), data);
  const opened = await flows.evaluate(async (f) => {
    await f.openPaths(['/d/bad.docx']);
    return { partial: window.__brinmorwrite!.editor.partial, messages: [...f.messages] };
  });
  expect(opened).toEqual({ partial: true, messages: ['Opened bad.docx'] });
  await loadedWhole(page);
  const after = await flows.evaluate((f) => {
    const { editor, doc } = window.__brinmorwrite!;
    return {
      messages: [...f.messages],
      html: editor.html,
      steps: editor.history.states.map((e) => e.label),
      dirty: editor.history.dirty,
      source: doc.source,
      pagesKnown: editor.paginator.pagesKnown,
    };
  });
  expect(after).toEqual({
    messages: ['Opened bad.docx', 'Could not open the file: The Word document is damaged'],
    html: '<p><br></p>',
    steps: ['New document'],
    dirty: false,
    source: null,
    pagesKnown: true,
  });
});

// A long report whose numbered lists each start afresh, and the body whose lists carry on to its end.
const PLAIN_LONG_FILE = Buffer.from(
  docxBytes({
    body: Array.from({ length: 1500 }, (_, i) =>
      i % 9 === 4
        ? `<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>bullet ${i}</w:t></w:r></w:p>`
        : `<w:p><w:r><w:t xml:space="preserve">Paragraph ${i} runs on for a while like ordinary prose does in a long report.</w:t></w:r></w:p>`,
    ).join(''),
    styles: LONG_STYLES,
    numbering: LONG_NUMBERING,
  }),
).toString('base64');
const CARRIED_ON_FILE = Buffer.from(docxBytes({ body: longWordBody(1500), styles: LONG_STYLES, numbering: LONG_NUMBERING })).toString('base64');

for (const [name, data, endFirst] of [
  ['whose end opens no list counted before', PLAIN_LONG_FILE, true],
  ['whose numbered lists carry on into its end', CARRIED_ON_FILE, false],
] as const) {
  test(`Ctrl+End right after a long Word document ${name} opens ${endFirst ? 'takes in its end first' : 'takes it in whole'}, and a letter there ends as in one go`, async ({ page }) => {
    test.slow();
    const flows = await setUp(page);
    const expected = await oneGo(page, data);
    await flows.evaluate((f, data) => f.answer('read_document_file', { value: { nativePath: '/d/long.docx', name: 'long.docx', data } }), data);
    const jumped = await flows.evaluate(async (f) => {
      await f.openPaths(['/d/long.docx']);
      const { editor } = window.__brinmorwrite!;
      window.__brinmorwrite!.editor.flow.closest('#stage')!.scrollTop = 0;
      editor.focus();
      editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', ctrlKey: true, bubbles: true }));
      document.getSelection()!.modify('move', 'forward', 'documentboundary');
      const blocks = editor.flow.childElementCount;
      editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
      document.execCommand('insertText', false, 'x');
      return { blocks, partial: editor.partial, last: editor.flow.lastElementChild!.textContent! };
    });
    expect(jumped.partial).toBe(endFirst);
    if (endFirst) expect(jumped.blocks).toBeLessThan(expected.blocks / 2);
    expect(jumped.last.endsWith('x')).toBe(true);
    await loadedWhole(page);
    expect(await page.evaluate(() => window.__brinmorwrite!.editor.text)).toBe(`${expected.text}x`);
    const outcome = await settled(page);
    expect(outcome).toEqual({ ...expected, steps: ['Open', 'Typing'] });
  });
}
