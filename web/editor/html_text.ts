// Plain text of a document body: paragraphs and rows on lines of their own,
// table cells separated by tabs.

const LINE_TAGS = new Set([
  'P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'PRE', 'LI', 'TR', 'TABLE', 'UL', 'OL', 'SECTION',
]);

function isLine(node: Node): boolean {
  return node instanceof Element && LINE_TAGS.has(node.tagName);
}

function isCell(node: Node): boolean {
  return node instanceof Element && (node.tagName === 'TD' || node.tagName === 'TH');
}

function onlyBreak(node: Node): boolean {
  return node.childNodes.length === 1 && node.firstChild instanceof Element && node.firstChild.tagName === 'BR';
}

function textOf(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return (node as Text).data;
  if (!(node instanceof Element)) return '';
  if (node.tagName === 'BR') return '\n';
  let out = '';
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (!onlyBreak(child)) out += textOf(child);
    const next = child.nextSibling;
    if (!next) break;
    if (isLine(child) || isLine(next)) out += '\n';
    else if (isCell(child)) out += '\t';
  }
  return out;
}

export function htmlToText(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  for (const el of Array.from(doc.querySelectorAll('script, style'))) el.remove();
  return textOf(doc.body);
}
