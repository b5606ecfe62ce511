// Block content of a part (body, header, footer, table cell): paragraphs with their
// style's element and look, lists, tables and the break rules between them.
import { paragraphRunDeclarations, points, setDeclarations, WORD_DEFAULTS, type Declarations, type ImportContext } from './docx_context';
import { convertInline, pageBreakRule } from './docx_inline';
import { placeListItem, type ListFrame, type ListParagraph } from './docx_lists';
import { mergeProperties, readParagraphProperties, type ParagraphProperties } from './docx_properties';
import { convertTable } from './docx_tables';
import { childByLocalName, childElements, valOf } from './word_xml';

interface ConvertedParagraph {
  readonly node: HTMLElement;
  readonly list: ListParagraph | null;
  readonly before: boolean;
  readonly after: boolean;
}

function paragraphDeclarations(props: ParagraphProperties, mapped: boolean, isListItem: boolean, inTable: boolean): Declarations {
  const declarations: Declarations = [];
  if (props.align && props.align !== 'left') declarations.push(['text-align', props.align]);
  if (!isListItem) {
    const lengths: [string, number | undefined, number][] = [
      ['margin-top', props.before, WORD_DEFAULTS.before],
      ['margin-bottom', props.after, inTable ? 0 : WORD_DEFAULTS.after],
      ['margin-left', props.left, 0],
      ['margin-right', props.right, 0],
      ['text-indent', props.first, 0],
    ];
    for (const [property, value, baseline] of lengths) {
      if (value !== undefined && (mapped || value !== baseline)) declarations.push([property, points(value)]);
    }
  }
  const line = props.line;
  if (line !== undefined && (typeof line === 'string' || mapped || Math.abs(line - WORD_DEFAULTS.line) > 0.02)) {
    declarations.push(['line-height', String(line)]);
  }
  if (props.bg) declarations.push(['background-color', props.bg]);
  return declarations;
}

function paragraphLook(p: Element, ctx: ImportContext) {
  const pPr = childByLocalName(p, 'pPr');
  const styleId = valOf(childByLocalName(pPr, 'pStyle')) ?? ctx.styles.defaultPara;
  const style = ctx.styles.merged(styleId);
  const direct = readParagraphProperties(pPr);
  return { pPr, styleId, style, direct, merged: mergeProperties(ctx.styles.defaults.p, ctx.table?.p, style.p, direct) };
}

function listOf({ merged, direct }: { merged: ParagraphProperties; direct: ParagraphProperties }, ctx: ImportContext): ListParagraph | null {
  if (merged.numId === undefined || merged.numId === '0') return null;
  const level = merged.ilvl ?? 0;
  const info = ctx.numbering(merged.numId, level);
  return info && { numId: merged.numId, level, info, indent: direct.left === undefined ? null : direct.left * 20 };
}

/** The list a paragraph is an item of, or null. */
export function paragraphList(p: Element, ctx: ImportContext): ListParagraph | null {
  return listOf(paragraphLook(p, ctx), ctx);
}

export function convertParagraph(p: Element, ctx: ImportContext): ConvertedParagraph {
  const look = paragraphLook(p, ctx);
  const { pPr, styleId, style, direct, merged } = look;
  const mapped = ctx.styles.mapped(styleId);
  const runBaseline = mapped ? {} : mergeProperties(ctx.styles.defaults.r, ctx.table?.r, style.r);
  const list = listOf(look, ctx);

  const node = ctx.html.createElement(mapped?.tag ?? 'p');
  if (mapped?.className) node.className = mapped.className;
  setDeclarations(node, [
    ...paragraphDeclarations(mapped ? direct : merged, mapped !== null, list !== null, ctx.table !== null),
    ...paragraphRunDeclarations(runBaseline),
  ]);
  convertInline(p, ctx, node, runBaseline);
  if (node.textContent === '' && !node.querySelector('img, br')) node.appendChild(ctx.html.createElement('br'));
  return {
    node,
    list,
    before: (mapped ? direct.breakBefore : merged.breakBefore) ?? false,
    after: childByLocalName(pPr, 'sectPr') !== null,
  };
}

/**
 * A part's block children converted one at a time, each into the parent given
 * with it: a list goes on from one child to the next, so the parent may change
 * only where no list is open.
 */
export class BlockSequence {
  private readonly stack: ListFrame[] = [];
  private readonly ctx: ImportContext;

  constructor(ctx: ImportContext) {
    this.ctx = ctx;
  }

  /** Whether the next child converts alike into any parent: no list is open. */
  get closed(): boolean {
    return this.stack.length === 0;
  }

  add(child: Element, parent: Node): void {
    const { ctx, stack } = this;
    switch (child.localName) {
      case 'sdt':
        convertBlocks(childByLocalName(child, 'sdtContent') ?? child, ctx, parent);
        stack.length = 0;
        break;
      case 'customXml':
        convertBlocks(child, ctx, parent);
        stack.length = 0;
        break;
      case 'tbl':
        parent.appendChild(convertTable(child, ctx, convertBlocks));
        stack.length = 0;
        break;
      case 'p': {
        const paragraph = convertParagraph(child, ctx);
        if (paragraph.before) parent.appendChild(pageBreakRule(ctx.html));
        if (paragraph.list) {
          placeListItem(stack, paragraph.list, paragraph.node, ctx, parent);
        } else {
          stack.length = 0;
          parent.appendChild(paragraph.node);
        }
        if (paragraph.after) {
          const rule = pageBreakRule(ctx.html);
          rule.classList.add('section-break');
          parent.appendChild(rule);
          stack.length = 0;
        }
        break;
      }
    }
  }
}

export function convertBlocks(container: Element, ctx: ImportContext, parent: Node): void {
  const blocks = new BlockSequence(ctx);
  for (const child of childElements(container)) blocks.add(child, parent);
}
