// The Word documents the benches open: `size` paragraphs of headings,
// formatted text, lists and a table now and then, written by pandoc.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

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
 * Writes `doc<size>.docx` into `folder` and answers its path.
 * @param {string} folder
 * @param {number} size
 */
export function writeWordDocument(folder, size) {
  const source = join(folder, `doc${size}.md`);
  const docx = join(folder, `doc${size}.docx`);
  writeFileSync(source, markdown(size));
  execFileSync('pandoc', ['-f', 'markdown', '-t', 'docx', '-o', docx, source]);
  return docx;
}
