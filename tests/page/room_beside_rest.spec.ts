// A new paragraph, a paste or a new row while a long document's rest is still
// coming must meet the size limits on the whole document, the rest included,
// without that check bringing the rest into the flow: taking it in at once
// held the window for most of a second at 10,000 paragraphs.
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { loadedWhole, openApp } from './app_page';
import { docxBytes } from './docx_bytes';
import { LONG_NUMBERING, LONG_STYLES, longWordBody } from './long_word_body';
import { MAX_DOCUMENT_BLOCKS, MAX_DOCUMENT_ELEMENTS } from '../../web/document/document_limits';

type Flows = ReturnType<typeof import('./flow_harness').assembleFlows>;
type Source = 'an HTML load' | 'a Word document opened in parts';

test.use({ viewport: { width: 1400, height: 1000 } });

/** Opens a long document as `source` leaves it: its first blocks in the flow, the rest to come. */
async function opener(page: Page, body: { html: string } | { word: string }): Promise<() => Promise<void>> {
  await openApp(page);
  if ('html' in body) return () => page.evaluate((html) => window.__brinmorwrite!.editor.load(html, 'Open'), body.html);
  const harness = await pageModule<typeof import('./flow_harness')>(page, 'tests/page/flow_harness.ts');
  const flows: JSHandle<Flows> = await harness.evaluateHandle((m) => m.assembleFlows());
  const data = Buffer.from(docxBytes({ body: body.word, styles: LONG_STYLES, numbering: LONG_NUMBERING })).toString('base64');
  // Counts the takes of the rest the editor is handed, each of which converts what it takes.
  await page.evaluate(() => {
    const { editor } = window.__brinmorwrite!;
    const load = editor.load.bind(editor);
    const w = window as unknown as { takes: number };
    w.takes = 0;
    editor.load = (html, label, rest) => {
      const counted = rest && { ...rest, take: () => (w.takes++, rest.take()), takeReady: () => (w.takes++, rest.takeReady()) };
      load(html, label, counted ?? null);
    };
  });
  return async () => {
    await flows.evaluate((f, data) => f.answer('read_document_file', { value: { nativePath: '/d/long.docx', name: 'long.docx', data } }), data);
    await flows.evaluate((f) => {
      (window as unknown as { openMessages: string[] }).openMessages = f.messages;
      return f.openPaths(['/d/long.docx']);
    });
  };
}

interface Held {
  blocks: number;
  partial: boolean;
}

interface Watched {
  /** The flow as the road came, as its change went in, and as each refusal was told. */
  before: Held | null;
  changed: Held | null;
  refusals: (Held & { message: string })[];
  /** Takes of a Word rest, each converting what it takes, by the time the key's change went in. */
  takesBefore?: number;
  takes?: number;
}

/**
 * Notes the flow's blocks, and whether the rest is still to come, as the next
 * key comes, as its change goes in, and as a refusal is told: all in the
 * key's own task, before any piece of the rest can come in its own time.
 */
function watch(page: Page): Promise<void> {
  return page.evaluate(() => {
    const { editor } = window.__brinmorwrite!;
    const held = () => ({ blocks: editor.flow.childElementCount, partial: editor.partial });
    const watched: Watched = { before: null, changed: null, refusals: [] };
    (window as unknown as { watched: Watched }).watched = watched;
    const w = window as unknown as { takes?: number };
    document.addEventListener('keydown', () => ((watched.before = held()), (watched.takesBefore = w.takes)), { capture: true, once: true });
    editor.flow.addEventListener('input', () => ((watched.changed = held()), (watched.takes = (w.takes ?? 0) - (watched.takesBefore ?? 0))), { once: true });
    editor.onRefusal((message) => watched.refusals.push({ ...held(), message }));
  });
}

const watched = (page: Page) => page.evaluate(() => (window as unknown as { watched: Watched }).watched);

const LONG: Record<Source, { html: string } | { word: string }> = {
  'an HTML load': { html: Array.from({ length: 3000 }, (_, i) => (i % 40 === 7 ? `<ul><li>item ${i}</li></ul>` : `<p>para ${i} and some words</p>`)).join('') },
  'a Word document opened in parts': { word: longWordBody(3000) },
};

