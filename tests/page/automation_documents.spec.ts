// Agents replacing or exporting the whole document through
// window.__brinmorwrite.call: new, open (text and HTML) and export.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { fixedBlocks, loadBody, openApp } from './app_page';
import type { AutomationOutcome } from '../../web/automation/contract';

test.use({ locale: 'en-US' });

async function call(page: Page, method: string, params?: unknown): Promise<AutomationOutcome> {
  return page.evaluate(([method, params]) => window.__brinmorwrite!.call!(method as string, params), [method, params] as const);
}

interface Summary {
  name: string;
  dirty: boolean;
  type: string;
  format: string;
  pages: number | null;
}

function summary(reply: AutomationOutcome): Summary {
  if (!reply.ok) throw new Error(reply.error);
  const { name, dirty, type, format, pages } = reply.summary as Summary;
  return { name, dirty, type, format, pages };
}

async function entries(page: Page): Promise<string[]> {
  return page.evaluate(() => window.__brinmorwrite!.editor.history.states.map((entry) => entry.label));
}

test.beforeEach(async ({ page }) => {
  await openApp(page);
  await page.waitForFunction(() => window.__brinmorwrite?.call !== undefined);
});

test('new_document replaces unsaved work only with discard_changes true, and starts clean', async ({ page }) => {
  await loadBody(page, '<p>work</p>');
  await call(page, 'insert_content', { text: ' more' });
  expect(await call(page, 'new_document', { discard_changes: 'true' })).toMatchObject({ ok: false });
  const reply = await call(page, 'new_document', { discard_changes: true, name: 'Plan' });
  expect(summary(reply)).toEqual({ name: 'Plan', dirty: false, type: 'document', format: 'docx', pages: 1 });
  expect(await entries(page)).toEqual(['New document']);
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.innerHTML)).toBe('<p><br></p>');
});

test('open_document chooses plain text by a .txt name in any case, else reads HTML', async ({ page }) => {
  // [file name, text, summary after, body text after]
  const rows: [string, string, Summary, string][] = [
    ['Notes.TXT', 'one\ntwo', { name: 'Notes', dirty: false, type: 'text', format: 'txt', pages: null }, 'one\ntwo'],
    ['page.html', '<title>T</title><p>hi<script>x()</script></p>', { name: 'page', dirty: false, type: 'document', format: 'html', pages: 1 }, 'hi'],
    ['notes.md', '<p># not markdown</p>', { name: 'notes.md', dirty: false, type: 'document', format: 'html', pages: 1 }, '# not markdown'],
    ['.html', '<title>From title</title><p>x</p>', { name: 'From title', dirty: false, type: 'document', format: 'html', pages: 1 }, 'x'],
  ];
  for (const [name, text, after, bodyText] of rows) {
    const reply = await call(page, 'open_document', { name, text, discard_changes: true });
    expect(summary(reply), name).toEqual(after);
    const document = await call(page, 'get_document');
    expect(document.ok && (document.value as { text: string }).text.trim(), name).toBe(bodyText);
    expect(await entries(page), name).toEqual(['Open']);
  }
});

test('export_document answers the standalone file and leaves the document unsaved', async ({ page }) => {
  await call(page, 'replace_document', { html: '<p>kept words</p>' });
  const reply = await call(page, 'export_document');
  expect(reply.ok).toBe(true);
  const html = (reply as { value: { html: string } }).value.html;
  expect(html).toMatch(/^<!DOCTYPE html>/i);
  expect(html).toContain('<p>kept words</p>');
  expect(summary(reply).dirty).toBe(true);
});

