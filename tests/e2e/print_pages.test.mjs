// Printed pages are the screen's pages at every paper size: a letter of long
// paragraphs, a list and a table, printed through the real print dialog at
// each size and orientation, with and without a header and a footer, comes
// out one sheet a page, each sheet holding the words of its screen page and
// no printed line lying over another.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PAGE_SCRIPT_START, makeHome, runPageScript, within } from './harness.mjs';
import { PRINT_SCRIPT_TOOLS, preparePrinter, printableHtml, takePrints } from './printing.mjs';

/** @typedef {{ size: string, orientation: string, margins: string, regions: boolean }} PrintCase */

// The paper in points, portrait.
/** @type {Record<string, [number, number]>} */
const PAPER_PT = { a4: [595, 842], a5: [420, 595], letter: [612, 792], legal: [612, 1008] };

/** @type {PrintCase[]} */
const CASES = ['a4', 'a5', 'letter', 'legal'].flatMap((size) =>
  ['portrait', 'landscape'].flatMap((orientation) =>
    [true, false].map((regions) => ({ size, orientation, margins: size === 'letter' ? 'wide' : 'normal', regions })),
  ),
);

/** Words of many lengths, so that a line's last word sits close to its end somewhere. */
const WORDS = (
  'we write to confirm the arrangements agreed at our meeting last week regarding delivery of the ' +
  'quarterly figures to regional offices including warehouse capacity shipping schedules and staff ' +
  'training budgets for the coming year although several committee members raised questions about ' +
  'international distribution responsibilities'
).split(' ');

/** A letter of four Letter pages or more: paragraphs of varied length, a list and a table. */
function letterBody() {
  let seed = 37;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const sentence = () => {
    const words = Array.from({ length: 6 + Math.floor(next() * 14) }, () => WORDS[Math.floor(next() * WORDS.length)]);
    return `${words.join(' ')}.`;
  };
  // Paragraphs set in 12 pt, as many letters are: the size at which the printer's wrapping strays most.
  const paragraph = (sentences = 3 + Math.floor(next() * 6)) =>
    `<p><span style="font-size: 12pt">${Array.from({ length: sentences }, sentence).join(' ')}</span></p>`;
  const paragraphs = (/** @type {number} */ n) => Array.from({ length: n }, () => paragraph()).join('');
  const rows = Array.from({ length: 6 }, (_, i) => `<tr><td><p>Item ${i + 1}</p></td><td><p>${sentence()}</p></td></tr>`).join('');
  return (
    `<p>Dear Ms Harper,</p>${paragraphs(7)}<ul>${Array.from({ length: 5 }, () => `<li>${sentence()}</li>`).join('')}</ul>` +
    `<p>The table below sets out the figures.</p><table><tbody>${rows}</tbody></table>${paragraphs(14)}<p>Yours sincerely,</p>`
  );
}

/** @param {PrintCase} printed */
function letterHtml(printed) {
  return printableHtml({
    title: 'Letter',
    page: `${printed.size} ${printed.orientation} ${printed.margins}`,
    regions: printed.regions ? { header: 'Harper and Sons, Quarterly correspondence', footer: 'Registered office: 4 Mill Lane' } : null,
    body: letterBody(),
  });
}

/**
 * A page script that opens each letter in turn, notes the words the editor
 * shows on each page and prints it, going on once the test has taken the print.
 * @param {{ text: string, regions: boolean }[]} letters
 * @param {string} taken
 */
function printEach(letters, taken) {
  return `async () => {${PAGE_SCRIPT_START}${PRINT_SCRIPT_TOOLS}
    const prints = [];
    for (const [i, { text, regions }] of ${JSON.stringify(letters)}.entries()) {
      app.call('open_document', { name: 'letter-' + i + '.html', text });
      // The document opens a moment after it is asked for.
      const opened = () => document.title.startsWith('letter-' + i + ' ') &&
        app.editor.flow.lastElementChild?.textContent === 'Yours sincerely,' && app.pageRegions.hasVisibleContent === regions;
      while (!opened()) await sleep(50);
      const pages = shownPages();
      await printTaken(${JSON.stringify(taken)}, i);
      prints.push(pages);
    }
    return prints;
  }`;
}

/**
 * The words of a text, sorted: ligatures spelt out, list bullets and punctuation left out.
 * @param {string} text
 */
