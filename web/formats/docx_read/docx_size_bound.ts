// The most a body's blocks can come to once converted, read from their XML
// without converting them: converting a long body's rest takes most of a
// second, and a size check far from the limits needs no more than this.
// Every element the conversion reads lies in the block's own XML, each read
// once, and is given here the most the conversion, its tidying, the
// sanitiser and a parse of the result ever make of it; the sanitiser and the
// tidying only drop, unwrap and join.

import { dataAddressBytes, type SizeBound } from '../../document/document_limits';
import type { ImportContext } from './docx_context';
import type { RunProperties } from './docx_properties';
import { attributeByLocalName, childByLocalName, valOf } from './word_xml';

// The elements a run's formatting can wrap its nodes in, one bit each.
const SPAN = 1;
const VERTICAL = 2;
const STRIKE = 4;
const UNDERLINE = 8;
const ITALIC = 16;
const BOLD = 32;

// What each run property can ask for: bold and italic turned off show as a span's style.
const WRAPS_OF_PROPERTY: Readonly<Record<keyof RunProperties, number>> = {
  b: BOLD | SPAN,
  i: ITALIC | SPAN,
  u: UNDERLINE,
  s: STRIKE,
  va: VERTICAL,
  size: SPAN,
  color: SPAN,
  bg: SPAN,
  font: SPAN,
};

// The same for each rPr child that sets one.
const WRAPS_OF_CHILD: Readonly<Record<string, number>> = {
  b: BOLD | SPAN,
  i: ITALIC | SPAN,
  u: UNDERLINE,
  strike: STRIKE,
  dstrike: STRIKE,
  vertAlign: VERTICAL,
  sz: SPAN,
  color: SPAN,
  highlight: SPAN,
  shd: SPAN,
  rFonts: SPAN,
};

// Properties, read here where they matter, and pictures, which become one img
// each whatever they hold: nothing inside them is converted, so they are not walked.
const UNWALKED = new Set(['pPr', 'rPr', 'tblPr', 'trPr', 'tcPr', 'sectPr', 'tblPrEx', 'drawing', 'pict', 'object']);

function bits(mask: number): number {
  let count = 0;
  for (let rest = mask; rest; rest &= rest - 1) count += 1;
  return count;
}

/** Tells, for each child of a body converted with `ctx`, at least what its blocks, elements and pictures come to in the editor's flow. */
function blockBounds(ctx: ImportContext): (block: Element) => SizeBound {
  const { styles, images } = ctx;
  // Properties a style may give any paragraph; else only its own pPr gives them.
  const stylesNumber = styles.givesParagraphs('numId');
  const stylesBreak = styles.givesParagraphs('breakBefore');
  const styleWraps = new Map<string | null, number>();

  const wrapsOfStyle = (styleId: string | null): number => {
    let wraps = styleWraps.get(styleId);
    if (wraps === undefined) {
      wraps = 0;
      const props = styles.runProperties(styleId);
      for (const key of Object.keys(props) as (keyof RunProperties)[]) if (props[key] !== undefined) wraps |= WRAPS_OF_PROPERTY[key];
      styleWraps.set(styleId, wraps);
    }
    return wraps;
  };

  /** How many elements a run's formatting can wrap a stretch of its nodes in, from its character style and its own properties. */
  const runWraps = (run: Element): number => {
    const rPr = childByLocalName(run, 'rPr');
    let styleId: string | null = null;
    let wraps = 0;
    for (let child = rPr?.firstElementChild ?? null; child; child = child.nextElementSibling) {
      if (child.localName === 'rStyle') styleId = valOf(child);
      else wraps |= WRAPS_OF_CHILD[child.localName] ?? 0;
    }
    return bits(wraps | wrapsOfStyle(styleId));
  };

  const pictureBytes = (id: string | null): number => {
    const address = id === null ? undefined : images.get(id);
    return address === undefined ? 0 : dataAddressBytes(address);
  };

  /** Every picture a drawing or shape refers to, of which it shows one. */
  const picturesIn = (element: Element): number => {
    let bytes = 0;
    for (const blip of Array.from(element.getElementsByTagNameNS('*', 'blip'))) bytes += pictureBytes(attributeByLocalName(blip, 'embed'));
    for (const data of Array.from(element.getElementsByTagNameNS('*', 'imagedata'))) bytes += pictureBytes(attributeByLocalName(data, 'id'));
    return bytes;
  };

  /** Blocks of a paragraph: itself; a list and the li it nests in; page breaks before it and after it (a section's end). */
  const paragraphBlocks = (p: Element): number => {
    let [list, before, section] = [stylesNumber, stylesBreak, false];
    for (let child = childByLocalName(p, 'pPr')?.firstElementChild ?? null; child; child = child.nextElementSibling) {
      if (child.localName === 'numPr') list = true;
      else if (child.localName === 'pageBreakBefore') before = true;
      else if (child.localName === 'sectPr') section = true;
    }
    return 1 + (list ? 2 : 0) + (before ? 1 : 0) + (section ? 1 : 0);
  };

  return (block) => {
    const bound: SizeBound = { blocks: 0, elements: 0, pictureBytes: 0 };
    const add = (elements: number, blocks = 0): void => {
      bound.elements += elements;
      bound.blocks += blocks;
    };
    // The hyperlinks around the element: walked without recursion, as XML may nest deeply.
    let links = 0;
    let element: Element | null = block;
    while (element) {
      const name = element.localName;
      switch (name) {
        case 'p': {
          const blocks = paragraphBlocks(element);
          // A br where it shows nothing.
          add(blocks + 1, blocks);
          break;
        }
        case 'r':
          add(runWraps(element));
          break;
        case 'br':
        case 'cr': {
          const parent = element.parentElement;
          // A page break: its rule; the run's formatting again after it; the
          // block it splits in two, each a it lies in split with it.
          if (attributeByLocalName(element, 'type') === 'page') add(1 + (parent?.localName === 'r' ? runWraps(parent) : 6) + 1 + links, 2);
          else add(1);
          break;
        }
        case 'hyperlink':
          add(1);
          break;
        // table, colgroup and tbody; a col; a tr; a td.
        case 'tbl':
          add(3, 2);
          break;
        case 'gridCol':
          add(1);
          break;
        case 'tr':
        case 'tc':
          add(1, 1);
          break;
        // An img, which the editor counts as a block, of whichever picture inside it.
        case 'drawing':
        case 'pict':
        case 'object':
          add(1, 1);
          bound.pictureBytes += picturesIn(element);
          break;
      }
      if (element.firstElementChild && !UNWALKED.has(name)) {
        if (name === 'hyperlink') links += 1;
        element = element.firstElementChild;
        continue;
      }
      while (element && element !== block && !element.nextElementSibling) {
        element = element.parentElement;
        if (element?.localName === 'hyperlink') links -= 1;
      }
      element = element === block ? null : (element?.nextElementSibling ?? null);
    }
    return bound;
  };
}