test('every answer reports the page count of the finished placement, not of the pages placed so far', async ({ page }) => {
  // Blocks of 400 px, two to a page. Placement stops after the pages in sight and goes on in idle slices
  // when the document was already longer than those pages.
  const long = fixedBlocks(450);
  const before = fixedBlocks(300);
  // [why, the document loaded first, a call made before, the call whose answer is read]
  const rows: [string, string, [string, object] | null, [string, object]][] = [
    ['replacing a long body', before, null, ['replace_document', { html: long }]],
    ['opening an HTML file', before, null, ['open_document', { name: 'long.html', text: long, discard_changes: true }]],
    ['inserting many paragraphs', before, null, ['insert_content', { html: long }]],
    ['undoing back to the longer body', long, ['replace_document', { html: before }], ['history', { action: 'undo' }]],
    ['reading the state of a body a person loaded', long, null, ['get_state', {}]],
  ];
  for (const [why, first, earlier, [method, params]] of rows) {
    await page.evaluate((html) => window.__brinmorwrite!.editor.load(html, 'Open'), first);
    if (earlier) await call(page, ...earlier);
    const reply = await call(page, method, params);
    const finished = await page.evaluate(() => window.__brinmorwrite!.editor.paginator.flush());
    expect(finished, why).toBeGreaterThan(200);
    expect.soft(summary(reply).pages, why).toBe(finished);
    expect.soft((reply as { value: { document: Summary } }).value.document.pages, why).toBe(finished);
  }
});

test('content past the limits is refused at once with its size, and the document stays as it was', async ({ page }) => {
  await loadBody(page, '<p>kept</p>');
  const outcome = await page.evaluate(async () => {
    const call = window.__brinmorwrite!.call!;
    const paragraphs = (count: number) => '<p>line</p>'.repeat(count);
    const nested = (depth: number) => `${'<div>'.repeat(depth)}deep${'</div>'.repeat(depth)}`;
    const cases: [string, Record<string, unknown>][] = [
      ['insert_content', { text: 'x'.repeat(15 * 1024 * 1024) }],
      // The document's one paragraph counts too: what an insert would leave is what is held to the limits.
      ['insert_content', { text: 'line\n'.repeat(40_000) }],
      ['insert_content', { html: paragraphs(40_000) }],
      ['insert_content', { html: '<p>small</p>', text: 'é'.repeat(5 * 1024 * 1024) }],
      ['replace_document', { html: nested(100_000) }],
      ['replace_document', { html: `<p>${'x'.repeat(9 * 1024 * 1024)}</p>` }],
      ['open_document', { name: 'big.html', text: paragraphs(40_001), discard_changes: true }],
      // A text has no pages: only its bytes count.
      ['open_document', { name: 'big.txt', text: 'line\n'.repeat(2_000_000), discard_changes: true }],
      ['open_document', { name: 'big.html', text: `<p>${'x'.repeat(50 * 1024 * 1024)}</p>`, discard_changes: true }],
      ['replace_document', { html: `<p>${'<b>x</b>'.repeat(200_000)}</p>` }],
    ];
    const errors: string[] = [];
    for (const [method, params] of cases) {
      const reply = await call(method, params);
      errors.push(reply.ok ? `${method} accepted` : reply.error);
    }
    return { errors, body: window.__brinmorwrite!.editor.flow.innerHTML, history: window.__brinmorwrite!.editor.history.states.length };
  });
  expect(outcome).toEqual({
    errors: [
      'The content is too large to insert (15 MB; the limit is 8 MB).',
      'The content is too large to insert (40,002 blocks; the limit is 40,000 blocks).',
      'The content is too large to insert (40,001 blocks; the limit is 40,000 blocks).',
      'The content is too large to insert (10 MB; the limit is 8 MB).',
      'The content is too large to insert (100,000 blocks; the limit is 40,000 blocks).',
      'The content is too large to insert (10 MB; the limit is 8 MB).',
      'The document is too large to open (40,001 blocks; the limit is 40,000 blocks).',
      'The document is too large to open (10 MB; the limit is 8 MB).',
      'The document is too large to open (51 MB; the limit is 40 MB).',
      'The content is too large to insert (200,001 elements; the limit is 200,000 elements).',
    ],
    body: '<p>kept</p>',
    history: 1,
  });
});

test('a formatted document whose inline marks outnumber its blocks many times over is taken whole', async ({ page }) => {
  await loadBody(page, '<p>kept</p>');
  const outcome = await page.evaluate(async () => {
    const app = window.__brinmorwrite!;
    // 12,000 elements in 2,000 paragraphs: the block limit, not the element count, is what a long document meets.
    const html = '<p><b>bold</b> <i>italic</i> <u>under</u> <s>struck</s> <span style="color: red">red</span></p>'.repeat(2_000);
    const reply = await app.call!('replace_document', { html });
    return { ok: reply.ok, paragraphs: app.editor.flow.querySelectorAll(':scope > p').length };
  });
  expect(outcome).toEqual({ ok: true, paragraphs: 2_000 });
});
