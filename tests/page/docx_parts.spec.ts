// A long Word document is read in parts, its first blocks and the rest, which
// may itself be taken in pieces: joined, they must be exactly the HTML one
// reading gives, wherever the cuts fall (lists, numbering, tables, breaks and
// sections run across them).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { test, expect, pageModule, repoRoot } from './fixtures';
import { docxBytes, para, rel, wordPart } from './docx_bytes';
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

const run = (text: string, rPr = '') => `<w:r>${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
const pageBreak = '<w:r><w:br w:type="page"/></w:r>';
const cell = (content: string, tcPr = '') => `<w:tc>${tcPr ? `<w:tcPr>${tcPr}</w:tcPr>` : ''}${content}</w:tc>`;
const drawing = (id: string) =>
  `<w:r><w:drawing><wp:inline><wp:extent cx="95250" cy="95250"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="${id}"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>`;

// Constructs whose conversion makes more, or other, than their XML shows,
// each a document of its own, so that no other's room hides where the bound
// falls short: page breaks inside nested links and a formatted run, every run
// look, lists that jump levels, tables with merged, nested and
// single-paragraph cells, pictures shown twice, tabs, hyphens, symbols,
// fields, changes and controls, with a header and a footer.
const CONSTRUCTS: [string, string][] = [
  [
    'page breaks in nested links',
    `<w:p><w:hyperlink r:id="rIdLink">${run('link')}<w:hyperlink r:id="rIdLink"><w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t><w:br w:type="page"/><w:t>c</w:t></w:r></w:hyperlink>${pageBreak}${run('after')}</w:hyperlink></w:p>`,
  ],
  ['page breaks in a formatted run', '<w:p><w:r><w:rPr><w:u w:val="single"/><w:strike/></w:rPr><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t><w:br w:type="page"/><w:t>c</w:t></w:r></w:p>'],
  [
    'every run look',
    `<w:p>${run('all looks', '<w:rStyle w:val="Strong"/><w:b w:val="0"/><w:i/><w:u w:val="single"/><w:strike/><w:vertAlign w:val="superscript"/><w:sz w:val="30"/><w:color w:val="FF0000"/><w:highlight w:val="yellow"/><w:rFonts w:ascii="Courier"/>')}${run(' plain ')}${run('sub', '<w:vertAlign w:val="subscript"/><w:dstrike/><w:shd w:fill="00FF00"/><w:b/>')}</w:p>`,
  ],
  ['tabs, hyphens and symbols', '<w:p><w:r><w:t>tab</w:t><w:tab/><w:t>hy</w:t><w:noBreakHyphen/><w:t>phen</w:t><w:sym w:font="Symbol" w:char="F020"/><w:cr/><w:t>x</w:t></w:r></w:p>'],
  [
    'fields, changes and controls',
    `<w:p><w:fldSimple w:instr="PAGE">${run('1')}</w:fldSimple><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>DATE</w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>` +
      `<w:ins>${run('inserted')}</w:ins><w:del><w:r><w:delText>deleted</w:delText></w:r></w:del><w:sdt><w:sdtContent>${run('control')}</w:sdtContent></w:sdt><w:smartTag>${run('tag')}</w:smartTag></w:p>`,
  ],
  ['empty paragraphs, breaks before and section ends', `<w:p/>${para('breaks before', '<w:pageBreakBefore/>')}${para('ends a section', '<w:sectPr/>')}`],
  [
    'lists that jump levels',
    para('level 0', '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>') +
      para('level 2', '<w:numPr><w:ilvl w:val="2"/><w:numId w:val="1"/></w:numPr><w:ind w:left="2880"/>') +
      para('bullet', '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr><w:pageBreakBefore/>') +
      para('styled item', '<w:pStyle w:val="Step"/>') +
      para('between lists'),
  ],
  [
    'merged, nested and one-paragraph cells',
    '<w:tbl><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>' +
      `<w:tr>${cell(para('wide'), '<w:gridSpan w:val="2"/>')}${cell(para('tall'), '<w:vMerge w:val="restart"/>')}</w:tr>` +
      `<w:tr>${cell(para('one') + para('two'))}${cell(`<w:tbl><w:tr>${cell(`<w:p>${run('nested')}${pageBreak}</w:p>`)}</w:tr></w:tbl><w:p/>`)}${cell('<w:p/>', '<w:vMerge/>')}</w:tr></w:tbl>`,
  ],
  [
    'pictures shown twice',
    `<w:p>${drawing('rIdPng')}${run(' twice ')}${drawing('rIdPng')}<w:r><w:pict><v:shape style="width:30pt;height:20pt"><v:imagedata r:id="rIdPng"/></v:shape></w:pict></w:r></w:p>`,
  ],
];

const STEP_STYLE = '<w:style w:type="paragraph" w:styleId="Step"><w:name w:val="Step"/><w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr></w:pPr></w:style>';

const constructDocument = (body: string): Uint8Array =>
  docxBytes({
    body: body.repeat(8) + '<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/><w:footerReference w:type="default" r:id="rIdF"/></w:sectPr>',
    // A style that numbers its paragraphs only where one is used: any such style gives every paragraph room for a list.
    styles: `${LONG_STYLES}${body.includes('"Step"') ? STEP_STYLE : ''}<w:style w:type="character" w:styleId="Strong"><w:name w:val="Strong"/><w:rPr><w:b/><w:color w:val="0000FF"/></w:rPr></w:style>`,
    numbering: LONG_NUMBERING,
    rels: rel('rIdLink', 'hyperlink', 'https://example.com/a', true) + rel('rIdPng', 'image', 'media/a.png') + rel('rIdH', 'header', 'header1.xml') + rel('rIdF', 'footer', 'footer1.xml'),
    parts: {
      'word/media/a.png': Buffer.from('\x89PNG small picture'),
      'word/header1.xml': wordPart('hdr', para('header') + `<w:p>${drawing('rIdPng')}</w:p>`),
      'word/footer1.xml': wordPart('ftr', para('footer')),
    },
  });

test('what a Word rest is bounded by before it is converted is never less than what it comes to in the flow, wherever it is cut', async ({ page }) => {
  test.setTimeout(120_000);
  await page.goto('/');
  const files = await pageModule<FilesModule>(page, 'web/shell/document/document_files.ts');
  const marked = await pageModule<typeof import('../../web/document/marked_html')>(page, 'web/document/marked_html.ts');
  const limits = await pageModule<typeof import('../../web/formats/html_text/html_limits')>(page, 'web/formats/html_text/html_limits.ts');
  const documents = [
    ...DOCUMENTS,
    ['bullets and paragraphs', UNNUMBERED] as const,
    ['numbered by style', NUMBERED_BY_STYLE] as const,
    ...CONSTRUCTS.map(([name, body]) => [name, constructDocument(body)] as const),
  ];
  const results = await files.evaluate(
    async (m, [markedModule, limitsModule, documents]) => {
      const file = (base64: string) => new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], 'doc.docx');
      type Rest = NonNullable<Awaited<ReturnType<typeof m.parseDocumentFile>>['rest']>;
      const KEYS = ['blocks', 'elements', 'pictureBytes', 'textUnits'] as const;
      /** Each count of the rest left as the flow would take it, with its bound, where the bound is below it. */
      const under = (rest: Rest): string[] => {
        const bound = rest.bound(true);
        const nodes = markedModule.markedNodes(rest.take(), 'div');
        const size = limitsModule.elementSize(nodes, { withText: true });
        const exact = { ...size, textUnits: size.text![0]!.length };
        return KEYS.filter((key) => bound[key]! < exact[key]).map((key) => `${key} ${bound[key]} < ${exact[key]}`);
      };
      return Promise.all(
        documents.map(async ([name, base64]) => {
          const blocks = new DOMParser().parseFromString((await m.parseDocumentFile(file(base64))).html, 'text/html').body.childElementCount;
          const found: string[] = [];
          let states = 0;
          const check = (state: string, rest: Rest) => {
            states += 1;
            for (const fault of under(rest)) found.push(`${state}: ${fault}`);
          };
          for (let head = 1; head < blocks; head++) {
            const read = () => m.parseDocumentFile(file(base64), { headBlocks: head });
            const whole = await read();
            if (!whole.rest) continue;
            check(`after ${head}`, whole.rest);
            // A piece taken, then others prepared but not yet taken.
            const pieced = (await read()).rest!;
            pieced.advance(Infinity, 2);
            pieced.takeReady();
            pieced.advance(Infinity, 3);
            check(`after ${head}, a piece taken`, pieced);
            // The end taken ahead of the middle.
            const ended = (await read()).rest!;
            if (ended.takeEnd(3)) check(`after ${head}, the end taken`, ended);
          }
          return { name, found, states };
        }),
      );
    },
    [marked, limits, documents.map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')] as const)] as const,
  );
  for (const { name, found, states } of results) {
    expect(found, name).toEqual([]);
    expect(states, `${name}: states checked`).toBeGreaterThan(3);
  }
});
