// Plain text: files in UTF-8, read without a byte-order mark and saved with
// the line ending they came with, and text turned into paragraphs and back.

import { escapeHtml } from './sanitize';

/** The first line break of the text (a carriage return before a line feed counts as the pair); a line feed without one. */
export function lineEndingOf(text: string): string {
  return /\r\n|\r|\n/.exec(text)?.[0] ?? '\n';
}

export function decodeText(bytes: ArrayBuffer | Uint8Array): string {
  // The decoder drops a leading byte-order mark.
  return new TextDecoder('utf-8').decode(bytes);
}

/** The editor's text (lines split by line feeds) as the file holds it; no final break is added. */
export function textForFile(text: string, lineEnding: string): string {
  return text.replace(/\n/g, lineEnding);
}

/** A paragraph a line, whatever its line break; an empty line holds a break. */
export function textToHtml(text: string): string {
  return text
    .replace(/\r\n?/g, '\n')
    .split('\n')
    .map((line) => (line === '' ? '<p><br></p>' : `<p>${escapeHtml(line)}</p>`))
    .join('');
}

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

/** Paragraphs and rows on lines of their own, table cells separated by tabs. */
export function htmlToText(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  for (const el of Array.from(doc.querySelectorAll('script, style'))) el.remove();
  return textOf(doc.body);
}
