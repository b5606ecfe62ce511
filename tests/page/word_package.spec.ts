// The Word package over the ZIP container: part look-up, relationships, the XML of parts,
// and new versions that write themselves back.
import type { JSHandle, Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { test, expect, pageModule } from './fixtures';
import { craftZip, deflatedEntry, type CraftedEntry } from './zip_bytes';

type PackageModule = typeof import('../../web/formats/package/word_package');
type PackageXmlModule = typeof import('../../web/formats/package/package_xml');

async function loadPackage(page: Page): Promise<JSHandle<PackageModule>> {
  await page.goto('/');
  return pageModule<PackageModule>(page, 'web/formats/package/word_package.ts');
}

const DAMAGED_XML = 'The Word document contains damaged XML';
const LEAVES = 'A Word relationship leaves the document package';
const NOT_WORD = 'This is not a Word document';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const STRICT_REL = 'http://purl.oclc.org/ooxml/officeDocument/relationships';

const stored = (name: string, text: string): CraftedEntry => ({ name, data: Buffer.from(text) });
const rels = (body: string) =>
  `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${body}</Relationships>`;

// [source part, target, the part name it resolves to or the sentence it fails with]
const TARGETS: [string, string, string][] = [
  ['word/document.xml', 'media/a.png', 'word/media/a.png'],
  ['word/document.xml', '../media/a.png', 'media/a.png'],
  ['word/document.xml', '/word/media/a.png', 'word/media/a.png'],
  ['word/document.xml', './Media//x/./A%20b.PNG', 'word/Media/x/A%20b.PNG'],
  ['', 'word/document.xml', 'word/document.xml'],
  ['a.xml', 'b/../c.xml', 'c.xml'],
  ['word/document.xml', '../../a.png', LEAVES],
  ['', '../a.xml', LEAVES],
  ['word/sub/a.xml', '../../x/../../y', LEAVES],
];

test('relationship targets resolve inside the package and never climb out of it', async ({ page }) => {
  const m = await loadPackage(page);
  const results = await m.evaluate(
    (mod, list) =>
      list.map(([source, target]) => {
        try {
          return mod.resolvePackageTarget(source, target);
        } catch (error) {
          return (error as Error).message;
        }
      }),
    TARGETS,
  );
  TARGETS.forEach(([source, target, expected], i) => expect.soft(results[i], `${source} → ${target}`).toBe(expected));
});

// [case, part text, root element's local name or the sentence parsing fails with]
const PART_XML: [string, string, string][] = [
  ['a part with a declaration and namespaces', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document xmlns:w="urn:w"><w:body/></w:document>`, 'document'],
  ['an internal entity, which WebKit would expand without limit', '<!DOCTYPE r [<!ENTITY e "x">]><r>&e;</r>', DAMAGED_XML],
  ['an external entity', '<?xml version="1.0"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM "file:///etc/hostname">]><r>&e;</r>', DAMAGED_XML],
  ['a bare document type', '<!DOCTYPE r><r/>', DAMAGED_XML],
  ['an unclosed element', '<r><a></r>', DAMAGED_XML],
  ['an undeclared entity', '<r>&nbsp;</r>', DAMAGED_XML],
  ['empty text', '', DAMAGED_XML],
];

test('part XML with a document type or not well-formed is refused as damaged', async ({ page }) => {
  await page.goto('/');
  const m = await pageModule<PackageXmlModule>(page, 'web/formats/package/package_xml.ts');
  const results = await m.evaluate(
    (mod, texts) =>
      texts.map((text) => {
        try {
          return mod.parsePartXml(text).documentElement.localName;
        } catch (error) {
          return (error as Error).message;
        }
      }),
    PART_XML.map(([, text]) => text),
  );
  PART_XML.forEach(([name, , expected], i) => expect.soft(results[i], name).toBe(expected));
});

test('parts are found in any letter case, read as fresh copies, and a missing part is named', async ({ page }) => {
  const m = await loadPackage(page);
  const bytes = craftZip([
    stored('/word/document.xml', '<w:document xmlns:w="urn:w"/>'),
    { name: 'word/notes.txt', data: new Uint8Array([0xef, 0xbb, 0xbf, 0x61, 0xff, 0x62]) },
    stored('word/styles.xml', '<!DOCTYPE s [<!ENTITY a "aaaa">]><s>&a;</s>'),
  ]);
  const outcome = await m.evaluate(async (mod, bytes) => {
    const failure = (run: () => unknown) => Promise.resolve().then(run).then(() => 'no failure', (error: Error) => error.message);
    const pkg = new mod.WordPackage(bytes);
    const first = await pkg.readPart('word/document.xml');
    first.fill(0);
    return {
      names: pkg.partNames,
      has: [pkg.has('WORD/DOCUMENT.XML'), pkg.has('/word/document.xml'), pkg.has('word/missing.xml')],
      get: [typeof pkg.get('Word/Document.xml'), typeof pkg.get('word/missing.xml')],
      viaGet: await pkg.get('Word/Document.xml')!(),
      again: await pkg.text('word/document.xml'),
      root: (await pkg.xml('/WORD/document.xml')).documentElement.localName,
      notes: await pkg.text('word/notes.txt'),
      missing: await failure(() => pkg.readPart('Word/Missing.xml')),
      doctype: await failure(() => pkg.xml('word/styles.xml')),
      notZip: await failure(() => new mod.WordPackage(new Uint8Array(21))),
    };
  }, bytes);
  expect(outcome).toEqual({
    names: ['/word/document.xml', 'word/notes.txt', 'word/styles.xml'],
    has: [true, true, false],
    get: ['function', 'undefined'],
    viaGet: new Uint8Array(Buffer.from('<w:document xmlns:w="urn:w"/>')),
    again: '<w:document xmlns:w="urn:w"/>',
    root: 'document',
    notes: 'a\ufffdb',
    missing: 'Missing Word document part: Word/Missing.xml',
    doctype: DAMAGED_XML,
    notZip: 'This is not a Word document (no ZIP directory)',
  });
});

const DOCUMENT_RELS = rels(
  `<Relationship Id="rId1" Type="${REL}/image" Target="media/a.png"/>` +
    `<Relationship Id="rId2" Type="${REL}/hyperlink" Target="https://example.com/a b?x=1" TargetMode="External"/>` +
    `<Relationship Type="${STRICT_REL}/styles" Target="/word/styles.xml"/>` +
    `<Relationship Id="rId4" Type="${REL}/header" Target="../word/header1.xml" TargetMode="external"/>` +
    `<Note Id="rId5" Type="${REL}/image" Target="b.png"/>` +
    `<r:Relationship xmlns:r="urn:other" Id="rId6" Target="c.png"/>`,
);

// [case, package parts, the main part or the sentence mainPart fails with]
const MAIN_PARTS: [string, CraftedEntry[], string][] = [
  ['no package relationships: the usual name', [stored('word/document.xml', '<d/>')], 'word/document.xml'],
  [
    'a strict officeDocument relationship with an absolute target',
    [stored('_rels/.rels', rels(`<Relationship Id="rId1" Type="${STRICT_REL}/officeDocument" Target="/Word/Main.xml"/>`)), stored('word/main.xml', '<d/>')],
    'Word/Main.xml',
  ],
  [
    'an external officeDocument relationship is passed over',
    [
      stored('_rels/.rels', rels(
        `<Relationship Id="rId1" Type="${REL}/officeDocument" Target="https://example.com/d.xml" TargetMode="External"/>` +
          `<Relationship Id="rId2" Type="${REL}/officeDocument" Target="word/other.xml"/>`,
      )),
      stored('word/other.xml', '<d/>'),
      stored('word/document.xml', '<d/>'),
    ],
    'word/other.xml',
  ],
  [
    'a main part that is not in the package',
    [stored('_rels/.rels', rels(`<Relationship Id="rId1" Type="${REL}/officeDocument" Target="word/gone.xml"/>`)), stored('word/document.xml', '<d/>')],
    NOT_WORD,
  ],
  ['neither relationship nor usual part', [stored('content.xml', '<d/>')], NOT_WORD],
  [
    'package relationships climbing out of the package',
    [stored('_rels/.rels', rels(`<Relationship Id="rId1" Type="${REL}/officeDocument" Target="../document.xml"/>`))],
    LEAVES,
  ],
];

test('relationships are read from the source part\'s rels part, and the main part follows them', async ({ page }) => {
  const m = await loadPackage(page);
  const outcome = await m.evaluate(
    async (mod, { documentPackage, mainPackages }) => {
      const failure = (error: Error) => error.message;
      const pkg = new mod.WordPackage(documentPackage);
      return {
        document: await pkg.relationships('word/document.xml'),
        package: await pkg.relationships(),
        rootPart: await pkg.relationships('root.xml'),
        none: await pkg.relationships('word/styles.xml'),
        main: await Promise.all(mainPackages.map((bytes) => new mod.WordPackage(bytes).mainPart().catch(failure))),
      };
    },
    {
      documentPackage: craftZip([
        stored('_rels/.rels', rels(`<Relationship Id="rId1" Type="${REL}/officeDocument" Target="word/document.xml"/>`)),
        stored('word/document.xml', '<d/>'),
        deflatedEntry('word/_rels/document.xml.rels', DOCUMENT_RELS),
        stored('_rels/root.xml.rels', rels(`<Relationship Id="rId1" Type="${REL}/image" Target="media/r.png"/>`)),
      ]),
      mainPackages: MAIN_PARTS.map(([, entries]) => craftZip(entries)),
    },
  );
  expect(outcome.document).toEqual([
    { id: 'rId1', type: 'image', target: 'word/media/a.png', external: false },
    { id: 'rId2', type: 'hyperlink', target: 'https://example.com/a b?x=1', external: true },
    { id: null, type: 'styles', target: 'word/styles.xml', external: false },
    { id: 'rId4', type: 'header', target: 'word/header1.xml', external: false },
    { id: 'rId6', type: '', target: 'word/c.png', external: false },
  ]);
  expect(outcome.package).toEqual([{ id: 'rId1', type: 'officeDocument', target: 'word/document.xml', external: false }]);
  expect(outcome.rootPart).toEqual([{ id: 'rId1', type: 'image', target: 'media/r.png', external: false }]);
  expect(outcome.none).toEqual([]);
  MAIN_PARTS.forEach(([name, , expected], i) => expect.soft(outcome.main[i], name).toBe(expected));
});

test('a package writes back its own bytes until a part is replaced, and replacing never changes older versions', async ({ page }) => {
  const m = await loadPackage(page);
  const original = craftZip(
    [
      stored('[Content_Types].xml', '<Types/>'),
      deflatedEntry('/word/document.xml', '<d>old</d>'),
      { name: 'word/media/a.bin', data: new Uint8Array([0, 1, 2, 250]) },
    ],
    { comment: Buffer.from('kept only by an unchanged write-back') },
  );
  const outcome = await m.evaluate(async (mod, original) => {
    const opened = new mod.WordPackage(original);
    const unchanged = await opened.toBytes();
    unchanged.fill(0);
    const added = new Uint8Array([7, 8, 9]);
    const replaced = opened.withPart('WORD/DOCUMENT.XML', '<d>new</d>');
    const extended = replaced.withPart('word/New.xml', added);
    added.fill(0);
    const latest = extended.withPart('word/document.xml', '<d>newer</d>');
    const rebuilt = await latest.toBytes();
    const reopened = new mod.WordPackage(rebuilt);
    const contents = async (pkg: InstanceType<typeof mod.WordPackage>) =>
      Promise.all(pkg.partNames.map(async (name) => [name, Array.from(await pkg.readPart(name))]));
    return {
      unchanged: await opened.toBytes(),
      names: [opened.partNames, replaced.partNames, extended.partNames, latest.partNames],
      documents: await Promise.all([opened, replaced, extended, latest].map((pkg) => pkg.text('word/document.xml'))),
      openedHasNew: opened.has('word/new.xml') || replaced.has('word/new.xml'),
      rebuilt,
      reopened: await contents(reopened),
      latest: await contents(latest),
    };
  }, original);
  expect(outcome.unchanged).toEqual(original);
  expect(outcome.names).toEqual([
    ['[Content_Types].xml', '/word/document.xml', 'word/media/a.bin'],
    ['[Content_Types].xml', '/word/document.xml', 'word/media/a.bin'],
    ['[Content_Types].xml', '/word/document.xml', 'word/media/a.bin', 'word/New.xml'],
    ['[Content_Types].xml', '/word/document.xml', 'word/media/a.bin', 'word/New.xml'],
  ]);
  expect(outcome.documents).toEqual(['<d>old</d>', '<d>new</d>', '<d>new</d>', '<d>newer</d>']);
  expect(outcome.openedHasNew).toBe(false);
  expect(outcome.reopened).toEqual([
    ['[Content_Types].xml', Array.from(Buffer.from('<Types/>'))],
    ['/word/document.xml', Array.from(Buffer.from('<d>newer</d>'))],
    ['word/media/a.bin', [0, 1, 2, 250]],
    ['word/New.xml', [7, 8, 9]],
  ]);
  expect(outcome.latest).toEqual(outcome.reopened);
  const methods = execFileSync(
    'python3',
    ['-c', 'import io, sys, zipfile\nz = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))\nprint([i.compress_type for i in z.infolist()], repr(z.comment))'],
    { input: outcome.rebuilt, encoding: 'utf8' },
  );
  expect(methods.trim()).toBe("[8, 8, 8, 8] b''");
});
