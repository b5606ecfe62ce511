// Printing through the toolkit's print dialog, as a person does, into a PDF.
// The test prepares what a person's last print would have left: the print
// settings the program keeps (printer "Print to File", a PDF in the test's
// own folder), and a GTK settings file limiting printers to the file backend,
// so the dialog opens ready and one Return prints.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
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
