// Printing: the printer sees only the print copy, filled just before each
// print with the document and the page rule of its setup.

import type { Editor } from '../../editor/editor';
import { DEFAULT_PAGE_SETUP, documentCss, pageRuleCss, pageSizeMm, resolveMargins, type PageSetup } from '../../document/page_setup';
import { fitPrintedRuns, printedRuns, printedRunsCss, PRINTED_FLOW_CSS } from '../../layout/printed_breaks';
import { fitPrintedPages, type PaperPx } from '../../layout/printed_pages';
import type { DocumentState } from './document_state';

export const PLAIN_TEXT_PRINT_CSS =
  '@media print { #print-document { white-space:pre-wrap; overflow-wrap:anywhere; font:11pt/1.5 Consolas,monospace; } }';

export interface PrintHost {
  editor: Editor;
  doc: DocumentState;
  /** The headers and footers; with visible content they print on pages of their own. */
  regions: { sync(): void; readonly hasVisibleContent: boolean; printPages(container: HTMLElement, paper: PaperPx): void };
}

// Printed pages carry their own margins and place their header and footer themselves.
const PRINTED_PAGE_CSS =
  '#print-document .printed-page { position:relative; break-after:page; overflow:hidden; box-sizing:border-box; }\n' +
  '#print-document .printed-page:last-child { break-after:auto; }\n' +
  '#print-document .printed-region { position:absolute; }\n' +
  '#print-document .printed-region p { margin:0; }\n' +
  '#print-document .printed-body { position:absolute; }\n' +
  '#print-document .printed-fitted { transform:scale(var(--printed-fit)); transform-origin:top center; }';

const MM_PX = 96 / 25.4;

// A sheet a fraction larger than the printer's page spills onto a blank sheet, and the printer rounds
// its page down to whole pixels of its own layout: sheets, and the blocks of a page, keep that far within.
const PRINTER_ROUNDING_PX = 4;
const paperPx = (setup: PageSetup): PaperPx => {
  const { width, height } = pageSizeMm(setup);
  return { width: Math.floor(width * MM_PX) - PRINTER_ROUNDING_PX, height: Math.floor(height * MM_PX) - PRINTER_ROUNDING_PX };
};

// The text area the printer flows the body over, in CSS pixels.
const textAreaPx = (setup: PageSetup): { width: number; height: number } => {
  const { width, height } = pageSizeMm(setup);
  const m = resolveMargins(setup);
  return { width: (width - m.l - m.r) * MM_PX, height: (height - m.t - m.b) * MM_PX };
};

// While measured, the copy is laid out on screen as the printer lays it out (at the zoom the shell
// prints it at, when it sets one), out of sight.
const MEASURED_COPY_CSS =
  '#print-document { display:block !important; position:absolute !important; left:0; top:0; visibility:hidden; zoom:var(--print-zoom, 1); }';

export interface Printing {
  preparePrint: () => void;
  printDocument: () => void;
}

/** Appends the print copy and its style element, and fills them on every print from any route. */
export function installPrinting(host: PrintHost): Printing {
  const { editor, doc } = host;
  const printCopy = document.createElement('article');
  printCopy.id = 'print-document';
  printCopy.setAttribute('aria-hidden', 'true');
  document.body.append(printCopy);
  const printStyle = document.createElement('style');
  document.head.append(printStyle);
  const measureStyle = document.createElement('style');

  // Lays the copy out with `css` and lets `measure` read it, and lay it out again after changing what
  // `css` gives; nothing of it stays on screen.
  const measured = (css: () => string, measure: (relayout: () => void) => void): void => {
    const relayout = (): void => {
      measureStyle.textContent = `${css()}\n${MEASURED_COPY_CSS}`;
    };
    relayout();
    document.head.append(measureStyle);
    try {
      measure(relayout);
    } finally {
      measureStyle.remove();
    }
  };

  // A plain-text document has no page setup of its own to print with.
  const printedSetup = (): PageSetup => (editor.plainText ? DEFAULT_PAGE_SETUP : doc.setup);

  const printsOwnPages = (): boolean => {
    if (editor.plainText) return false;
    host.regions.sync();
    return host.regions.hasVisibleContent;
  };

  const preparePrint = (): void => {
    if (editor.plainText) {
      printCopy.textContent = editor.text;
      printStyle.textContent = `${pageRuleCss(printedSetup())}\n${PLAIN_TEXT_PRINT_CSS}`;
      return;
    }
    const setup = printedSetup();
    if (printsOwnPages()) {
      printCopy.replaceChildren();
      host.regions.printPages(printCopy, paperPx(setup));
      const look = `${documentCss('#print-document')}\n${PRINTED_PAGE_CSS}`;
      measured(() => look, () => fitPrintedPages(printCopy));
      const pageRule = pageRuleCss(setup).replace(/margin: [^;]*;/, 'margin: 0;');
      printStyle.textContent = `${pageRule}\n@media print {\n${look}\n}`;
      return;
    }
    printCopy.innerHTML = editor.html;
    // Every page is printed, also those still waiting to be placed.
    editor.paginator.flush();
    const runs = printedRuns(editor.paginator, '#print-document');
    const area = textAreaPx(setup);
    const look = (): string => `${documentCss('#print-document')}\n${PRINTED_FLOW_CSS}\n${printedRunsCss(runs)}`;
    const printedWidth = `#print-document { width:${area.width}px; }`;
    measured(
      () => `${look()}\n${printedWidth}`,
      (relayout) => fitPrintedRuns(printCopy, runs, area.height - PRINTER_ROUNDING_PX, area.width, relayout),
    );
    printStyle.textContent = `${pageRuleCss(setup)}\n@media print {\n${look()}\n}`;
  };

  window.addEventListener('beforeprint', preparePrint);
  // The desktop shell's printing takes its paper from the toolkit, which cannot read @page: it asks here.
  if (window.__brinmorwriteShell) {
    window.__brinmorwriteShell.printPaper = (): number[] => {
      const setup = printedSetup();
      const { width, height } = pageSizeMm(setup);
      // Printed pages with headers and footers carry their margins inside them.
      if (printsOwnPages()) return [width, height, 0, 0, 0, 0];
      const margins = resolveMargins(setup);
      return [width, height, margins.t, margins.r, margins.b, margins.l];
    };
  }
  window.addEventListener('afterprint', () => printCopy.replaceChildren());

  return {
    preparePrint,
    printDocument: () => {
      preparePrint();
      window.print();
    },
  };
}