function words(text) {
  return text
    .normalize('NFKC')
    .split(/[^\p{L}\p{N}]+/u)
    .filter(Boolean)
    .sort();
}

/** @typedef {{ top: number, bottom: number, left: number, right: number, text: string }} PrintedLine */

/**
 * Each page's printed lines, as poppler finds them.
 * @param {string} pdf
 * @returns {PrintedLine[][]}
 */
function printedLines(pdf) {
  const xml = execFileSync('pdftotext', ['-bbox-layout', pdf, '-'], { encoding: 'utf8' });
  return xml
    .split('<page ')
    .slice(1)
    .map((page) =>
      Array.from(page.matchAll(/<line xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^]*?)<\/line>/g), (m) => ({
        left: Number(m[1]),
        top: Number(m[2]),
        right: Number(m[3]),
        bottom: Number(m[4]),
        text: Array.from((m[5] ?? '').matchAll(/>([^<]*)<\/word>/g), (w) => w[1]).join(' '),
      })),
    );
}

/**
 * Pairs of lines on one page whose boxes cover each other by more than a point both ways.
 * @param {PrintedLine[]} lines
 */
function overlappingLines(lines) {
  const pairs = [];
  for (const [i, a] of lines.entries()) {
    for (const b of lines.slice(i + 1)) {
      const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (across > 1 && down > 1) pairs.push(`"${a.text}" / "${b.text}"`);
    }
  }
  return pairs;
}

/**
 * Whether a line lies wholly on a page of `size` ("W x H" in points), where a printer's clip would hide none of it.
 * @param {PrintedLine} line
 * @param {string | undefined} size
 */
function onPaper(line, size) {
  const [width, height] = (size ?? '').split(' x ').map(Number);
  return line.left >= 0 && line.top >= 0 && line.right <= (width ?? 0) && line.bottom <= (height ?? 0);
}

test('every screen page prints on one sheet of its paper with all its words and no line over another, at every size and orientation', async () => {
  const home = makeHome();
  const pdf = join(home.root, 'letter.pdf');
  preparePrinter(home.env.XDG_CONFIG_HOME, pdf);
  const taken = join(home.root, 'taken-');
  const script = join(home.root, 'print-each.js');
  writeFileSync(script, printEach(CASES.map((c) => ({ text: letterHtml(c), regions: c.regions })), taken));
  const run = runPageScript(home.env, script);
  try {
    /** @type {{ sheets: number, size: string | undefined, words: string[][], overlaps: string[], offPaper: string[] }[]} */
    const printed = await takePrints(run.child.pid, pdf, taken, CASES.length, (file, info) => {
      const lines = printedLines(file);
      return {
        sheets: info.pages,
        size: info.size,
        words: lines.map((page) => words(page.map((line) => line.text).join(' '))),
        overlaps: lines.flatMap((page, p) => overlappingLines(page).map((pair) => `page ${p + 1}: ${pair}`)),
        offPaper: lines.flatMap((page, p) => page.filter((line) => !onPaper(line, info.size)).map((line) => `page ${p + 1}: "${line.text}"`)),
      };
    });
    assert.equal(await within(60000, run.exited, 'the page to report its prints'), 0, run.stderr());
    /** @type {string[][]} */
    const shown = JSON.parse(run.stdout());
    assert.equal(shown.length, CASES.length);
    CASES.forEach((printCase, k) => {
      const what = `${printCase.size} ${printCase.orientation} ${printCase.regions ? 'with' : 'without'} header and footer`;
      const pages = shown[k] ?? [];
      const paper = printed[k];
      assert.ok(paper);
      const [w, h] = PAPER_PT[printCase.size] ?? [0, 0];
      const size = (paper.size ?? '').split(' x ').map((pt) => Math.round(Number(pt)));
      assert.deepEqual(size, printCase.orientation === 'landscape' ? [h, w] : [w, h], `${what}: the paper`);
      assert.ok(pages.length >= 3, `${what}: the editor shows ${pages.length} pages`);
      assert.equal(paper.sheets, pages.length, `${what}: sheets printed for ${pages.length} pages`);
      assert.deepEqual(paper.overlaps, [], `${what}: printed lines lie over each other`);
      assert.deepEqual(paper.offPaper, [], `${what}: printed lines reach past the paper`);
      pages.forEach((text, p) => assert.deepEqual(paper.words[p], words(text), `${what}: the words of page ${p + 1}`));
    });
  } finally {
    await run.stop();
    home.remove();
  }
});
