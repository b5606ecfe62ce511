// Loaded into the page for the Word preservation tests: opens a package the
// way the open flow does, applies an edit described as data, and plans and
// saves it, reporting what changed part by part.
import type { DocumentContent } from '../../web/formats/docx_write/docx_export';
import { normalizeRegions } from '../../web/document/regions_snapshot';
import { WordPackage } from '../../web/formats/package/word_package';
import { savePreserving } from '../../web/formats/word_preservation/word_preservation';
import { bindProjection } from '../../web/formats/word_preservation/word_preservation_bind';
import { planSave } from '../../web/formats/word_preservation/word_preservation_plan';
import { restoreWordSource, snapshotWordSource } from '../../web/formats/word_preservation/word_preservation_snapshot';
import type { WordSource } from '../../web/formats/docx_read/word_source';
import { DEFAULT_PAGE_SETUP } from '../../web/document/page_setup';
import { parseDocumentFile } from '../../web/shell/document/document_files';

export type Edit =
  | { kind: 'none' }
  /** The first word of the body's first text becomes `to`. */
  | { kind: 'word'; to: string }
  /** A new paragraph after the body. */
  | { kind: 'enter' }
  /** A tab typed into the body's first text. */
  | { kind: 'tab' }
  | { kind: 'page size' }
  /** The default header of the first section now holds `html`. */
  | { kind: 'header'; html: string }
  /** The first picture of the body shows `src` instead. */
  | { kind: 'picture'; src: string };

interface Opened {
  source: WordSource;
  content: DocumentContent;
}

async function open(bytes: number[]): Promise<Opened> {
  const record = await parseDocumentFile(new File([new Uint8Array(bytes)], 'fixture.docx'));
  const setup = record.setup ?? { ...DEFAULT_PAGE_SETUP };
  const source = await bindProjection(record.source!, record.html, setup);
  return { source, content: { body: record.html, setup, title: 'fixture', regions: record.regions } };
}

function firstText(body: HTMLElement): Text {
  const walker = body.ownerDocument.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if (/\S/.test(node.textContent ?? '')) return node as Text;
  throw new Error('the fixture shows no text');
}

function applyEdit(content: DocumentContent, edit: Edit): DocumentContent {
  const body = new DOMParser().parseFromString(`<!DOCTYPE html><body>${content.body}</body>`, 'text/html').body;
  switch (edit.kind) {
    case 'none':
      return content;
    case 'word': {
      const text = firstText(body);
      text.data = text.data.replace(/\S+/, edit.to);
      return { ...content, body: body.innerHTML };
    }
    case 'enter':
      return { ...content, body: `${content.body}<p>new</p>` };
    case 'tab':
      firstText(body).data += '\t';
      return { ...content, body: body.innerHTML };
    case 'page size':
      return { ...content, setup: { ...content.setup, size: 'letter' } };
    case 'picture':
      body.querySelector('img')!.setAttribute('src', edit.src);
      return { ...content, body: body.innerHTML };
    case 'header': {
      const regions = normalizeRegions(structuredClone(content.regions));
      regions.stories[regions.sections[0]!.headers.default]!.html = edit.html;
      return { ...content, regions };
    }
  }
}

export async function planEdit(bytes: number[], edit: Edit): Promise<string> {
  const { source, content } = await open(bytes);
  return planSave(source, applyEdit(content, edit));
}

const XML_NAMESPACE = 'http://www.w3.org/XML/1998/namespace';
const XMLNS = 'http://www.w3.org/2000/xmlns/';

/**
 * The part's elements and attributes by namespace and local name, with the
 * texts of w:t and their xml:space marks left out: what a wording change must
 * leave alone. Prefixes and the order of namespace declarations do not count.
 */
function withoutWording(xml: string): string {
  const shape = (element: Element): string => {
    const attributes = Array.from(element.attributes)
      .filter((a) => a.namespaceURI !== XMLNS && !(a.namespaceURI === XML_NAMESPACE && a.localName === 'space'))
      .map((a) => `${a.namespaceURI ?? ''}|${a.localName}=${a.value}`)
      .sort();
    const wording = element.localName === 't';
    const children = Array.from(element.childNodes)
      .map((child) => (child.nodeType === Node.ELEMENT_NODE ? shape(child as Element) : wording ? '' : (child.textContent ?? '')))
      .join('');
    return `<${element.namespaceURI}|${element.localName} ${attributes.join(' ')}>${children}</>`;
  };
  return shape(new DOMParser().parseFromString(xml, 'application/xml').documentElement);
}

async function compare(before: Uint8Array, after: Uint8Array, show: string[]) {
  const old = new WordPackage(before);
  const saved = new WordPackage(after);
  const changed: string[] = [];
  const added: string[] = [];
  for (const name of saved.partNames) {
    if (!old.has(name)) added.push(name);
    else if ((await old.text(name)) !== (await saved.text(name))) changed.push(name);
  }
  const removed = old.partNames.filter((name) => !saved.has(name));
  const shown: Record<string, string> = {};
  const sameShape: Record<string, boolean> = {};
  for (const name of show) {
    shown[name] = await saved.text(name);
    if (old.has(name)) sameShape[name] = withoutWording(await old.text(name)) === withoutWording(shown[name]!);
  }
  return { changed, added, removed, shown, sameShape, identical: before.length === after.length && before.every((b, i) => b === after[i]) };
}

/** Plans and saves the edit; with `viaDraft`, through a snapshot restored as recovery would. */
export async function saveEdit(bytes: number[], edit: Edit, show: string[] = [], viaDraft = false) {
  const opened = await open(bytes);
  const source = viaDraft ? await restoreWordSource(structuredClone(await snapshotWordSource(opened.source))) : opened.source;
  const content = applyEdit(opened.content, edit);
  const plan = planSave(source, content);
  const saved = await savePreserving(source, content);
  // What the program would show of the saved file.
  const reopened = await parseDocumentFile(new File([new Uint8Array(saved)], 'saved.docx'));
  const regions = reopened.regions ?? normalizeRegions(null);
  return {
    plan,
    body: reopened.html,
    headers: Object.values(regions.stories).filter((s) => s.kind === 'header' && s.html !== '').map((s) => s.html),
    ...(await compare(new Uint8Array(bytes), saved, show)),
  };
}

/**
 * How often the shown body was parsed into its shape: while binding, and after
 * two save plans that both read it. Also the plans themselves.
 */
export async function shapeParses(bytes: number[], edit: Edit): Promise<{ atBind: number; afterPlans: number; plans: string[] }> {
  const record = await parseDocumentFile(new File([new Uint8Array(bytes)], 'fixture.docx'));
  const setup = record.setup ?? { ...DEFAULT_PAGE_SETUP };
  const shown = `<!DOCTYPE html><body>${record.html}</body>`;
  const content = applyEdit({ body: record.html, setup, title: 'fixture', regions: record.regions }, edit);
  const parse = DOMParser.prototype.parseFromString;
  let parses = 0;
  DOMParser.prototype.parseFromString = function (text, type) {
    if (text === shown) parses += 1;
    return parse.call(this, text, type);
  };
  try {
    const source = await bindProjection(record.source!, record.html, setup);
    const atBind = parses;
    const plans = [planSave(source, content), planSave(source, content)];
    return { atBind, afterPlans: parses, plans };
  } finally {
    DOMParser.prototype.parseFromString = parse;
  }
}