/** All the text of a body's child, some of which may never show, and a character for each tab and hyphen a run shows without one. */
function textBound(block: Element): number {
  return (block.textContent?.length ?? 0) + block.getElementsByTagNameNS('*', 'tab').length + block.getElementsByTagNameNS('*', 'noBreakHyphen').length;
}

/** What each of `first` and the siblings after it comes to, with all after it. */
function summedFromEnd(first: Element, own: (child: Element) => number): Map<Element | null, number> {
  const children: Element[] = [];
  for (let child: Element | null = first; child; child = child.nextElementSibling) children.push(child);
  const sums = new Map<Element | null, number>([[null, 0]]);
  let after = 0;
  for (const child of children.reverse()) sums.set(child, (after += own(child)));
  return sums;
}

/**
 * At least what runs of a body's children, from `first` on, come to once
 * converted with `ctx`. Each child is read once, in order, ahead of time or
 * when first asked for; their text only when first asked for.
 */
export class BodyBounds {
  readonly #first: Element;
  readonly #boundOf: (block: Element) => SizeBound;
  // The children read so far: each one's place, and what those before each place come to.
  readonly #places = new Map<Element, number>();
  readonly #before: SizeBound[] = [{ blocks: 0, elements: 0, pictureBytes: 0 }];
  #unread: Element | null;
  #texts: Map<Element | null, number> | null = null;

  constructor(first: Element, ctx: ImportContext) {
    this.#first = first;
    this.#unread = first;
    this.#boundOf = blockBounds(ctx);
  }

  /** Reads children until the clock (`performance.now()`) passes `until`, so that a later question has less to read. */
  prepare(until: number): void {
    while (this.#unread && performance.now() < until) this.#read();
  }

  /** The children from `from` up to `to` (null: to the end), their text counted only when asked for. */
  between(from: Element | null, to: Element | null, withText: boolean): SizeBound {
    while (this.#unread && (to === null || !this.#places.has(to))) this.#read();
    const place = (child: Element | null): number => (child === null ? this.#before.length - 1 : this.#places.get(child)!);
    const [start, end] = [this.#before[place(from)]!, this.#before[place(to)]!];
    const bound: SizeBound = { blocks: end.blocks - start.blocks, elements: end.elements - start.elements, pictureBytes: end.pictureBytes - start.pictureBytes };
    if (!withText) return bound;
    this.#texts ??= summedFromEnd(this.#first, textBound);
    return { ...bound, textUnits: this.#texts.get(from)! - this.#texts.get(to)! };
  }

  #read(): void {
    const child = this.#unread!;
    const own = this.#boundOf(child);
    const sum = this.#before[this.#before.length - 1]!;
    this.#places.set(child, this.#before.length - 1);
    this.#before.push({ blocks: sum.blocks + own.blocks, elements: sum.elements + own.elements, pictureBytes: sum.pictureBytes + own.pictureBytes });
    this.#unread = child.nextElementSibling;
  }
}