for (const source of Object.keys(LONG) as Source[]) {
  test(`an Enter typed right after opening ${source} takes none of the rest in, and the document ends whole with the new paragraph`, async ({ page }) => {
    const open = await opener(page, LONG[source]);
    await open();
    const expected = await page.evaluate(() => {
      const { editor } = window.__brinmorwrite!;
      return { html: editor.html, blocks: editor.flow.childElementCount };
    });
    await open();
    await page.evaluate(() => window.__brinmorwrite!.editor.focus());
    await watch(page);
    await page.keyboard.press('Enter');
    // The new paragraph is in, and nothing else came with it.
    const { before, changed } = await watched(page);
    expect(before?.partial).toBe(true);
    expect(changed).toEqual({ blocks: before!.blocks + 1, partial: true });
    // Nor was any of a Word document's rest converted to tell its size.
    if (source === 'a Word document opened in parts') expect((await watched(page)).takes).toBe(0);
    await loadedWhole(page);
    const ended = await page.evaluate(() => {
      const { editor } = window.__brinmorwrite!;
      const blocks = editor.flow.childElementCount;
      const steps = editor.history.states.map((entry) => entry.label);
      editor.history.undo();
      return { blocks, steps, undone: editor.html };
    });
    expect(ended).toEqual({ blocks: expected.blocks + 1, steps: ['Open', 'Typing'], undone: expected.html });
  });
}

type Road = 'an Enter' | 'a paste' | 'a row below' | 'Tab past the last cell';

// Blocks each road adds: a paragraph, or a row of one cell.
const ROADS: [Source, Road, number][] = [
  ['an HTML load', 'an Enter', 1],
  ['an HTML load', 'a paste', 1],
  ['an HTML load', 'a row below', 2],
  ['an HTML load', 'Tab past the last cell', 2],
  ['a Word document opened in parts', 'an Enter', 1],
  ['a Word document opened in parts', 'a paste', 1],
];

// A table of one cell first, as the rows of its cell are counted: the table, its body, the row, the cell.
const TABLE_BLOCKS = 4;
const HTML_TABLE = '<table><tbody><tr><td>cell</td></tr></tbody></table>';
const WORD_TABLE = '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>';

for (const [source, road, added] of ROADS) {
  for (const past of [false, true]) {
    test(`${road} into ${source} whose rest brings it ${past ? 'past' : 'to'} the block limit is ${past ? 'refused, taking nothing in' : 'taken'}`, async ({ page }) => {
      test.setTimeout(120_000);
      // The document before the road: the limit less what the road adds, one more when it is to go past.
      const paragraphs = MAX_DOCUMENT_BLOCKS - added - TABLE_BLOCKS - (source === 'an HTML load' ? 0 : 1) + (past ? 1 : 0);
      const body =
        source === 'an HTML load'
          ? { html: HTML_TABLE + '<p>x</p>'.repeat(paragraphs) }
          : { word: WORD_TABLE + '<w:p><w:r><w:t>x</w:t></w:r></w:p>'.repeat(paragraphs) };
      const open = await opener(page, body);
      await open();
      await watch(page);
      await page.evaluate((road) => {
        const { editor } = window.__brinmorwrite!;
        editor.focus();
        editor.selection.caretTo(editor.flow.querySelector(road === 'an Enter' || road === 'a paste' ? ':scope > p' : 'td'), true);
        const watched = (window as unknown as { watched: Watched }).watched;
        if (road !== 'a paste' && road !== 'a row below') return;
        watched.before = { blocks: editor.flow.childElementCount, partial: editor.partial };
        try {
          if (road === 'a paste') editor.insertContent({ html: '<p>pasted</p>' }, 'Paste');
          else editor.tables.change('row-below');
        } catch (error) {
          watched.refusals.push({ blocks: editor.flow.childElementCount, partial: editor.partial, message: (error as Error).message });
        }
      }, road);
      if (road === 'an Enter') await page.keyboard.press('Enter');
      if (road === 'Tab past the last cell') await page.keyboard.press('Tab');
      const { before, changed, refusals } = await watched(page);
      const steps = await page.evaluate(() => window.__brinmorwrite!.editor.history.states.length);
      // Tab is no key that acts among the blocks in the flow: it takes the rest in first.
      expect(before?.partial).toBe(road !== 'Tab past the last cell');
      const message = `The content is too large to insert (${(MAX_DOCUMENT_BLOCKS + 1).toLocaleString('en')} blocks; the limit is ${MAX_DOCUMENT_BLOCKS.toLocaleString('en')} blocks).`;
      // A refusal takes nothing in, nor does a new paragraph typed.
      expect({ refusals, steps }).toEqual({ refusals: past ? [{ ...before, message }] : [], steps: past ? 1 : 2 });
      if (!past && road === 'an Enter') expect(changed).toEqual({ blocks: before!.blocks + 1, partial: true });
    });
  }
}

