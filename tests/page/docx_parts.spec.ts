// A long Word document is read in parts, its first blocks and the rest, which
// may itself be taken in pieces: joined, they must be exactly the HTML one
// reading gives, wherever the cuts fall (lists, numbering, tables, breaks and
// sections run across them).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { test, expect, pageModule, repoRoot } from './fixtures';
import { docxBytes } from './docx_bytes';
import { LONG_NUMBERING, LONG_STYLES, longWordBody } from './long_word_body';

type FilesModule = typeof import('../../web/shell/document/document_files');
type MarkedModule = typeof import('../../web/document/marked_html');

const fixture = (name: string): Uint8Array => new Uint8Array(readFileSync(join(repoRoot, 'tests/page/fixtures/docx', name)));

const DOCUMENTS: [string, Uint8Array][] = [
  ['pandoc', fixture('pandoc.docx')],
  ['libreoffice', fixture('libreoffice.docx')],
  ['lists, tables and breaks', docxBytes({ body: longWordBody(60), styles: LONG_STYLES, numbering: LONG_NUMBERING })],
];

/** Named documents as they travel into the page. */
const inBase64 = (documents: (readonly [string, Uint8Array])[]) => documents.map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')] as const);

/** The page's reader of document files over a Word file's Base64, in one part unless given its first blocks, and the joiner of its marked HTML. */
async function wordReader(page: Page) {
  await page.goto('/');
  const files = await pageModule<FilesModule>(page, 'web/shell/document/document_files.ts');
  const marked = await pageModule<MarkedModule>(page, 'web/document/marked_html.ts');
  return files.evaluateHandle(
    (m, joinMarked) => ({
      read: (base64: string, headBlocks?: number) =>
        m.parseDocumentFile(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], 'doc.docx'), { headBlocks }),
      join: joinMarked.joinMarked,
    }),
    marked,
  );
}

test('every cut of a Word body, and the rest in pieces of a block on, joins to the one-part reading, lists left whole', async ({ page }) => {
  const reader = await wordReader(page);
  const results = await reader.evaluate(
    async ({ read, join }, documents) => {
      return Promise.all(
        documents.map(async ([name, base64]) => {
          const whole = await read(base64);
          const blocks = new DOMParser().parseFromString(whole.html, 'text/html').body.childElementCount;
          const cuts: { head: number; rest: boolean; joined: boolean; joinedInPieces: boolean; pieces: number; firstBlocks: number }[] = [];
          for (let head = 1; head <= blocks + 1; head++) {
            const parts = await read(base64, head);
            const first = parts.marked ? join(parts.marked) : parts.html;
            const rest = parts.rest ? join(parts.rest.take()) : '';
            // The rest again, taken piece by piece as soon as a piece can be cut.
            const again = await read(base64, head);
            let pieced = again.marked ? join(again.marked) : again.html;
            let pieces = 0;
            for (let done = !again.rest; !done; ) {
              done = again.rest!.advance(Infinity, 1);
              const piece = again.rest!.takeReady();
              if (piece) pieces += 1;
              if (piece) pieced += join(piece);
            }
            if (again.rest) pieced += join(again.rest.take());
            cuts.push({
              head,
              rest: parts.rest !== undefined,
              joined: first + rest === whole.html,
              joinedInPieces: pieced === whole.html,
              pieces,
              firstBlocks: new DOMParser().parseFromString(first, 'text/html').body.childElementCount,
            });
          }
          return { name, blocks, whole: whole.rest === undefined, cuts };
        }),
      );
    },
    inBase64(DOCUMENTS),
  );
  for (const { name, blocks, whole, cuts } of results) {
    expect(whole, `${name}: read in one part unless asked`).toBe(true);
    expect(blocks, name).toBeGreaterThan(5);
    for (const cut of cuts) {
      expect.soft(cut.joined, `${name}, cut after ${cut.head} blocks: joined as one reading`).toBe(true);
      expect.soft(cut.joinedInPieces, `${name}, cut after ${cut.head} blocks, the rest in pieces: joined as one reading`).toBe(true);
      if (!cut.rest) expect.soft(cut.firstBlocks, `${name}, cut after ${cut.head}: no rest, so all in the first part`).toBe(blocks);
    }
    expect(cuts.filter((cut) => cut.rest).length, `${name}: cuts that leave a rest`).toBeGreaterThan(blocks / 3);
    expect(Math.max(...cuts.map((cut) => cut.pieces)), `${name}: pieces of the longest rest`).toBeGreaterThan(blocks / 3);
  }
});

