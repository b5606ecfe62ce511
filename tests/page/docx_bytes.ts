// Small Word packages written by hand for the import tests: a main part around the
// given body XML, and whichever styles, numbering, relationships and other parts a
// case needs. Entries are stored, so the XML is readable in the bytes too.
import { craftZip, type CraftedEntry } from './zip_bytes';

export const W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
export const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PACKAGE_RELS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const NAMESPACES =
  `xmlns:w="${W_NS}" xmlns:r="${REL}" ` +
  'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' +
  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
  'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" ' +
  'xmlns:v="urn:schemas-microsoft-com:vml"';

export interface DocxParts {
  /** The children of w:body. */
  body: string;
  /** The children of w:styles. */
  styles?: string;
  /** The children of w:numbering. */
  numbering?: string;
  /** Extra Relationship elements of the main part. */
  rels?: string;
  /** Any other part, by name; a name above replaces that part. */
  parts?: Record<string, string | Uint8Array>;
  /** Replaces the package's own relationships. */
  packageRels?: string;
  /** Entries written as given, after the parts (sizes a case declares without holding them). */
  crafted?: CraftedEntry[];
}

export function relationships(body: string): string {
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="${PACKAGE_RELS}">${body}</Relationships>`;
}

export function rel(id: string, type: string, target: string, external = false): string {
  return `<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"${external ? ' TargetMode="External"' : ''}/>`;
}

/** A part whose root is `root` in the main namespace, holding `content`. */
export function wordPart(root: string, content: string): string {
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:${root} ${NAMESPACES}>${content}</w:${root}>`;
}

export function docxBytes(parts: DocxParts): Uint8Array {
  const files: [string, string | Uint8Array][] = [
    ['_rels/.rels', parts.packageRels ?? relationships(rel('rId1', 'officeDocument', 'word/document.xml'))],
    ['word/document.xml', wordPart('document', `<w:body>${parts.body}</w:body>`)],
  ];
  let rels = parts.rels ?? '';
  if (parts.styles !== undefined) {
    files.push(['word/styles.xml', wordPart('styles', parts.styles)]);
    rels += rel('rIdStyles', 'styles', 'styles.xml');
  }
  if (parts.numbering !== undefined) {
    files.push(['word/numbering.xml', wordPart('numbering', parts.numbering)]);
    rels += rel('rIdNumbering', 'numbering', 'numbering.xml');
  }
  files.push(['word/_rels/document.xml.rels', relationships(rels)]);
  // A part given by name replaces the one written above.
  const byName = new Map([...files, ...Object.entries(parts.parts ?? {})]);
  const entries = [...byName].map(([name, data]) => ({ name, data: typeof data === 'string' ? Buffer.from(data) : data }));
  return craftZip([...entries, ...(parts.crafted ?? [])]);
}

/** A paragraph of one run. */
export function para(text: string, pPr = '', rPr = ''): string {
  return `<w:p>${pPr ? `<w:pPr>${pPr}</w:pPr>` : ''}<w:r>${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
}
