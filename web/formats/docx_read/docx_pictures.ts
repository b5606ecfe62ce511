// Pictures: the part's image relationships as data URLs, read once before the
// part is converted, and the img elements that drawings and VML shapes become.
// Linked (external) pictures are never fetched.
import type { RelationshipMap } from './docx_relationships';
import { base64Text } from '../../document/base64';
import { MAX_PICTURE_BYTES, requireBytesWithin, requireCountWithin } from '../../document/document_limits';
import { fitScale, pixelAttribute, pictureSize, type PixelSize } from '../../document/picture_size';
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

/** Pixels of one picture: decoded, four bytes each. */
const MAX_PICTURE_PIXELS = 100_000_000;
const PICTURES_TOO_LARGE = "The Word document's pictures are too large to open";
const PICTURE_TOO_LARGE = 'The Word document holds a picture too large to open';

/** How many times the part shows each relationship's picture, by relationship id. */
function placements(part: Element): Map<string, number> {
  const counts = new Map<string, number>();
  const count = (element: Element, attribute: string): void => {
    const id = attributeByLocalName(element, attribute);
    if (id) counts.set(id, (counts.get(id) ?? 0) + 1);
  };
  for (const blip of Array.from(part.getElementsByTagNameNS('*', 'blip'))) count(blip, 'embed');
  for (const data of Array.from(part.getElementsByTagNameNS('*', 'imagedata'))) count(data, 'id');
  return counts;
}

/**
 * Every readable picture that the part (`part`, its root) relates, by
 * relationship id. Pictures too large to show are refused by the sizes the
 * package declares before any is expanded, and by the size each one's
 * header states before the engine decodes it.
 */
export async function readPictureMap(pkg: WordPackage, rels: RelationshipMap, part: Element): Promise<PictureMap> {
  const shown: [id: string, target: string, mime: string][] = [];
  for (const [id, rel] of rels) {
    if (rel.type !== 'image' || rel.external) continue;
    const mime = IMAGE_TYPES[rel.target.slice(rel.target.lastIndexOf('.') + 1)];
    if (mime !== undefined && pkg.has(rel.target)) shown.push([id, rel.target, mime]);
  }
  const shownTimes = placements(part);
  // A picture shown nowhere is still read, once.
  const shownBytes = shown.reduce((sum, [id, target]) => sum + (pkg.sizeOf(target) ?? 0) * Math.max(1, shownTimes.get(id) ?? 0), 0);
  requireBytesWithin(shownBytes, MAX_PICTURE_BYTES, PICTURES_TOO_LARGE);
  const pictures = new Map<string, string>();
  for (const [id, target, mime] of shown) {
    const bytes = await pkg.readPart(target);
    const size = pictureSize(bytes);
    if (size) requireCountWithin(size.width * size.height, MAX_PICTURE_PIXELS, 'pixels', PICTURE_TOO_LARGE);
    pictures.set(id, base64Text(bytes, `data:${mime};base64,`));
  }
  return pictures;
}

function picture(doc: Document, src: string | undefined, width: number, float: 'left' | 'right' | null): HTMLImageElement | null {
  if (src === undefined) return null;
  const img = doc.createElement('img');
  img.src = src;
  img.alt = '';
  if (width > 0) img.setAttribute('width', width >= 1 ? String(Math.round(width)) : pixelAttribute(width));
  if (float) img.style.float = float;
  return img;
}

/** The width a picture of that extent shows at within the page's text area; its height follows its proportions. */
function fittedWidth(width: number, height: number, box: PixelSize): number {
  if (!(width > 0)) return 0;
  return width * fitScale({ width, height: height > 0 ? height : 0 }, box);
}

const FLOATING_WRAPS = ['wrapSquare', 'wrapTight', 'wrapThrough'];

/** `box` is the page's text area in pixels. */
export function convertDrawing(drawing: Element, doc: Document, pictures: PictureMap, box: PixelSize): HTMLImageElement | null {
  const container = childByLocalName(drawing, 'inline') ?? childByLocalName(drawing, 'anchor');
  const id = attributeByLocalName(descendantByLocalName(container, 'blip'), 'embed');
  if (!container || !id) return null;
  const extent = childByLocalName(container, 'extent');
  const cx = Number(attributeByLocalName(extent, 'cx'));
  const cy = Number(attributeByLocalName(extent, 'cy'));
  const width = fittedWidth(Number.isFinite(cx) ? cx / EMU_PER_PX : 0, Number.isFinite(cy) ? cy / EMU_PER_PX : 0, box);
  let float: 'left' | 'right' | null = null;
  if (container.localName === 'anchor' && FLOATING_WRAPS.some((wrap) => childByLocalName(container, wrap))) {
    const align = childByLocalName(childByLocalName(container, 'positionH'), 'align');
    float = align?.textContent === 'right' ? 'right' : 'left';
  }
  return picture(doc, pictures.get(id), width, float);
}

const VML_UNIT: Readonly<Record<string, number>> = { pt: 4 / 3, px: 1, in: 96 };

function vmlLength(style: string, property: 'width' | 'height'): number {
  const match = new RegExp(`${property}:\\s*([0-9.]+)\\s*(pt|px|in)`).exec(style);
  const length = match ? Number(match[1]) * (VML_UNIT[match[2] ?? ''] ?? 0) : 0;
  return Number.isFinite(length) ? length : 0;
}

export function convertVmlPicture(shape: Element, doc: Document, pictures: PictureMap, box: PixelSize): HTMLImageElement | null {
  const imagedata = descendantByLocalName(shape, 'imagedata');
  const id = attributeByLocalName(imagedata, 'id');
  if (!imagedata || !id) return null;
  const style = imagedata.parentElement?.getAttribute('style') ?? '';
  return picture(doc, pictures.get(id), fittedWidth(vmlLength(style, 'width'), vmlLength(style, 'height'), box), null);
}
