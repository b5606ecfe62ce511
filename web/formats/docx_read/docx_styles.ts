// The styles part: each style's properties with everything it inherits through
// basedOn, worked out once per style and safe against basedOn cycles, so that
// looking a style up costs the same however deep its line runs.
import {
  mergeProperties,
  readParagraphProperties,
  readRunProperties,
  type ParagraphProperties,
  type RunProperties,
  type ThemeFonts,
} from './docx_properties';
import { attributeByLocalName, childByLocalName, childElements, descendantByLocalName, valOf } from './word_xml';

export interface Style {
  readonly id: string;
  readonly type: string;
  /** The style's name in lower case, else its id. */
  readonly name: string;
  readonly basedOn: string | null;
  readonly p: ParagraphProperties;
  readonly r: RunProperties;
  readonly tblPr: Element | null;
}

export interface MergedProperties {
  readonly p: ParagraphProperties;
  readonly r: RunProperties;
}

export type MappedStyle = { tag: 'h1' | 'h2' | 'h3' | 'h4' | 'p' | 'blockquote'; className?: string };

const STYLE_ELEMENTS: ReadonlyMap<string, MappedStyle> = new Map<string, MappedStyle>([
  ['heading 1', { tag: 'h1' }],
  ['heading 2', { tag: 'h2' }],
  ['heading 3', { tag: 'h3' }],
  ['heading 4', { tag: 'h4' }],
  ['heading 5', { tag: 'h4' }],
  ['heading 6', { tag: 'h4' }],
  ['title', { tag: 'p', className: 'title' }],
  ['subtitle', { tag: 'p', className: 'subtitle' }],
  ['quote', { tag: 'blockquote' }],
  ['intense quote', { tag: 'blockquote' }],
]);

const NO_PROPERTIES: MergedProperties = Object.freeze({ p: {}, r: {} });

type Memo<T> = Map<string, T>;

export class StyleSheet {
  readonly defaults: MergedProperties;
  readonly defaultPara: string | null;
  readonly defaultTable: string | null;
  readonly #styles: ReadonlyMap<string, Style>;
  // Styles on a basedOn cycle: what was worked out for one of them holds only for itself.
  readonly #onCycle = new Set<string>();
  readonly #merged: Memo<MergedProperties> = new Map();
  readonly #runs: Memo<RunProperties> = new Map();
  readonly #mapped: Memo<MappedStyle | null> = new Map();
  readonly #borders: Memo<Element | null> = new Map();

  constructor(root: Element, theme: ThemeFonts) {
    const pPrDefault = descendantByLocalName(root, 'pPrDefault');
    const rPrDefault = descendantByLocalName(root, 'rPrDefault');
    this.defaults = {
      p: readParagraphProperties(childByLocalName(pPrDefault, 'pPr')),
      r: readRunProperties(childByLocalName(rPrDefault, 'rPr'), theme),
    };
    const styles = new Map<string, Style>();
    let defaultPara: string | null = null;
    let defaultTable: string | null = null;
    for (const element of childElements(root, 'style')) {
      const id = attributeByLocalName(element, 'styleId');
      if (id === null) continue;
      const type = attributeByLocalName(element, 'type') ?? '';
      styles.set(id, {
        id,
        type,
        name: (valOf(childByLocalName(element, 'name')) ?? id).toLowerCase(),
        basedOn: valOf(childByLocalName(element, 'basedOn')),
        p: readParagraphProperties(childByLocalName(element, 'pPr')),
        r: readRunProperties(childByLocalName(element, 'rPr'), theme),
        tblPr: childByLocalName(element, 'tblPr'),
      });
      if (attributeByLocalName(element, 'default') === '1') {
        if (type === 'paragraph') defaultPara = id;
        else if (type === 'table') defaultTable = id;
      }
    }
    this.#styles = styles;
    this.defaultPara = defaultPara;
    this.defaultTable = defaultTable;
  }

  /** The style's paragraph and run properties merged root first down its basedOn line. */
  merged(id: string | null): MergedProperties {
    return this.#inherit(id, this.#merged, NO_PROPERTIES, (above, style) => ({
      p: mergeProperties(above.p, style.p),
      r: mergeProperties(above.r, style.r),
    }));
  }

  /** Run properties of a character style line, leaving out styles named "hyperlink" (links have their own look). */
  runProperties(id: string | null): RunProperties {
    return this.#inherit(id, this.#runs, {}, (above, style) =>
      style.name === 'hyperlink' ? above : mergeProperties(above, style.r),
    );
  }

  /** Whether the defaults or any style, of any type, gives paragraphs a value for `key`. */
  givesParagraphs(key: keyof ParagraphProperties): boolean {
    if (this.defaults.p[key] !== undefined) return true;
    for (const style of this.#styles.values()) if (style.p[key] !== undefined) return true;
    return false;
  }

  /** The element of the nearest style, from this one towards the root, whose name the editor shows its own way. */
  mapped(id: string | null): MappedStyle | null {
    return this.#inherit<MappedStyle | null>(id, this.#mapped, null, (above, style) => STYLE_ELEMENTS.get(style.name) ?? above);
  }

  /** The tblBorders of the nearest style, from this one towards the root, that has one with children. */
  tableBorders(id: string | null): Element | null {
    return this.#inherit<Element | null>(id, this.#borders, null, (above, style) => {
      const own = childByLocalName(style.tblPr, 'tblBorders');
      return own && own.children.length > 0 ? own : above;
    });
  }

  // Walks up basedOn to a worked-out style, an unknown id or a style already met,
  // then folds back down, remembering each result that holds for other styles too.
  #inherit<T>(id: string | null, memo: Memo<T>, root: T, step: (above: T, style: Style) => T): T {
    const path: Style[] = [];
    const seen = new Set<string>();
    let current = id;
    let above = root;
    while (current !== null) {
      const style = this.#styles.get(current);
      if (!style || seen.has(current)) break;
      const known = memo.get(current);
      if (known !== undefined && (current === id || !this.#onCycle.has(current))) {
        above = known;
        break;
      }
      seen.add(current);
      path.push(style);
      current = style.basedOn;
    }
    const cycleStart = current !== null && seen.has(current) ? path.findIndex((s) => s.id === current) : path.length;
    for (let i = cycleStart; i < path.length; i++) this.#onCycle.add(path[i]!.id);
    for (let i = path.length - 1; i >= 0; i--) {
      const style = path[i]!;
      above = step(above, style);
      if (i <= cycleStart) memo.set(style.id, above);
    }
    return above;
  }
}

export function readStyles(root: Element, theme: ThemeFonts): StyleSheet {
  return new StyleSheet(root, theme);
}
