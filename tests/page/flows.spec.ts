// The open and save flows and the exit check, inside the desktop shell's
// branch with the program's document commands faked (flow_harness.ts): what
// each flow asks the program, what it shows, and what it leaves in the
// document.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import zlib from 'node:zlib';
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';
import { openApp } from './app_page';
import type { FakeAnswer } from './flow_harness';
import { docxBytes, rel } from './docx_bytes';
import {
  MAX_DOCUMENT_BLOCKS,
  MAX_DOCUMENT_TEXT_BYTES,
  MAX_HTML_MARKUP_BYTES,
  MAX_PICTURE_BYTES,
} from '../../web/document/document_limits';

const MB = 1024 * 1024;

type Flows = ReturnType<typeof import('./flow_harness').assembleFlows>;

// A Word document made by another program, as the program's read command hands it over.
const WORD_FILE = readFileSync(new URL('./fixtures/docx/pandoc.docx', import.meta.url)).toString('base64');

async function setUp(page: Page): Promise<JSHandle<Flows>> {
  await openApp(page);
  const harness = await pageModule<typeof import('./flow_harness')>(page, 'tests/page/flow_harness.ts');
  return harness.evaluateHandle((m) => m.assembleFlows());
}

function answer(flows: JSHandle<Flows>, name: string, ...list: FakeAnswer[]) {
  return flows.evaluate((f, [name, list]) => f.answer(name, ...list), [name, list] as const);
}

/** Changes the body as one history step, as typing would. */
function edit(page: Page, html: string) {
  return page.evaluate((html) => {
    const editor = window.__brinmorwrite!.editor;
    if (editor.plainText) editor.plainInput!.value = html;
    else editor.flow.innerHTML = html;
    editor.commit('Typing');
  }, html);
}

function outcome(flows: JSHandle<Flows>) {
  return flows.evaluate((f) => {
    const { editor, doc } = window.__brinmorwrite!;
    return {
      calls: f.calls.map((call) => call.name),
      messages: [...f.messages],
      doc: { name: doc.name, format: doc.format, handle: doc.handle, lineEnding: doc.lineEnding },
      setup: JSON.stringify(doc.setup),
      text: editor.text,
      plain: editor.plainText,
      dirty: editor.history.dirty,
      steps: editor.history.states.map((entry) => entry.label),
    };
  });
}

function written(flows: JSHandle<Flows>) {
  return flows.evaluate((f) => f.calls.filter((call) => call.name === 'write_document_file').map((call) => call.args));
}

const openCases: {
  fault: string;
  paths: string[];
  read?: FakeAnswer;
  expected: Record<string, unknown>;
}[] = [
  {
    fault: 'a text file loses its line ending or opens as a rich document',
    paths: ['/d/notes.txt'],
    read: { value: { nativePath: '/d/notes.txt', name: 'notes.txt', text: 'one\r\ntwo\r\n' } },
    expected: {
      calls: ['read_document_file'],
      messages: ['Opened notes.txt'],
      doc: { name: 'notes', format: 'txt', handle: { nativePath: '/d/notes.txt', name: 'notes.txt' }, lineEnding: '\r\n' },
      text: 'one\ntwo\n',
      plain: true,
      dirty: false,
      steps: ['Open'],
    },
  },
  {
    fault: 'an HTML file loses its page setup or takes its title for its name',
    paths: ['/d/report.html'],
    read: {
      value: {
        nativePath: '/d/report.html',
        name: 'report.html',
        text: '<title>Quarterly</title><meta name="brinmorwrite:page" content="letter landscape narrow"><p>x</p>',
      },
    },
    expected: {
      messages: ['Opened report.html'],
      doc: { name: 'report', format: 'html', handle: { nativePath: '/d/report.html', name: 'report.html' }, lineEnding: '\n' },
      setup: '{"size":"letter","orientation":"landscape","margins":"narrow"}',
      text: 'x',
      plain: false,
    },
  },
  { fault: 'two files open at once', paths: ['/d/a.txt', '/d/b.txt'], expected: { calls: [], messages: ['Open one document at a time.'] } },
  { fault: 'an empty batch opens something', paths: [], expected: { calls: [], messages: ['Open one document at a time.'] } },
  {
    fault: 'a refused read is swallowed',
    paths: ['/d/a.pdf'],
    read: { error: 'Open an HTML, Word or plain-text document.' },
    expected: { messages: ['Could not open the file: Open an HTML, Word or plain-text document.'], doc: { name: '', format: 'docx', handle: null, lineEnding: '\n' } },
  },
  {
    fault: 'a damaged Word file half-opens',
    paths: ['/d/a.docx'],
    read: { value: { nativePath: '/d/a.docx', name: 'a.docx', data: 'UEsDBA==' } },
    expected: {
      messages: ['Could not open the file: This is not a Word document (no ZIP directory)'],
      text: '',
      steps: ['New document'],
    },
  },
  {
    fault: 'a file of more blocks than the editor takes in seconds is loaded all the same',
    paths: ['/d/long.html'],
    read: { value: { nativePath: '/d/long.html', name: 'long.html', text: '<p>x</p>'.repeat(40_001) } },
    expected: {
      messages: ['Could not open the file: The document is too large to open (40,001 blocks; the limit is 40,000 blocks).'],
      text: '',
      steps: ['New document'],
    },
  },
  {
    fault: 'a file past the size limit that reaches the page is read all the same',
    paths: ['/d/big.txt'],
    read: { value: { nativePath: '/d/big.txt', name: 'big.txt', text: 'x'.repeat(8 * 1024 * 1024 + 1) } },
    expected: {
      messages: ['Could not open the file: The document is too large to open (9 MB; the limit is 8 MB).'],
      text: '',
      steps: ['New document'],
    },
  },
  {
    fault: 'an HTML file, read with room for its pictures, brings more markup than the window answers to',
    paths: ['/d/marks.html'],
    read: { value: { nativePath: '/d/marks.html', name: 'marks.html', text: `<p>x</p><!--${'-'.repeat(MAX_HTML_MARKUP_BYTES)}-->` } },
    expected: {
      messages: [`Could not open the file: The document is too large to open (${MAX_HTML_MARKUP_BYTES / MB + 1} MB; the limit is ${MAX_HTML_MARKUP_BYTES / MB} MB).`],
      text: '',
      steps: ['New document'],
    },
  },
  {
    fault: 'an HTML file brings more text than a document holds',
    paths: ['/d/words.html'],
    read: { value: { nativePath: '/d/words.html', name: 'words.html', text: `<p>${'x'.repeat(MAX_DOCUMENT_TEXT_BYTES + 1)}</p>` } },
    expected: {
      messages: [`Could not open the file: The document is too large to open (${MAX_DOCUMENT_TEXT_BYTES / MB + 1} MB; the limit is ${MAX_DOCUMENT_TEXT_BYTES / MB} MB).`],
      text: '',
      steps: ['New document'],
    },
  },
  {
    fault: 'an HTML file brings more pictures than a document holds',
    paths: ['/d/pictures.html'],
    read: {
      value: {
        nativePath: '/d/pictures.html',
        name: 'pictures.html',
        // Just past the picture limit: four Base64 characters for each three bytes.
        text: `<p><img src="data:image/png;base64,${'A'.repeat(4 * Math.ceil((MAX_PICTURE_BYTES + 1) / 3))}"></p>`,
      },
    },
    expected: {
      messages: ['Could not open the file: The document is too large to open (65 MB; the limit is 64 MB).'],
      text: '',
      steps: ['New document'],
    },
  },
  {
    fault: 'a Word document keeps its handle, so Save would overwrite the original',
    paths: ['/d/report.docx'],
    read: { value: { nativePath: '/d/report.docx', name: 'report.docx', data: WORD_FILE } },
    expected: {
      messages: ['Opened report.docx'],
      doc: { name: 'report', format: 'docx', handle: null },
      text: expect.stringContaining('Quarterly Report'),
      steps: ['Open'],
    },
  },
];