/** An Enter at the start of the first block, its size checks watched. */
async function enterAtStart(page: Page): Promise<void> {
  await page.evaluate(() => {
    const { editor } = window.__brinmorwrite!;
    editor.focus();
    editor.selection.caretTo(editor.flow.firstElementChild, true);
  });
  await watch(page);
  await page.keyboard.press('Enter');
}

// Five bold runs between plain ones: a paragraph of six elements, whose rest's
// bound (a br where it could show nothing, a span or b for each bold run) is
// about twice that, and so past the element limit long before its own size is.
const BOLD_RUNS = `<w:p>${'<w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r><w:r><w:t>x</w:t></w:r>'.repeat(5)}</w:p>`;
const PLAIN = '<w:p><w:r><w:t>x</w:t></w:r></w:p>';

for (const past of [false, true]) {
  test(`an Enter into a Word document whose rest's bound is past the element limit, its own size ${past ? 'past' : 'at'} it with the new paragraph, is ${past ? 'refused by its own count' : 'taken'}`, async ({ page }) => {
    test.setTimeout(120_000);
    // Six elements a paragraph, then one or two of one, to the limit less the new paragraph's one, or to the limit.
    const paragraphs = Math.floor((MAX_DOCUMENT_ELEMENTS - 1) / 6);
    const open = await opener(page, { word: BOLD_RUNS.repeat(paragraphs) + PLAIN.repeat(MAX_DOCUMENT_ELEMENTS - 1 - 6 * paragraphs + (past ? 1 : 0)) });
    await open();
    await enterAtStart(page);
    const { before, refusals, takes } = await watched(page);
    const steps = await page.evaluate(() => window.__brinmorwrite!.editor.history.states.length);
    const message = `The content is too large to insert (${(MAX_DOCUMENT_ELEMENTS + 1).toLocaleString('en')} elements; the limit is ${MAX_DOCUMENT_ELEMENTS.toLocaleString('en')} elements).`;
    expect(before?.partial).toBe(true);
    // The rest was converted to be counted: its bound could not tell.
    expect(past ? refusals : takes).toEqual(past ? [{ ...before, message }] : 1);
    expect(steps).toBe(past ? 1 : 2);
  });
}

test('an Enter into a Word document whose rest is past the block limit refuses the document as a whole, as its rest coming in would', async ({ page }) => {
  test.setTimeout(120_000);
  const count = MAX_DOCUMENT_BLOCKS + 500;
  const open = await opener(page, { word: '<w:p><w:r><w:t>x</w:t></w:r></w:p>'.repeat(count) });
  await open();
  await enterAtStart(page);
  const after = await page.evaluate(() => {
    const { editor } = window.__brinmorwrite!;
    return {
      steps: editor.history.states.map((e) => e.label),
      partial: editor.partial,
      blocks: editor.flow.childElementCount,
      messages: (window as unknown as { openMessages: string[] }).openMessages,
    };
  });
  const { before } = await watched(page);
  expect(before?.partial).toBe(true);
  // What stays is the new document the refusal leaves, with the paragraph typed into it.
  expect(after).toEqual({
    steps: ['New document', 'Typing'],
    partial: false,
    blocks: 2,
    messages: [
      'Opened long.docx',
      `Could not open the file: The document is too large to open (${count.toLocaleString('en')} blocks; the limit is ${MAX_DOCUMENT_BLOCKS.toLocaleString('en')} blocks).`,
    ],
  });
});
