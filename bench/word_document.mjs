// The documents the benches open, written by pandoc as a Word file or as
// HTML of the same text: `size` paragraphs of headings, formatted text, lists
// and a table now and then, or plain, the benches' ordinary paragraphs
// (paragraphs.mjs) and nothing else.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { paragraphs } from './paragraphs.mjs';

/**
 * The document's text as Markdown.
 * @param {number} size
 */
function markdown(size) {
  /** @type {string[]} */
  const blocks = [];
  for (let i = 0; blocks.length < size; i++) {
    if (i % 25 === 0) blocks.push(`## Section ${i / 25 + 1}`);
    else if (i % 10 === 3) blocks.push(`1. Numbered point ${i}\n2. Another point with *emphasis*\n    - nested detail ${i}`);
    else if (i % 50 === 7) blocks.push('| Item | Count |\n|------|------:|\n| Apples | 3 |\n| Pears | 5 |');
    else blocks.push(`Paragraph ${i} has **bold words**, a [link](https://example.com/${i}) and plain text that runs on for a line or two like ordinary prose does.`);
  }
  return blocks.join('\n\n');
}

/**
 * Writes `doc<size>.<extension>` into `folder` and answers its path. A plain
 * document holds `size` blocks in all, so that 10,000 stays within the
 * editor's limit.
 * @param {string} folder
 * @param {number} size
 * @param {{ format?: 'docx' | 'html', plain?: boolean }} [options]
 */
export function writeWordDocument(folder, size, { format = 'docx', plain = false } = {}) {
  const name = `doc${size}${plain ? '-plain' : ''}`;
  const source = join(folder, `${name}.${plain ? 'source.html' : 'md'}`);
  const written = join(folder, `${name}.${format}`);
  writeFileSync(source, plain ? `<!DOCTYPE html>\n<html><body>${paragraphs(size)}</body></html>\n` : markdown(size));
  execFileSync('pandoc', ['-f', plain ? 'html' : 'markdown', '-t', format, '-o', written, source]);
  return written;
}