for (const { fault, paths, read, expected } of openCases) {
  test(`open request: ${fault}`, async ({ page }) => {
    const flows = await setUp(page);
    if (read) await answer(flows, 'read_document_file', read);
    await flows.evaluate((f, paths) => f.openPaths(paths), paths);
    expect(await outcome(flows)).toMatchObject(expected);
  });
}

test('opening a Word document parses its main part and each header and footer part once', async ({ page }) => {
  const flows = await setUp(page);
  const file = readFileSync(new URL('./fixtures/docx/libreoffice.docx', import.meta.url)).toString('base64');
  await answer(flows, 'read_document_file', { value: { nativePath: '/d/lo.docx', name: 'lo.docx', data: file } });
  const parsed = await flows.evaluate(async (f) => {
    const parse = DOMParser.prototype.parseFromString;
    const roots: string[] = [];
    DOMParser.prototype.parseFromString = function (this: DOMParser, text: string, type: DOMParserSupportedType) {
      const doc = parse.call(this, text, type);
      const root = doc.documentElement?.localName ?? '';
      // One entry per part: the root's name and the text's length tell the parts apart.
      if (['document', 'hdr', 'ftr'].includes(root)) roots.push(`${root} ${text.length}`);
      return doc;
    };
    try {
      await f.openPaths(['/d/lo.docx']);
    } finally {
      DOMParser.prototype.parseFromString = parse;
    }
    return roots;
  });
  expect(await outcome(flows)).toMatchObject({ messages: ['Opened lo.docx'] });
  expect(parsed.filter((root) => root.startsWith('document '))).toHaveLength(1);
  expect(parsed.some((root) => root.startsWith('hdr '))).toBe(true);
  expect(parsed.filter((root, i) => parsed.indexOf(root) !== i)).toEqual([]);
});

// Each time the flow takes the body costs a parse and a layout of the whole document.
for (const before of ['rich', 'plain'] as const) {
  test(`opening a document puts its body into the flow once, from a ${before} document`, async ({ page }) => {
    const flows = await setUp(page);
    if (before === 'plain') {
      await answer(flows, 'read_document_file', { value: { nativePath: '/d/a.txt', name: 'a.txt', text: 'plain words' } });
      await flows.evaluate((f) => f.openPaths(['/d/a.txt']));
    }
    const text = '<meta name="brinmorwrite:page" content="a5 landscape wide">' + '<p>line</p>'.repeat(30);
    await answer(flows, 'read_document_file', { value: { nativePath: '/d/long.html', name: 'long.html', text } });
    const arrivals = await flows.evaluate(async (f) => {
      const flow = window.__brinmorwrite!.editor.flow;
      let added = 0;
      const observer = new MutationObserver((records) => {
        for (const record of records) for (const node of record.addedNodes) if (node.textContent === 'line') added += 1;
      });
      observer.observe(flow, { childList: true });
      try {
        await f.openPaths(['/d/long.html']);
      } finally {
        observer.disconnect();
      }
      return added;
    });
    expect(arrivals).toBe(30);
    expect(await outcome(flows)).toMatchObject({
      messages: before === 'plain' ? ['Opened a.txt', 'Opened long.html'] : ['Opened long.html'],
      setup: '{"size":"a5","orientation":"landscape","margins":"wide"}',
      text: Array(30).fill('line').join('\n'),
      plain: false,
      steps: ['Open'],
    });
  });
}

// A picture large enough to be held aside, bytes that no other part of the package repeats.
const PICTURE = Uint8Array.from({ length: 6000 }, (_, i) => (i * 7 + (i >> 8)) % 251);
const PICTURE_WORD_FILE = Buffer.from(
  docxBytes({
    body:
      '<w:p><w:r><w:t>Before the picture</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline><wp:extent cx="952500" cy="476250"/>' +
      '<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rIdPic"/></pic:blipFill></pic:pic></a:graphicData>' +
      '</a:graphic></wp:inline></w:drawing></w:r></w:p>',
    rels: rel('rIdPic', 'image', 'media/picture.png'),
    parts: { 'word/media/picture.png': PICTURE },
  }),
).toString('base64');

