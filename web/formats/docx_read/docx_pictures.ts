// Pictures: the part's image relationships as data URLs, read once before the
// part is converted, and the img elements that drawings and VML shapes become.
// Linked (external) pictures are never fetched.
import type { RelationshipMap } from './docx_relationships';
import { base64Text } from '../../document/base64';
import type { WordPackage } from '../package/word_package';
import { attributeByLocalName, childByLocalName, descendantByLocalName } from './word_xml';

export const EMU_PER_PX = 9525;

export const IMAGE_TYPES: Readonly<Record<string, string>> = Object.freeze({
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  bmp: 'image/bmp',
  webp: 'image/webp',
});

export type PictureMap = ReadonlyMap<string, string>;

/** Every readable picture the part relates, by relationship id. */
export async function readPictureMap(pkg: WordPackage, rels: RelationshipMap): Promise<PictureMap> {
  const pictures = new Map<string, string>();
  for (const [id, rel] of rels) {
    if (rel.type !== 'image' || rel.external) continue;
    const mime = IMAGE_TYPES[rel.target.slice(rel.target.lastIndexOf('.') + 1)];
    if (mime === undefined || !pkg.has(rel.target)) continue;
    pictures.set(id, base64Text(await pkg.readPart(rel.target), `data:${mime};base64,`));
  }
  return pictures;
}

function picture(doc: Document, src: string | undefined, width: number, float: 'left' | 'right' | null): HTMLImageElement | null {
  if (src === undefined) return null;
  const img = doc.createElement('img');
  img.src = src;
  img.alt = '';
  if (width > 0) img.setAttribute('width', String(Math.round(width)));
  if (float) img.style.float = float;
  return img;
}

const FLOATING_WRAPS = ['wrapSquare', 'wrapTight', 'wrapThrough'];

export function convertDrawing(drawing: Element, doc: Document, pictures: PictureMap): HTMLImageElement | null {
  const container = childByLocalName(drawing, 'inline') ?? childByLocalName(drawing, 'anchor');
  const id = attributeByLocalName(descendantByLocalName(container, 'blip'), 'embed');
  if (!container || !id) return null;
  const cx = Number(attributeByLocalName(childByLocalName(container, 'extent'), 'cx'));
  const width = Number.isFinite(cx) ? cx / EMU_PER_PX : 0;
  let float: 'left' | 'right' | null = null;
  if (container.localName === 'anchor' && FLOATING_WRAPS.some((wrap) => childByLocalName(container, wrap))) {
    const align = childByLocalName(childByLocalName(container, 'positionH'), 'align');
    float = align?.textContent === 'right' ? 'right' : 'left';
  }
  return picture(doc, pictures.get(id), width, float);
}

const VML_WIDTH = /width:\s*([0-9.]+)\s*(pt|px|in)/;
const VML_UNIT: Readonly<Record<string, number>> = { pt: 4 / 3, px: 1, in: 96 };

export function convertVmlPicture(shape: Element, doc: Document, pictures: PictureMap): HTMLImageElement | null {
  const imagedata = descendantByLocalName(shape, 'imagedata');
  const id = attributeByLocalName(imagedata, 'id');
  if (!imagedata || !id) return null;
  const match = VML_WIDTH.exec(imagedata.parentElement?.getAttribute('style') ?? '');
  const width = match ? Number(match[1]) * (VML_UNIT[match[2] ?? ''] ?? 0) : 0;
  return picture(doc, pictures.get(id), Number.isFinite(width) ? width : 0, null);
}