// Bullets, tables and paragraphs only: no count of a numbered list runs into any end.
const UNNUMBERED = docxBytes({
  body: Array.from({ length: 40 }, (_, i) =>
    i % 7 === 3
      ? `<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>bullet ${i}</w:t></w:r></w:p>`
      : `<w:p><w:r><w:t>paragraph ${i}</w:t></w:r></w:p>`,
  ).join(''),
  styles: LONG_STYLES,
  numbering: LONG_NUMBERING,
});

// A numbered list whose items take their numbers from their paragraph style, running through the body.
const NUMBERED_BY_STYLE = docxBytes({
  body: Array.from({ length: 40 }, (_, i) =>
    i % 5 === 2 ? `<w:p><w:pPr><w:pStyle w:val="Step"/></w:pPr><w:r><w:t>step ${i}</w:t></w:r></w:p>` : `<w:p><w:r><w:t>paragraph ${i}</w:t></w:r></w:p>`,
  ).join(''),
  styles: `${LONG_STYLES}<w:style w:type="paragraph" w:styleId="Step"><w:name w:val="Step"/><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr></w:style>`,
  numbering: LONG_NUMBERING,
});

test('the last blocks of a Word body read ahead of the others join with them to the one-part reading, or are not read ahead', async ({ page }) => {
  const reader = await wordReader(page);
  const results = await reader.evaluate(
    async ({ read, join }, documents) => {
      return Promise.all(
        documents.map(async ([name, base64]) => {
          const whole = (await read(base64)).html;
          const blocks = new DOMParser().parseFromString(whole, 'text/html').body.childElementCount;
          const reads: { head: number; count: number; ahead: boolean; joined: boolean }[] = [];
          for (let head = 1; head < blocks; head++) {
            for (const count of [1, 3, 8]) {
              const parts = await read(base64, head);
              if (!parts.rest) continue;
              const first = parts.marked ? join(parts.marked) : parts.html;
              const end = parts.rest.takeEnd(count);
              // The blocks between, in pieces as they come.
              let between = '';
              for (let done = false; !done; ) {
                done = parts.rest.advance(Infinity, 1);
                const piece = parts.rest.takeReady();
                if (piece) between += join(piece);
              }
              between += join(parts.rest.take());
              reads.push({ head, count, ahead: end !== null, joined: first + between + (end ? join(end) : '') === whole });
            }
          }
          return { name, reads };
        }),
      );
    },
    inBase64([...DOCUMENTS, ['bullets and paragraphs', UNNUMBERED], ['numbered by style', NUMBERED_BY_STYLE]]),
  );
  for (const { name, reads } of results) {
    for (const read of reads) expect.soft(read.joined, `${name}, ${read.count} ahead after ${read.head}: joined as one reading`).toBe(true);
  }
  const ahead = (name: string, yes: boolean) => results.find((result) => result.name === name)!.reads.filter((read) => read.ahead === yes && read.head < 20).length;
  expect(ahead('bullets and paragraphs', true)).toBeGreaterThan(0);
  // Where a numbered list runs on into the end, the end waits for the blocks before it; elsewhere it comes.
  expect(ahead('lists, tables and breaks', true)).toBeGreaterThan(0);
  expect(ahead('lists, tables and breaks', false)).toBeGreaterThan(0);
  expect(ahead('numbered by style', false)).toBeGreaterThan(0);
});
