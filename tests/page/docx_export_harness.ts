// Loaded into the page for the Word writer tests: writes HTML or a whole
// document with the page's writer and answers XPath questions about the
// result, so the tests read structure rather than exact text.
import { writeDocx, type DocumentContent } from '../../web/formats/docx_write/docx_export';
import { collectPictures } from '../../web/formats/docx_write/docx_export_pictures';
import { DocxBodyWriter } from '../../web/formats/docx_write/docx_export_writer';
import { WordPackage } from '../../web/formats/package/word_package';
import { DEFAULT_PAGE_SETUP, type PageSetup } from '../../web/document/page_setup';

const NAMESPACES: Record<string, string> = {
  w: 'http://schemas.openxmlformats.org/wordprocessingml/2006/main',
  r: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  wp: 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing',
  a: 'http://schemas.openxmlformats.org/drawingml/2006/main',
  pic: 'http://schemas.openxmlformats.org/drawingml/2006/picture',
  rel: 'http://schemas.openxmlformats.org/package/2006/relationships',
  ct: 'http://schemas.openxmlformats.org/package/2006/content-types',
  cp: 'http://schemas.openxmlformats.org/package/2006/metadata/core-properties',
  dc: 'http://purl.org/dc/elements/1.1/',
};

/** Every answer as text: one value for a number, text or truth; per node, an element's name or another node's value. */
export function query(doc: Document, expression: string): string[] {
  const result = doc.evaluate(expression, doc, (prefix) => NAMESPACES[prefix ?? ''] ?? null, XPathResult.ANY_TYPE, null);
  switch (result.resultType) {
    case XPathResult.NUMBER_TYPE:
      return [String(result.numberValue)];
    case XPathResult.STRING_TYPE:
      return [result.stringValue];
    case XPathResult.BOOLEAN_TYPE:
      return [String(result.booleanValue)];
    default: {
      const out: string[] = [];
      for (let node = result.iterateNext(); node; node = result.iterateNext()) {
        out.push(node.nodeType === Node.ELEMENT_NODE ? node.nodeName : (node.nodeValue ?? ''));
      }
      return out;
    }
  }
}

function parse(xml: string): Document {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  if (doc.querySelector('parsererror')) throw new Error(`ill-formed XML: ${xml.slice(0, 200)}`);
  return doc;
}

/** A picture drawn on a canvas, as a data URL of `type`. */
export function pictureUrl(width: number, height: number, type = 'image/png'): string {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d')!;
  context.fillStyle = '#3366cc';
  context.fillRect(0, 0, width, height);
  return canvas.toDataURL(type);
}

/** The body writer's blocks for `html`, asked `expressions`; the writer's lists and relationships too. */
export async function writeBlocks(html: string, expressions: string[], setup: PageSetup = DEFAULT_PAGE_SETUP) {
  const body = new DOMParser().parseFromString(`<!DOCTYPE html><body>${html}</body>`, 'text/html').body;
  const writer = new DocxBodyWriter(setup, await collectPictures(body));
  const xml = writer.blocks(body);
  const doc = parse(`<w:body xmlns:w="${NAMESPACES.w}" xmlns:r="${NAMESPACES.r}">${xml}</w:body>`);
  return {
    answers: expressions.map((expression) => query(doc, expression)),
    lists: writer.lists,
    rels: writer.rels.map(({ type, target }) => `${type} ${target}`),
    sectionBreaks: writer.sectionBreaks,
  };
}

/** A whole package: its part names and the answers to [part, expression] questions. */
export async function writePackage(content: Partial<DocumentContent>, questions: [string, string][]) {
  const bytes = await writeDocx({ body: '', setup: DEFAULT_PAGE_SETUP, title: '', ...content });
  const pkg = new WordPackage(bytes);
  const answers: string[][] = [];
  for (const [part, expression] of questions) answers.push(query(parse(await pkg.text(part)), expression));
  return { parts: [...pkg.partNames], answers, head: Array.from(bytes.subarray(0, 4)), bytes: Array.from(bytes) };
}
