// The numbering part as a look-up from (numId, level) to how that list level shows,
// with nums, abstract definitions and levels indexed once.
import { attributeByLocalName, childByLocalName, childElements, numberAttribute, valOf } from './word_xml';

export interface ListLevelInfo {
  readonly tag: 'ul' | 'ol';
  readonly type: 'a' | 'A' | 'i' | 'I' | null;
  readonly start: number;
  /** The level's left indent in twips. */
  readonly indent: number | null;
}

export type NumberingLookup = (numId: string, level: number) => ListLevelInfo | null;

const NUMBER_FORMAT_TYPES: Readonly<Record<string, ListLevelInfo['type']>> = {
  lowerLetter: 'a',
  upperLetter: 'A',
  lowerRoman: 'i',
  upperRoman: 'I',
};

interface NumDefinition {
  readonly abstractId: string | null;
  /** lvlOverride elements by level. */
  readonly overrides: ReadonlyMap<number, Element>;
}

function levelsByIndex(parent: Element, localName: 'lvl' | 'lvlOverride'): Map<number, Element> {
  const levels = new Map<number, Element>();
  for (const element of childElements(parent, localName)) {
    const level = numberAttribute(element, 'ilvl');
    if (level !== null && !levels.has(level)) levels.set(level, element);
  }
  return levels;
}

export function readNumbering(root: Element | null): NumberingLookup {
  if (!root) return () => null;
  const abstracts = new Map<string, Map<number, Element>>();
  for (const abstract of childElements(root, 'abstractNum')) {
    const id = attributeByLocalName(abstract, 'abstractNumId');
    if (id !== null && !abstracts.has(id)) abstracts.set(id, levelsByIndex(abstract, 'lvl'));
  }
  const nums = new Map<string, NumDefinition>();
  for (const num of childElements(root, 'num')) {
    const id = attributeByLocalName(num, 'numId');
    if (id === null || nums.has(id)) continue;
    nums.set(id, {
      abstractId: valOf(childByLocalName(num, 'abstractNumId')),
      overrides: levelsByIndex(num, 'lvlOverride'),
    });
  }
  return (numId, level) => {
    const num = nums.get(numId);
    if (!num) return null;
    const override = num.overrides.get(level) ?? null;
    const lvl =
      childByLocalName(override, 'lvl') ?? (num.abstractId === null ? null : abstracts.get(num.abstractId)?.get(level)) ?? null;
    const format = valOf(childByLocalName(lvl, 'numFmt')) ?? 'decimal';
    if (format === 'none') return null;
    const start =
      numberAttribute(childByLocalName(override, 'startOverride'), 'val') ??
      numberAttribute(childByLocalName(lvl, 'start'), 'val') ??
      1;
    const ind = childByLocalName(childByLocalName(lvl, 'pPr'), 'ind');
    const indent = numberAttribute(ind, 'left') ?? numberAttribute(ind, 'start');
    if (format === 'bullet') return { tag: 'ul', type: null, start, indent };
    return { tag: 'ol', type: NUMBER_FORMAT_TYPES[format] ?? null, start, indent };
  };
}
