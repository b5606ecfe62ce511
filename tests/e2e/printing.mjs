// Printing through the toolkit's print dialog, as a person does, into a PDF.
// The test prepares what a person's last print would have left: the print
// settings the program keeps (printer "Print to File", a PDF in the test's
// own folder), and a GTK settings file limiting printers to the file backend,
// so the dialog opens ready and one Return prints.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { isShown, pressInDialogUntil, until, xdotool } from './harness.mjs';

/** @param {string} path */
export function pdfInfo(path) {
  const text = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  return {
    pages: Number(/^Pages:\s+(\d+)/m.exec(text)?.[1]),
    size: /^Page size:\s+([\d.]+ x [\d.]+) pts/m.exec(text)?.[1],
  };
}

/**
 * Makes the next print dialog of a program run with `config` as its
 * XDG_CONFIG_HOME print to `pdf`.
 * @param {string} config
 * @param {string} pdf
 */
export function preparePrinter(config, pdf) {
  mkdirSync(join(config, 'brinmorwrite'), { recursive: true });
  writeFileSync(
    join(config, 'brinmorwrite', 'print-settings.ini'),
    `[Print Settings]\nprinter=Print to File\noutput-uri=file://${pdf}\noutput-file-format=pdf\n`,
  );
  mkdirSync(join(config, 'gtk-3.0'), { recursive: true });
  writeFileSync(join(config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-print-backends=file\n');
}

/**
 * The print dialog process `pid` shows, if any.
 * @param {number | undefined} pid
 * @returns {string | undefined}
 */
function shownPrintDialog(pid) {
  try {
    return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '^Print$').trim().split('\n')[0] || undefined;
  } catch {
    // xdotool fails when nothing matches.
    return undefined;
  }
}

/**
 * Waits for the print dialog and answers it with `key` (Return prints,
 * Escape cancels), pressed again while the dialog stands: until its printers
 * are listed it may not take the key.
 * @param {number | undefined} pid
 * @param {string} key
 * @param {number} [ms] how long the dialog may take to come
 */
export async function answerPrintDialog(pid, key, ms = 20000) {
  const dialog = await until(() => shownPrintDialog(pid), ms, 'the print dialog');
  xdotool('windowfocus', '--sync', dialog);
  await pressInDialogUntil(dialog, key, () => !isShown(dialog), 'the print dialog to close');
}

/**
 * Waits for the PDF being printed to `pdf`: written while printing, it is
 * done once its size holds still and it reads as a PDF.
 * @param {string} pdf
 */
export function printedPdf(pdf) {
  let last = -1;
  return until(() => {
    if (!existsSync(pdf)) return undefined;
    const size = statSync(pdf).size;
    const steady = size > 0 && size === last;
    last = size;
    if (!steady) return undefined;
    try {
      return pdfInfo(pdf);
    } catch {
      return undefined;
    }
  }, 30000, 'the printed PDF');
}

/**
 * Takes the `count` prints a page script makes into `pdf`, one by one: answers
 * each print dialog, reads the PDF with `read`, removes it and lets the script
 * go on by writing the file `taken` followed by the print's number and ".txt".
 * @template T
 * @param {number | undefined} pid
 * @param {string} pdf
 * @param {string} taken
 * @param {number} count
 * @param {(pdf: string, info: { pages: number, size: string | undefined }) => T} read
 * @returns {Promise<T[]>}
 */
export async function takePrints(pid, pdf, taken, count, read) {
  const prints = [];
  for (let k = 0; k < count; k++) {
    // The first dialog waits for the page to open its document as well.
    await answerPrintDialog(pid, 'Return', k === 0 ? 60000 : 20000);
    prints.push(read(pdf, await printedPdf(pdf)));
    rmSync(pdf);
    writeFileSync(`${taken}${k}.txt`, 'taken');
  }
  return prints;
}

/**
 * Page-script source, after `PAGE_SCRIPT_START`, for the page's side of
 * `takePrints`: `shownPages()` answers each page's text as the editor shows
 * it (its header, the blocks that begin on it, its footer), and
 * `printTaken(taken, k)` prints through the print action and goes on once the
 * test has taken print `k`, which the script reads through the program's own
 * read command, and the window has left its layout for paper.
 */
export const PRINT_SCRIPT_TOOLS = `
    const pager = app.editor.paginator;
    const shownPages = () => {
      pager.flush();
      // The boxes follow a layout in the next frame: drawn now, as that frame would.
      app.pageRegions.render();
      const pages = Array.from({ length: pager.pages }, () => ({ header: '', body: [], footer: '' }));
      for (const { el } of pager.units()) {
        if (!el.matches('hr.page-break')) pages[pager.pageAt(pager.topOf(el))].body.push(el.innerText);
      }
      for (const box of document.querySelectorAll('#page-regions .page-region-content')) {
        const [, kind, page] = /^(Header|Footer) on page (\\d+)$/.exec(box.getAttribute('aria-label') ?? '') ?? [];
        if (kind && box.dataset.empty === 'false') pages[Number(page) - 1][kind.toLowerCase()] = box.innerText;
      }
      return pages.map(({ header, body, footer }) => [header, ...body, footer].join(' ').replace(/\\s+/g, ' ').trim());
    };
    const printTaken = async (taken, k) => {
      const ended = new Promise((done) => window.addEventListener('afterprint', done, { once: true }));
      app.actions.print();
      const token = JSON.stringify({ cmd: 'read_document_file', args: { path: taken + k + '.txt' } });
      for (;;) {
        try {
          await window.__brinmorwriteInvoke(token);
          break;
        } catch {
          await sleep(100);
        }
      }
      if (matchMedia('print').matches) await Promise.race([ended, sleep(30000)]);
    };`;

/**
 * An HTML file the program opens with its page setup and, when `regions`
 * names them, one header and one footer on every page.
 * @param {{ title: string, page: string, regions: { header: string, footer: string } | null, body: string }} document
 */
export function printableHtml({ title, page, regions, body }) {
  const keys = (/** @type {string} */ key) => ({ default: key, first: key, even: key });
  const record = regions && {
    version: 1,
    evenAndOddHeaders: false,
    stories: {
      head: { kind: 'header', html: `<p>${regions.header}</p>`, partName: null },
      foot: { kind: 'footer', html: `<p>${regions.footer}</p>`, partName: null },
    },
    sections: [{ differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: keys('head'), footers: keys('foot') }],
  };
  const regionsMeta = record
    ? `<meta name="brinmorwrite:regions" content="${JSON.stringify(record).replaceAll('&', '&amp;').replaceAll('"', '&quot;')}">`
    : '';
  return (
    `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>` +
    `<meta name="brinmorwrite:page" content="${page}">${regionsMeta}</head><body>${body}</body></html>`
  );
}