test('opening a Word document with a large picture neither writes its address into HTML nor parses it', async ({ page }) => {
  const flows = await setUp(page);
  const address = `data:image/png;base64,${Buffer.from(PICTURE).toString('base64')}`;
  await answer(flows, 'read_document_file', { value: { nativePath: '/d/picture.docx', name: 'picture.docx', data: PICTURE_WORD_FILE } });
  await answer(flows, 'choose_document_file', { value: { nativePath: '/d/copy.docx', name: 'copy.docx' } });
  await answer(flows, 'write_document_file', { value: { nativePath: '/d/copy.docx', name: 'copy.docx' } });
  const copies = await flows.evaluate(async (f, probe) => {
    const seen: string[] = [];
    const note = (where: string, html: unknown) => {
      if (typeof html === 'string' && html.includes(probe)) seen.push(where);
    };
    const restores: (() => void)[] = [];
    const watchAccessor = (owner: object, name: string) => {
      const own = Object.getOwnPropertyDescriptor(owner, name)!;
      Object.defineProperty(owner, name, {
        ...own,
        get(this: Element) {
          const html = own.get!.call(this) as string;
          note(`${name} read`, html);
          return html;
        },
        set(this: Element, html: string) {
          note(`${name} written`, html);
          own.set!.call(this, html);
        },
      });
      restores.push(() => Object.defineProperty(owner, name, own));
    };
    const watchMethod = (owner: object, name: string) => {
      const own = (owner as Record<string, (...args: unknown[]) => unknown>)[name]!;
      (owner as Record<string, unknown>)[name] = function (this: unknown, ...args: unknown[]) {
        for (const arg of args) note(name, arg);
        return own.apply(this, args);
      };
      restores.push(() => ((owner as Record<string, unknown>)[name] = own));
    };
    watchAccessor(Element.prototype, 'innerHTML');
    watchAccessor(Element.prototype, 'outerHTML');
    watchMethod(DOMParser.prototype, 'parseFromString');
    watchMethod(Range.prototype, 'createContextualFragment');
    watchMethod(Element.prototype, 'insertAdjacentHTML');
    try {
      await f.openPaths(['/d/picture.docx']);
    } finally {
      for (const restore of restores) restore();
    }
    return seen;
  }, address.slice(2000, 2400));
  expect(copies).toEqual([]);
  const shown = await page.evaluate(() => {
    const { editor } = window.__brinmorwrite!;
    return { src: editor.flow.querySelector('img')?.getAttribute('src'), sameEntry: editor.history.current!.html === editor.flow.innerHTML };
  });
  expect(shown).toEqual({ src: address, sameEntry: true });
  // The bound shape is the one a save compares with: the same as a parse of the HTML gives.
  const projection = await pageModule<typeof import('../../web/formats/docx_read/text_projection')>(
    page,
    'web/formats/docx_read/text_projection.ts',
  );
  const bound = await projection.evaluate((m) => {
    const { editor, doc } = window.__brinmorwrite!;
    const kept = doc.source!.projection!;
    const parsed = m.textProjection(editor.html);
    return { shape: m.sameShape(parsed, kept.shape), text: m.sameTexts(parsed.text, kept.shape.text), html: kept.html === editor.html };
  });
  expect(bound).toEqual({ shape: true, text: true, html: true });
  // What the open bound the package to is what the editor shows: saved at once, the package comes back as it was.
  await flows.evaluate((f) => f.saveDocument(false));
  expect(await written(flows)).toEqual([{ path: '/d/copy.docx', text: null, data: PICTURE_WORD_FILE }]);
  expect(await outcome(flows)).toMatchObject({ messages: ['Opened picture.docx', 'Saved copy.docx'], dirty: false, steps: ['Open'] });
});

const discardCases: { button: string; answers: [string, FakeAnswer][]; calls: string[]; opened: boolean }[] = [
  { button: 'Cancel', answers: [], calls: [], opened: false },
  { button: 'Discard changes', answers: [], calls: ['read_document_file'], opened: true },
  {
    button: 'Save',
    answers: [
      ['choose_document_file', { value: { nativePath: '/d/kept.html', name: 'kept.html' } }],
      ['write_document_file', { value: { nativePath: '/d/kept.html', name: 'kept.html' } }],
    ],
    calls: ['choose_document_file', 'write_document_file', 'read_document_file'],
    opened: true,
  },
  // A cancelled save answers "not saved": the unsaved work must not be replaced.
  { button: 'Save', answers: [['choose_document_file', { value: null }]], calls: ['choose_document_file'], opened: false },
];

for (const { button, answers, calls, opened } of discardCases) {
  test(`unsaved work is asked about before an open: ${button} ${opened ? 'opens' : 'keeps the work'} (${calls.join(', ') || 'no command'})`, async ({ page }) => {
    const flows = await setUp(page);
    await edit(page, '<p>unsaved words</p>');
    for (const [name, value] of answers) await answer(flows, name, value);
    await answer(flows, 'read_document_file', { value: { nativePath: '/d/new.txt', name: 'new.txt', text: 'fresh' } });
    const done = flows.evaluate((f) => f.openPaths(['/d/new.txt']));
    await expect(page.locator('#discard-dialog')).toBeVisible();
    await expect(page.locator('#discard-message')).toHaveText('Save this document before continuing, or discard its changes.');
    await page.locator('#discard-dialog button', { hasText: button }).click();
    await done;
    const result = await outcome(flows);
    expect(result.calls).toEqual(calls);
    expect(result.text).toBe(opened ? 'fresh' : 'unsaved words');
    expect(result.messages).toEqual(opened ? [...(button === 'Save' ? ['Saved kept.html'] : []), 'Opened new.txt'] : []);
  });
}

test('a second open while the first one is still choosing does nothing', async ({ page }) => {
  const flows = await setUp(page);
  await answer(flows, 'pick_document_file', { gate: 'picked', value: { nativePath: '/d/a.txt', name: 'a.txt', text: 'a' } });
  const first = flows.evaluate((f) => f.openFromPicker());
  await expect.poll(() => flows.evaluate((f) => f.calls.length)).toBe(1);
  await flows.evaluate((f) => Promise.all([f.openFromPicker(), f.openPaths(['/d/b.txt'])]));
  await flows.evaluate((f) => f.release('picked'));
  await first;
  expect(await outcome(flows)).toMatchObject({ calls: ['pick_document_file'], messages: ['Opened a.txt'], text: 'a' });
  // A cancelled dialog ends the open without a word.
  await answer(flows, 'pick_document_file', { value: null });
  await flows.evaluate((f) => f.openFromPicker());
  expect(await outcome(flows)).toMatchObject({ messages: ['Opened a.txt'], text: 'a' });
});

