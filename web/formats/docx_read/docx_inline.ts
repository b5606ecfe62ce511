// Runs and the inline containers around them: text, breaks and pictures, wrapped in
// the formatting elements the editor uses.
import { points, setDeclarations, WORD_DEFAULTS, type Declarations, type ImportContext } from './docx_context';
import { convertDrawing, convertVmlPicture } from './docx_pictures';
import { mergeProperties, readRunProperties, type RunProperties } from './docx_properties';
import { attributeByLocalName, childByLocalName, childElements, valOf } from './word_xml';

// Containers whose content shows as if they were not there. Moved text shows
// where it went, like an insertion; where it came from is dropped like a deletion.
const TRANSPARENT = new Set(['ins', 'moveTo', 'smartTag', 'customXml', 'fldSimple', 'dir', 'bdo']);

export function pageBreakRule(doc: Document): HTMLHRElement {
  const hr = doc.createElement('hr');
  hr.className = 'page-break';
  return hr;
}

/**
 * A paragraph's inline content as it is converted, neighbouring texts joined
 * before they reach the document: in WebKit, inserting a text node costs time
 * growing with the text nodes beside it (measured: 100,000 runs appended one
 * by one took seconds, and minutes with the join after them).
 */
class InlineContent {
  private readonly doc: Document;
  private readonly nodes: Node[] = [];
  private texts: string[] | null = null;

  constructor(doc: Document) {
    this.doc = doc;
  }

  add(node: Node): void {
    if (node instanceof DocumentFragment) {
      for (const child of Array.from(node.childNodes)) this.add(child);
    } else if (node instanceof Text) {
      (this.texts ??= []).push(node.data);
    } else {
      this.joinTexts();
      this.nodes.push(node);
    }
  }

  appendTo(parent: Node): void {
    this.joinTexts();
    for (const node of this.nodes) parent.appendChild(node);
  }

  private joinTexts(): void {
    if (this.texts) this.nodes.push(this.doc.createTextNode(this.texts.join('')));
    this.texts = null;
  }
}

export function convertInline(element: Element, ctx: ImportContext, parent: Node, baseline: RunProperties): void {
  const content = new InlineContent(ctx.html);
  addInline(element, ctx, content, baseline);
  content.appendTo(parent);
}

function addInline(element: Element, ctx: ImportContext, content: InlineContent, baseline: RunProperties): void {
  for (const child of childElements(element)) {
    const name = child.localName;
    if (name === 'r') {
      addRun(child, ctx, content, baseline);
    } else if (name === 'hyperlink') {
      const rel = ctx.rels.get(attributeByLocalName(child, 'id') ?? '');
      if (rel) {
        const a = ctx.html.createElement('a');
        a.setAttribute('href', rel.target);
        convertInline(child, ctx, a, baseline);
        content.add(a);
      } else {
        addInline(child, ctx, content, baseline);
      }
    } else if (name === 'sdt') {
      const inner = childByLocalName(child, 'sdtContent');
      if (inner) addInline(inner, ctx, content, baseline);
    } else if (TRANSPARENT.has(name)) {
      addInline(child, ctx, content, baseline);
    }
  }
}

function addRun(run: Element, ctx: ImportContext, content: InlineContent, baseline: RunProperties): void {
  const rPr = childByLocalName(run, 'rPr');
  const style = ctx.styles.runProperties(valOf(childByLocalName(rPr, 'rStyle')));
  const props = mergeProperties(style, readRunProperties(rPr, ctx.theme));
  const doc = ctx.html;
  let group: Node[] = [];
  const flush = (): void => {
    const wrapped = wrapRunFormatting(doc, group, props, baseline);
    if (wrapped) content.add(wrapped);
    group = [];
  };
  for (const child of childElements(run)) {
    switch (child.localName) {
      case 't':
        group.push(doc.createTextNode(child.textContent ?? ''));
        break;
      case 'tab':
        group.push(doc.createTextNode('\t'));
        break;
      case 'noBreakHyphen':
        group.push(doc.createTextNode('\u2011'));
        break;
      case 'br':
      case 'cr':
        if (attributeByLocalName(child, 'type') === 'page') {
          flush();
          content.add(pageBreakRule(doc));
        } else {
          group.push(doc.createElement('br'));
        }
        break;
      case 'drawing': {
        const img = convertDrawing(child, doc, ctx.images, ctx.pictureBox);
        if (img) group.push(img);
        break;
      }
      case 'pict':
      case 'object': {
        const img = convertVmlPicture(child, doc, ctx.images, ctx.pictureBox);
        if (img) group.push(img);
        break;
      }
    }
  }
  flush();
}

function runDeclarations(run: RunProperties, baseline: RunProperties): Declarations {
  const declarations: Declarations = [];
  if (run.font && run.font !== (baseline.font ?? WORD_DEFAULTS.font)) declarations.push(['font-family', `"${run.font}"`]);
  if (run.size !== undefined && run.size !== (baseline.size ?? WORD_DEFAULTS.size)) declarations.push(['font-size', points(run.size)]);
  if (run.color !== undefined) {
    const color = run.color ?? WORD_DEFAULTS.color;
    if (color !== (baseline.color ?? WORD_DEFAULTS.color)) declarations.push(['color', color]);
  }
  if (run.bg) declarations.push(['background-color', run.bg]);
  if (run.b === false && baseline.b) declarations.push(['font-weight', 'normal']);
  if (run.i === false && baseline.i) declarations.push(['font-style', 'normal']);
  return declarations;
}

/** The run's nodes inside span, sup or sub, then s, u, i and b, b outermost; nothing for no nodes. */
export function wrapRunFormatting(doc: Document, nodes: Node[], run: RunProperties, baseline: RunProperties): Node | null {
  if (nodes.length === 0) return null;
  let inner: Node[] = nodes;
  const wrap = (tag: string, declarations: Declarations = []): void => {
    const element = doc.createElement(tag);
    setDeclarations(element, declarations);
    element.append(...inner);
    inner = [element];
  };
  const declarations = runDeclarations(run, baseline);
  if (declarations.length > 0) wrap('span', declarations);
  if (run.va === 'superscript') wrap('sup');
  else if (run.va === 'subscript') wrap('sub');
  if (run.s && !baseline.s) wrap('s');
  if (run.u && !baseline.u) wrap('u');
  if (run.i && !baseline.i) wrap('i');
  if (run.b && !baseline.b) wrap('b');
  if (inner.length === 1) return inner[0]!;
  const fragment = doc.createDocumentFragment();
  fragment.append(...inner);
  return fragment;
}