const saveCases: {
  fault: string;
  answers: [string, FakeAnswer][];
  expected: Record<string, unknown>;
  writes: number;
}[] = [
  {
    fault: 'a new document is saved without asking where, or under another suggested name',
    answers: [
      ['choose_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } }],
      ['write_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } }],
    ],
    expected: {
      calls: ['choose_document_file', 'write_document_file'],
      messages: ['Saved a.html'],
      doc: { name: 'a', format: 'html', handle: { nativePath: '/d/a.html', name: 'a.html' } },
      dirty: false,
    },
    writes: 1,
  },
  {
    fault: 'cancelling Save As still writes or complains',
    answers: [['choose_document_file', { value: null }]],
    expected: { calls: ['choose_document_file'], messages: [], dirty: true, doc: { name: '', format: 'docx', handle: null } },
    writes: 0,
  },
  {
    fault: 'a refused write counts as saved',
    answers: [
      ['choose_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } }],
      ['write_document_file', { error: 'Permission denied' }],
    ],
    expected: { messages: ['Could not save: Permission denied'], dirty: true, doc: { name: '', handle: null } },
    writes: 1,
  },
];

for (const { fault, answers, expected, writes } of saveCases) {
  test(`save: ${fault}`, async ({ page }) => {
    const flows = await setUp(page);
    await edit(page, '<p>kept words</p>');
    for (const [name, value] of answers) await answer(flows, name, value);
    await flows.evaluate((f) => f.saveDocument(false));
    expect(await outcome(flows)).toMatchObject(expected);
    const args = await written(flows);
    expect(args).toHaveLength(writes);
    if (writes) expect(args[0]).toMatchObject({ path: '/d/a.html', data: null });
    const suggested = await flows.evaluate((f) => f.calls.find((call) => call.name === 'choose_document_file')?.args);
    expect(suggested).toEqual({ suggestedName: 'Document.docx' });
  });
}

test('what the flows leave in storage: an opened file and a save join the recent files and drop the draft, a new document drops it, an edit saved leaves it only while unsaved', async ({ page }) => {
  const flows = await setUp(page);
  const stored = () => flows.evaluate((f) => f.stored.splice(0));
  await answer(flows, 'read_document_file', { value: { nativePath: '/d/n.txt', name: 'n.txt', text: 'one' } });
  await flows.evaluate((f) => f.openPaths(['/d/n.txt']));
  expect(await stored()).toEqual(['forget draft', 'recent n.txt text']);

  await answer(flows, 'read_document_file', { value: { nativePath: '/d/r.docx', name: 'r.docx', data: WORD_FILE } });
  await flows.evaluate((f) => f.openPaths(['/d/r.docx']));
  expect(await stored()).toEqual(['forget draft', 'recent r.docx data']);

  await flows.evaluate((f) => f.newDocument());
  expect(await stored()).toEqual(['forget draft']);

  await edit(page, '<p>kept</p>');
  await answer(flows, 'choose_document_file', { value: { nativePath: '/d/k.html', name: 'k.html' } });
  await answer(flows, 'write_document_file', { value: { nativePath: '/d/k.html', name: 'k.html' } });
  await flows.evaluate((f) => f.saveDocument(false));
  expect(await stored()).toEqual(['recent k.html text', 'forget draft']);

  await edit(page, '<p>dropped</p>');
  const exiting = flows.evaluate((f) => f.confirmExit());
  await page.locator('#discard-dialog button', { hasText: 'Discard changes' }).click();
  expect(await exiting).toBe(true);
  expect(await stored()).toEqual(['forget draft']);
});

test('a saved HTML file holds the body, and saving again writes in place', async ({ page }) => {
  const flows = await setUp(page);
  await edit(page, '<p>first  version</p>');
  await answer(flows, 'choose_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } });
  await answer(flows, 'write_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } }, { value: { nativePath: '/d/a.html', name: 'a.html' } });
  await flows.evaluate((f) => f.saveDocument(false));
  await edit(page, '<p>second version</p>');
  await flows.evaluate((f) => f.saveDocument(false));
  const texts = (await written(flows)).map((args) => (args as { text: string }).text);
  expect(texts).toHaveLength(2);
  expect(texts[0]).toContain('<body><p>first  version</p></body>');
  expect(texts[0]).toContain('<title>Untitled</title>');
  expect(texts[1]).toContain('<body><p>second version</p></body>');
  expect(texts[1]).toContain('<title>a</title>');
  expect((await outcome(flows)).calls).toEqual(['choose_document_file', 'write_document_file', 'write_document_file']);
});

test('a text file is saved with its own line ending between all lines, new ones too, and no final break added', async ({ page }) => {
  const flows = await setUp(page);
  await answer(flows, 'read_document_file', { value: { nativePath: '/d/n.txt', name: 'n.txt', text: 'one\r\ntwo' } });
  await answer(flows, 'write_document_file', { value: { nativePath: '/d/n.txt', name: 'n.txt' } });
  await flows.evaluate((f) => f.openPaths(['/d/n.txt']));
  await edit(page, 'one\ntwo\nthree');
  await flows.evaluate((f) => f.saveDocument(false));
  expect(await written(flows)).toEqual([{ path: '/d/n.txt', text: 'one\r\ntwo\r\nthree', data: null }]);
  expect(await outcome(flows)).toMatchObject({ messages: ['Opened n.txt', 'Saved n.txt'], dirty: false, plain: true });
});

test('saving a rich document as .txt asks first: Cancel leaves document and file alone, Switch writes text as one step', async ({ page }) => {
  const flows = await setUp(page);
  await edit(page, '<p>alpha</p><p><b>beta</b></p>');
  const target = { value: { nativePath: '/d/t.txt', name: 't.txt' } };
  await answer(flows, 'choose_document_file', target, target);
  await answer(flows, 'write_document_file', target);
  for (const button of ['Cancel', 'Switch to plain text']) {
    const saving = flows.evaluate((f) => f.saveDocument(true));
    await expect(page.locator('#text-conversion-dialog')).toBeVisible();
    await page.locator('#text-conversion-dialog button', { hasText: button }).click();
    await saving;
    if (button === 'Cancel') {
      expect(await outcome(flows)).toMatchObject({ messages: [], plain: false, dirty: true, steps: ['New document', 'Typing'] });
      expect(await written(flows)).toEqual([]);
    }
  }
  expect(await written(flows)).toEqual([{ path: '/d/t.txt', text: 'alpha\nbeta', data: null }]);
  expect(await outcome(flows)).toMatchObject({
    messages: ['Saved t.txt'],
    plain: true,
    dirty: false,
    steps: ['New document', 'Typing', 'Change document type'],
    doc: { name: 't', format: 'txt' },
  });
});

test('a rich document with more text than a text file may hold is not saved as .txt, which would not open again', async ({ page }) => {
  const flows = await setUp(page);
  // Four paragraphs of 2.25 MB: within the document's text limit, past the text files' 8 MB.
  const paragraph = 'word '.repeat(450_000);
  await edit(page, `<p>${paragraph}</p>`.repeat(4));
  const target = { value: { nativePath: '/d/t.txt', name: 't.txt' } };
  await answer(flows, 'choose_document_file', target);
  await answer(flows, 'write_document_file', target);
  await flows.evaluate((f) => f.saveDocument(true));
  expect(await written(flows)).toEqual([]);
  await expect(page.locator('#text-conversion-dialog')).toBeHidden();
  expect(await outcome(flows)).toMatchObject({
    messages: ['Could not save: The document is too large for plain text (9 MB; the limit is 8 MB).'],
    plain: false,
    dirty: true,
    steps: ['New document', 'Typing'],
  });
});

test('an edit made while the Save As dialog is up stays unsaved, even when it merges with the last step', async ({ page }) => {
  const flows = await setUp(page);
  await page.locator('#flow').click();
  await page.keyboard.type('before');
  await answer(flows, 'choose_document_file', { gate: 'chosen', value: { nativePath: '/d/a.html', name: 'a.html' } });
  await answer(flows, 'write_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } });
  const saving = flows.evaluate((f) => f.saveDocument(true));
  await expect.poll(() => flows.evaluate((f) => f.calls.length)).toBe(1);
  // Typing right after typing would merge into the same step if the save had not sealed it.
  await page.keyboard.type(' after');
  await flows.evaluate((f) => f.release('chosen'));
  await saving;
  // The file holds what there was when Save As was asked for.
  expect((await written(flows))[0]).toMatchObject({ text: expect.stringContaining('<body><p>before</p></body>') });
  expect(await outcome(flows)).toMatchObject({ messages: ['Saved a.html'], dirty: true });
  await page.evaluate(() => window.__brinmorwrite!.editor.history.undo());
  expect(await outcome(flows)).toMatchObject({ text: 'before', dirty: false });
});

test('saves never overlap: a save asked for while one writes waits for it', async ({ page }) => {
  const flows = await setUp(page);
  await edit(page, '<p>one</p>');
  await answer(flows, 'choose_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } });
  await answer(flows, 'write_document_file', { gate: 'first', value: { nativePath: '/d/a.html', name: 'a.html' } }, { value: { nativePath: '/d/a.html', name: 'a.html' } });
  const first = flows.evaluate((f) => f.saveDocument(false));
  await expect.poll(() => flows.evaluate((f) => f.calls.length)).toBe(2);
  const second = flows.evaluate((f) => f.saveDocument(false));
  // The second save does not even look at the document before the first has finished.
  await page.waitForTimeout(200);
  expect((await outcome(flows)).calls).toEqual(['choose_document_file', 'write_document_file']);
  await flows.evaluate((f) => f.release('first'));
  await Promise.all([first, second]);
  // The first save gave the document its file, so the second writes there without asking.
  expect((await outcome(flows)).calls).toEqual(['choose_document_file', 'write_document_file', 'write_document_file']);
});

/** The Word packages written so far, as the text of their document parts. */
function writtenWordText(flows: JSHandle<Flows>) {
  return flows.evaluate((f) => f.writtenDocumentParts());
}

test('a new document saved under a Word name is written as a Word package holding its words', async ({ page }) => {
  const flows = await setUp(page);
  await edit(page, '<p>kept words</p>');
  await answer(flows, 'choose_document_file', { value: { nativePath: '/d/a.docx', name: 'a.docx' } });
  await answer(flows, 'write_document_file', { value: { nativePath: '/d/a.docx', name: 'a.docx' } });
  await flows.evaluate((f) => f.saveDocument(false));
  const [args] = (await written(flows)) as { path: string; text: string | null; data: string }[];
  expect(args).toMatchObject({ path: '/d/a.docx', text: null });
  // The native write refuses anything that does not start with a ZIP local header.
  expect(Buffer.from(args!.data, 'base64').subarray(0, 4)).toEqual(Buffer.from([0x50, 0x4b, 3, 4]));
  expect((await writtenWordText(flows))[0]).toContain('>kept words</w:t>');
  expect(await outcome(flows)).toMatchObject({ messages: ['Saved a.docx'], dirty: false, doc: { name: 'a', format: 'docx' } });
});

test('an opened Word document saved at once writes the very bytes it was opened from, without asking', async ({ page }) => {
  const flows = await setUp(page);
  await answer(flows, 'read_document_file', { value: { nativePath: '/d/report.docx', name: 'report.docx', data: WORD_FILE } });
  await answer(flows, 'choose_document_file', { value: { nativePath: '/d/copy.docx', name: 'copy.docx' } });
  await answer(flows, 'write_document_file', { value: { nativePath: '/d/copy.docx', name: 'copy.docx' } });
  await flows.evaluate((f) => f.openPaths(['/d/report.docx']));
  await flows.evaluate((f) => f.saveDocument(false));
  await expect(page.locator('#word-conversion-dialog')).toBeHidden();
  expect(await written(flows)).toEqual([{ path: '/d/copy.docx', text: null, data: WORD_FILE }]);
  expect(await outcome(flows)).toMatchObject({ messages: ['Opened report.docx', 'Saved copy.docx'], dirty: false });
});

const conversionCases: { fault: string; name: string; edited: boolean }[] = [
  { fault: 'an edit the package cannot keep is saved over its features without asking', name: 'copy.docx', edited: true },
  { fault: 'an opened Word document is saved as HTML without asking', name: 'copy.html', edited: false },
];

for (const { fault, name, edited } of conversionCases) {
  test(`Word conversion question: ${fault}; Cancel writes nothing, Save converted file writes`, async ({ page }) => {
    const flows = await setUp(page);
    const target = { value: { nativePath: `/d/${name}`, name } };
    await answer(flows, 'read_document_file', { value: { nativePath: '/d/report.docx', name: 'report.docx', data: WORD_FILE } });
    await answer(flows, 'choose_document_file', target, target);
    await answer(flows, 'write_document_file', target);
    await flows.evaluate((f) => f.openPaths(['/d/report.docx']));
    if (edited) await edit(page, '<p>all new</p><p>words</p>');
    const features = await page.evaluate(() => window.__brinmorwrite!.doc.source!.features.join(', '));
    expect(features).not.toBe('');
    for (const button of ['Cancel', 'Save converted file']) {
      const saving = flows.evaluate((f) => f.saveDocument(true));
      await expect(page.locator('#word-conversion-features')).toHaveText(`This document contains: ${features}.`);
      await page.locator('#word-conversion-dialog button', { hasText: button }).click();
      await saving;
      if (button === 'Cancel') expect(await written(flows)).toEqual([]);
    }
    expect(await written(flows)).toHaveLength(1);
    expect(await outcome(flows)).toMatchObject({ messages: ['Opened report.docx', `Saved ${name}`], dirty: false });
    // A Word file saved becomes the package the next save keeps; an HTML file keeps none.
    const kept = await page.evaluate(() => window.__brinmorwrite!.doc.source?.features ?? null);
    if (name.endsWith('.docx')) {
      expect(kept).not.toBeNull();
      expect((await writtenWordText(flows))[0]).toMatch(/>all new<\/w:t>.*>words<\/w:t>/);
    } else {
      expect(kept).toBeNull();
    }
  });
}

test('a converted Word file saved again unchanged writes the bytes of that save, without asking', async ({ page }) => {
  const flows = await setUp(page);
  const target = { value: { nativePath: '/d/copy.docx', name: 'copy.docx' } };
  await answer(flows, 'read_document_file', { value: { nativePath: '/d/report.docx', name: 'report.docx', data: WORD_FILE } });
  await answer(flows, 'choose_document_file', target);
  await answer(flows, 'write_document_file', target, target);
  await flows.evaluate((f) => f.openPaths(['/d/report.docx']));
  await edit(page, '<p>changed</p>');
  const saving = flows.evaluate((f) => f.saveDocument(false));
  await page.locator('#word-conversion-dialog button', { hasText: 'Save converted file' }).click();
  await saving;
  await flows.evaluate((f) => f.saveDocument(false));
  const [first, second] = (await written(flows)) as { data: string }[];
  expect(second!.data).toBe(first!.data);
  expect((await outcome(flows)).calls).toEqual(['read_document_file', 'choose_document_file', 'write_document_file', 'write_document_file']);
});

/** The pictures of a Word package, by part name, in Base64, as Python's ZIP reader finds them. */
function mediaOf(packageBase64: string): Record<string, string> {
  const script =
    'import base64, io, json, sys, zipfile\n' +
    'z = zipfile.ZipFile(io.BytesIO(base64.b64decode(sys.stdin.read())))\n' +
    'print(json.dumps({n: base64.b64encode(z.read(n)).decode() for n in z.namelist() if n.startswith("word/media/")}))';
  return JSON.parse(execFileSync('python3', ['-c', script], { input: packageBase64, encoding: 'utf8' }));
}

test('a Word file was made a Blob in the page: its handed-over bytes stay in the page, and its picture is saved byte for byte as HTML and as Word', async ({ page }) => {
  const [picture] = Object.values(mediaOf(WORD_FILE));
  expect(picture).toBeDefined();
  const flows = await setUp(page);
  const html = { value: { nativePath: '/d/copy.html', name: 'copy.html' } };
  const word = { value: { nativePath: '/d/copy.docx', name: 'copy.docx' } };
  await answer(flows, 'read_document_file', { value: { nativePath: '/d/report.docx', name: 'report.docx', data: WORD_FILE } });
  await answer(flows, 'choose_document_file', html, word);
  await answer(flows, 'write_document_file', html, word);
  const blobs = await flows.evaluate(async (f) => {
    // Counts every Blob and File made while the document opens.
    let made = 0;
    const { Blob: PageBlob, File: PageFile } = window;
    const counted = <T extends object>(type: T): T =>
      new Proxy(type, { construct: (target, args) => (made++, Reflect.construct(target as never, args)) });
    window.Blob = counted(PageBlob);
    window.File = counted(PageFile);
    try {
      await f.openPaths(['/d/report.docx']);
    } finally {
      window.Blob = PageBlob;
      window.File = PageFile;
    }
    return made;
  });
  expect(blobs).toBe(0);
  expect(await page.locator('#flow img').count()).toBe(1);

  const convert = page.locator('#word-conversion-dialog button', { hasText: 'Save converted file' });
  const saveAs = flows.evaluate((f) => f.saveDocument(true));
  await convert.click();
  await saveAs;
  const shown = await page.evaluate(() => window.__brinmorwrite!.editor.html);
  await edit(page, `${shown}<p>more words</p>`);
  const save = flows.evaluate((f) => f.saveDocument(true));
  await Promise.race([save, convert.waitFor()]);
  if (await convert.isVisible()) await convert.click();
  await save;

  const [asHtml, asWord] = (await written(flows)) as { text: string | null; data: string | null }[];
  const sources = [...asHtml!.text!.matchAll(/<img [^>]*src="([^"]*)"/g)].map((match) => match[1]);
  expect(sources).toEqual([`data:image/png;base64,${picture}`]);
  expect(Object.values(mediaOf(asWord!.data!))).toEqual([picture]);
});

const exitCases: { fault: string; dirty: boolean; button?: string; openRunning?: boolean; answers?: [string, FakeAnswer][]; closes: boolean }[] = [
  { fault: 'a clean window is asked about or kept', dirty: false, closes: true },
  { fault: 'Cancel closes the window', dirty: true, button: 'Cancel', closes: false },
  { fault: 'Discard keeps the window', dirty: true, button: 'Discard changes', closes: true },
  {
    fault: 'Save closes without writing',
    dirty: true,
    button: 'Save',
    answers: [
      ['choose_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } }],
      ['write_document_file', { value: { nativePath: '/d/a.html', name: 'a.html' } }],
    ],
    closes: true,
  },
  { fault: 'a cancelled save closes the window', dirty: true, button: 'Save', answers: [['choose_document_file', { value: null }]], closes: false },
  { fault: 'the window closes while a document is being opened', dirty: false, openRunning: true, closes: false },
];

for (const { fault, dirty, button, openRunning, answers = [], closes } of exitCases) {
  test(`exit check: ${fault}`, async ({ page }) => {
    const flows = await setUp(page);
    if (dirty) await edit(page, '<p>unsaved</p>');
    for (const [name, value] of answers) await answer(flows, name, value);
    if (openRunning) await flows.evaluate((f) => (f.state.openInProgress = true));
    const verdict = flows.evaluate((f) => f.confirmExit());
    if (button) {
      await expect(page.locator('#discard-message')).toHaveText('Save this document before exiting, or discard its changes.');
      await page.locator('#discard-dialog button', { hasText: button }).click();
    }
    expect(await verdict).toBe(closes);
    await expect(page.locator('#discard-dialog')).toBeHidden();
    const writes = await written(flows);
    expect(writes).toHaveLength(button === 'Save' && closes ? 1 : 0);
  });
}

// Two agent inserts within the limit made a document the program saved and
// then refused to open; so did a paste, and typing past the limit. Every road
// in now meets the limits on the document it would leave, so a document at
// the limit, saved as HTML and as Word, opens again.
test('a document at the size limits, made by paste, agents and typing, is saved and opens again', async ({ page }) => {
  test.setTimeout(600_000);
  const flows = await setUp(page);
  const limit = MAX_DOCUMENT_BLOCKS;
  const made = await page.evaluate(async (limit) => {
    const { editor, call } = window.__brinmorwrite!;
    const paragraphs = (count: number, from: number) =>
      Array.from({ length: count }, (_, i) => `<p>paragraph ${from + i}</p>`).join('');
    const paste = (html: string) => {
      const clipboardData = new DataTransfer();
      clipboardData.setData('text/html', html);
      editor.flow.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
    };
    const blocks = () => editor.flow.querySelectorAll('p').length;
    const status = () => document.getElementById('status-msg')!.textContent;
    const reply = async (method: string, params: Record<string, unknown>) => {
      const answer = await call!(method, params);
      return answer.ok ? 'done' : answer.error;
    };
    // Two agent inserts of half the limit each are taken.
    const half = Math.floor(limit / 2);
    const halves = [await reply('insert_content', { html: paragraphs(half, 0) }), await reply('insert_content', { html: paragraphs(half, half) })];
    const byHalves = blocks();
    // At the limit exactly, nothing more comes in by any road, and each refusal says why.
    const replaced = await reply('replace_document', { html: paragraphs(limit, 0) });
    const steps = editor.history.states.length;
    const insertedPast = await reply('insert_content', { html: paragraphs(1, limit) });
    // A table of one cell is five blocks: the table, its body, a row, a cell, and the paragraph after it.
    const tablePast = await reply('insert_table', { rows: 1, columns: 1 });
    editor.selection.caretTo(editor.flow.lastElementChild, true);
    paste(paragraphs(1, limit));
    const pastedPast = status();
    document.getElementById('status-msg')!.textContent = '';
    editor.flow.focus();
    const enter = new InputEvent('beforeinput', { inputType: 'insertParagraph', bubbles: true, cancelable: true });
    editor.flow.dispatchEvent(enter);
    return {
      halves,
      byHalves: byHalves >= limit - 2 && byHalves <= limit,
      replaced,
      insertedPast,
      tablePast,
      pastedPast,
      typedPast: enter.defaultPrevented ? status() : 'typed',
      blocks: blocks(),
      stepsAdded: editor.history.states.length - steps,
    };
  }, limit);
  const past = `The content is too large to insert (${(limit + 1).toLocaleString('en')} blocks; the limit is ${limit.toLocaleString('en')} blocks).`;
  expect(made).toEqual({
    halves: ['done', 'done'],
    byHalves: true,
    replaced: 'done',
    insertedPast: past,
    tablePast: `The content is too large to insert (${(limit + 5).toLocaleString('en')} blocks; the limit is ${limit.toLocaleString('en')} blocks).`,
    pastedPast: past,
    typedPast: past,
    blocks: limit,
    stepsAdded: 0,
  });

  for (const name of ['full.html', 'full.docx']) {
    await answer(flows, 'choose_document_file', { value: { nativePath: `/d/${name}`, name } });
    await answer(flows, 'write_document_file', { value: { nativePath: `/d/${name}`, name } });
    await flows.evaluate((f) => f.saveDocument(true));
  }
  const files = await written(flows);
  expect(files.length).toBe(2);
  for (const [index, name] of ['full.html', 'full.docx'].entries()) {
    const { text, data } = files[index] as { text: string | null; data: string | null };
    await answer(flows, 'read_document_file', { value: { nativePath: `/d/${name}`, name, ...(data ? { data } : { text }) } });
    const reopened = await flows.evaluate(async (f, path) => {
      f.messages.length = 0;
      await f.openPaths([path]);
      const { editor } = window.__brinmorwrite!;
      // The rest of a long Word document comes in after its first pages; the
      // blocks are counted, so every page need not be placed.
      editor.whole();
      return { messages: [...f.messages], blocks: editor.flow.querySelectorAll('p').length };
    }, `/d/${name}`);
    expect(reopened, name).toEqual({ messages: [`Opened ${name}`], blocks: limit });
  }
});

// A book of 20,000 paragraphs of 600 bytes was taken by agents' inserts and
// saved, and its HTML file (12 MB of markup) was then refused on opening.
test('a document at the limits in long paragraphs is saved as HTML and as Word, and each file opens again', async ({ page }) => {
  test.setTimeout(600_000);
  const flows = await setUp(page);
  // Fewer, longer paragraphs than the block limit: the text limit is what is tried here.
  const blocks = 10_000;
  // The text of each paragraph, as close to the text limit as whole paragraphs come.
  const words = Math.floor(MAX_DOCUMENT_TEXT_BYTES / blocks) - 8;
  await page.waitForFunction(() => window.__brinmorwrite?.call !== undefined);
  const inserted = await page.evaluate(
    async ({ blocks, words }) => {
      const { call } = window.__brinmorwrite!;
      const filler = 'a long paragraph of ordinary words '.repeat(Math.ceil(words / 35));
      const paragraphs = (count: number, from: number) =>
        Array.from({ length: count }, (_, i) => `<p>${String(from + i).padStart(6, '0')} ${filler.slice(0, words - 7)}</p>`).join('');
      const replies = [];
      // Each agent call within what one may hand over.
      for (let from = 0; from < blocks; from += blocks / 4) {
        const answer = await call!(from === 0 ? 'replace_document' : 'insert_content', { html: paragraphs(blocks / 4, from) });
        replies.push(answer.ok ? 'done' : answer.error);
      }
      return replies;
    },
    { blocks, words },
  );
  expect(inserted).toEqual(['done', 'done', 'done', 'done']);
  for (const name of ['book.html', 'book.docx']) {
    await answer(flows, 'choose_document_file', { value: { nativePath: `/d/${name}`, name } });
    await answer(flows, 'write_document_file', { value: { nativePath: `/d/${name}`, name } });
    const reopened = await flows.evaluate(async (f, { name, blocks }) => {
      const { editor } = window.__brinmorwrite!;
      const text = editor.flow.textContent;
      const saved = editor.flow.querySelectorAll('p').length;
      f.calls.length = 0;
      await f.saveDocument(true);
      const written = f.calls.find((call) => call.name === 'write_document_file')!.args as { text: string | null; data: string | null };
      f.answer('read_document_file', { value: { nativePath: `/d/${name}`, name, ...(written.data ? { data: written.data } : { text: written.text }) } });
      f.messages.length = 0;
      await f.openPaths([`/d/${name}`]);
      // The rest of a long Word document comes in after its first pages; placing
      // every page at once would take Chromium a minute and a half here.
      editor.whole();
      return {
        messages: [...f.messages],
        // Each insert joins its first paragraph to the one the caret is in.
        saved: saved > blocks - 4,
        sameBlocks: editor.flow.querySelectorAll('p').length === saved,
        sameText: editor.flow.textContent === text,
        fileMB: Math.round((written.text ?? written.data)!.length / 2 ** 20),
      };
    }, { name, blocks });
    const { fileMB, ...shown } = reopened;
    if (name.endsWith('.html')) expect(fileMB, 'past the markup an HTML file was once read with').toBeGreaterThan(8);
    expect(shown, name).toEqual({ messages: [`Opened ${name}`], saved: true, sameBlocks: true, sameText: true });
  }
});

// A document's text had no limit: pastes, drops and agents' inserts could make
// one whose saved HTML file the program then refused to open. Each road now
// meets the text limit on the document it would leave, headers counted.
const textRoads: { road: string; refusal: 'open' | 'insert' }[] = [
  { road: 'an agent inserts one line of text', refusal: 'insert' },
  { road: 'an agent inserts lines of text', refusal: 'insert' },
  { road: 'an agent inserts HTML', refusal: 'insert' },
  { road: 'an agent opens an HTML file', refusal: 'open' },
  { road: 'HTML is pasted', refusal: 'insert' },
  { road: 'plain text is pasted', refusal: 'insert' },
  { road: 'HTML is dropped', refusal: 'insert' },
  { road: 'HTML is pasted into the header', refusal: 'insert' },
  { road: 'an agent replaces the body beside a long header', refusal: 'insert' },
];

for (const { road, refusal } of textRoads) {
  test(`the text limit holds when ${road}`, async ({ page }) => {
    test.setTimeout(300_000);
    await setUp(page);
    // The agents' interface is put in place once the page is up.
    await page.waitForFunction(() => window.__brinmorwrite?.call !== undefined);
    const outcome = await page.evaluate(
      async ({ road, limit }) => {
        const { editor, call, actions, pageRegions } = window.__brinmorwrite!;
        const chunk = 64 * 1024;
        // Just within the limit; whatever road brings two chunks more crosses it.
        const paragraph = 'x'.repeat(chunk / 16);
        const body = `<p>${paragraph}</p>`.repeat(((limit - chunk) / chunk) * 16);
        editor.load(body, 'Open');
        editor.paginator.flush();
        const more = 'y'.repeat(2 * chunk);
        const status = () => document.getElementById('status-msg')!.textContent;
        const reply = async (method: string, params: Record<string, unknown>) => {
          const answer = await call!(method, params);
          return answer.ok ? 'taken' : answer.error;
        };
        const offer = (target: HTMLElement, type: 'paste' | 'drop', data: Record<string, string>) => {
          const transfer = new DataTransfer();
          for (const [kind, value] of Object.entries(data)) transfer.setData(kind, value);
          if (target === editor.flow) editor.selection.caretTo(editor.flow.lastElementChild, true);
          const event =
            type === 'paste'
              ? new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true })
              : new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
          target.dispatchEvent(event);
          return status();
        };
        if (road === 'an agent replaces the body beside a long header') {
          // A header of 3 MB counts twice, as an HTML file shows it twice; a body of 7 MB more is past the limit.
          editor.load('<p>short</p>', 'Open');
          const html = `<p>${'h'.repeat(3 * 16 * chunk - chunk)}</p>`;
          pageRegions.load({ version: 1, evenAndOddHeaders: false, stories: { h: { kind: 'header', html, partName: null } }, sections: [{ headers: { default: 'h' } }] } as never);
        }
        const before = editor.flow.textContent!.length;
        const steps = editor.history.states.length;
        let said: string | null = null;
        if (road === 'an agent inserts one line of text') said = await reply('insert_content', { text: more });
        if (road === 'an agent inserts lines of text') said = await reply('insert_content', { text: `${more}\n${more}` });
        if (road === 'an agent inserts HTML') said = await reply('insert_content', { html: `<p>${more}</p>` });
        if (road === 'an agent opens an HTML file') {
          said = await reply('open_document', { name: 'long.html', text: `${body}<p>${more}</p>`, discard_changes: true });
        }
        if (road === 'HTML is pasted') said = offer(editor.flow, 'paste', { 'text/html': `<p>${more}</p>` });
        if (road === 'plain text is pasted') said = offer(editor.flow, 'paste', { 'text/plain': more });
        if (road === 'HTML is dropped') said = offer(editor.flow, 'drop', { 'text/html': `<p>${more}</p>` });
        if (road === 'HTML is pasted into the header') {
          actions['edit-header']!();
          said = offer(pageRegions.editingEditor.flow, 'paste', { 'text/html': `<p>${more}</p>` });
          pageRegions.leave(true);
        }
        if (road === 'an agent replaces the body beside a long header') {
          said = await reply('replace_document', { html: `<p>${'z'.repeat(7 * 16 * chunk)}</p>` });
        }
        const header = pageRegions.snapshot();
        const headerText = Object.values(header.stories).map((story) => story.html).join('');
        return {
          said,
          bodyKept: editor.flow.textContent!.length === before,
          headerGrew: headerText.includes('y'),
          stepsAdded: editor.history.states.length - steps,
        };
      },
      { road, limit: MAX_DOCUMENT_TEXT_BYTES },
    );
    const refused = refusal === 'open' ? 'The document is too large to open' : 'The content is too large to insert';
    expect(outcome).toEqual({
      said: `${refused} (${MAX_DOCUMENT_TEXT_BYTES / MB + 1} MB; the limit is ${MAX_DOCUMENT_TEXT_BYTES / MB} MB).`,
      bodyKept: true,
      headerGrew: false,
      stepsAdded: 0,
    });
  });
}

test('a text file opens by its bytes, whatever its lines, and a one-letter agent edit of it costs no conversion of the whole', async ({ page }) => {
  test.setTimeout(300_000);
  const flows = await setUp(page);
  const lines = Array.from({ length: 100_000 }, (_, i) => `line ${i} of a long plain text file`).join('\n');
  await answer(flows, 'read_document_file', { value: { nativePath: '/d/long.txt', name: 'long.txt', text: lines } });
  const opened = await flows.evaluate(async (f, lines) => {
    await f.openPaths(['/d/long.txt']);
    const { editor, call } = window.__brinmorwrite!;
    // A step of plain text keeps its text: turning it into paragraphs and parsing them back costs the whole document.
    let parsed = 0;
    const parse = DOMParser.prototype.parseFromString;
    DOMParser.prototype.parseFromString = function (this: DOMParser, ...args: Parameters<DOMParser['parseFromString']>) {
      parsed += 1;
      return parse.apply(this, args);
    };
    const reply = await call!('insert_content', { text: 'x' });
    const undone = await call!('history', { action: 'undo' });
    DOMParser.prototype.parseFromString = parse;
    return {
      messages: [...f.messages],
      plain: editor.plainText,
      same: editor.plainInput!.value === lines,
      inserted: reply.ok,
      undone: undone.ok,
      parsed,
    };
  }, lines);
  expect(opened).toEqual({ messages: ['Opened long.txt'], plain: true, same: true, inserted: true, undone: true, parsed: 0 });
});

/** A PNG of one pixel made `bytes` long by a private chunk of `fill` that decoders skip, as Base64. */
function paddedPng(bytes: number, fill: number): string {
  const chunk = (type: string, data: Buffer) => {
    const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(typed));
    return Buffer.concat([length, typed, crc]);
  };
  const header = Buffer.from([0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0]);
  const parts = [Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(Buffer.from([0, 200, 40, 40])))];
  const end = chunk('IEND', Buffer.alloc(0));
  const used = parts.reduce((sum, part) => sum + part.length, 0) + end.length + 12;
  return Buffer.concat([...parts, chunk('prVt', Buffer.alloc(bytes - used, fill)), end]).toString('base64');
}

test('a document whose pictures reach their limit is saved as HTML and as Word, and each file opens again with every picture', async ({ page }) => {
  test.setTimeout(300_000);
  const flows = await setUp(page);
  // Each agent call within the 8 MB an agent may hand over.
  const sizes = Array.from({ length: 11 }, () => 6_000_000);
  sizes.push(MAX_PICTURE_BYTES - sizes.reduce((sum, size) => sum + size, 0));
  // Pictures of their own: a Word file keeps each distinct picture once.
  for (const [i, size] of sizes.entries()) {
    const inserted = await page.evaluate(
      async (png) => (await window.__brinmorwrite!.call!('insert_content', { html: `<p><img alt="" src="data:image/png;base64,${png}"></p>` })).ok,
      paddedPng(size, i),
    );
    expect(inserted).toBe(true);
  }
  for (const name of ['pictures.html', 'pictures.docx']) {
    await answer(flows, 'choose_document_file', { value: { nativePath: `/d/${name}`, name } });
    await answer(flows, 'write_document_file', { value: { nativePath: `/d/${name}`, name } });
    const reopened = await flows.evaluate(async (f, name) => {
      f.calls.length = 0;
      await f.saveDocument(true);
      const { text, data } = f.calls.find((call) => call.name === 'write_document_file')!.args as { text: string | null; data: string | null };
      f.answer('read_document_file', { value: { nativePath: `/d/${name}`, name, ...(data ? { data } : { text }) } });
      f.messages.length = 0;
      await f.openPaths([`/d/${name}`]);
      const { editor } = window.__brinmorwrite!;
      editor.paginator.flush();
      const pictures = Array.from(editor.flow.querySelectorAll('img'), (img) => img.getAttribute('src')!.length);
      return { messages: [...f.messages], pictures: pictures.length, fileMB: Math.round((text ?? data)!.length / 2 ** 20) };
    }, name);
    const { fileMB, ...shown } = reopened;
    // Past the limits files were once read with: 8 MB for HTML, 32 MB for Word.
    expect(fileMB, name).toBeGreaterThan(32);
    expect(shown, name).toEqual({ messages: [`Opened ${name}`], pictures: sizes.length });
  }
});
