// Printing: the printer sees only the print copy, filled just before each
// print with the document and the page rule of its setup.

import type { Editor } from '../editor/editor';
import { DEFAULT_PAGE_SETUP, documentCss, pageRuleCss, pageSizeMm, resolveMargins, type PageSetup } from '../document/page_setup';
import type { DocumentState } from './document_state';

export const PLAIN_TEXT_PRINT_CSS =
  '@media print { #print-document { white-space:pre-wrap; overflow-wrap:anywhere; font:11pt/1.5 Consolas,monospace; } }';

export interface PrintHost {
  editor: Editor;
  doc: DocumentState;
  /** The headers and footers; with visible content they print on pages of their own. */
  regions: { sync(): void; readonly hasVisibleContent: boolean; printPages(container: HTMLElement): void };
}

// Printed pages carry their own margins and place their header and footer themselves.
const PRINTED_PAGE_CSS =
  '#print-document .printed-page { position:relative; break-after:page; overflow:hidden; box-sizing:border-box; }\n' +
  '#print-document .printed-page:last-child { break-after:auto; }\n' +
  '#print-document .printed-region { position:absolute; }\n' +
  '#print-document .printed-region p { margin:0; }';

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
    if (printsOwnPages()) {
      printCopy.replaceChildren();
      host.regions.printPages(printCopy);
      const pageRule = pageRuleCss(printedSetup()).replace(/margin: [^;]*;/, 'margin: 0;');
      printStyle.textContent = `${pageRule}\n@media print {\n${documentCss('#print-document')}\n${PRINTED_PAGE_CSS}\n}`;
      return;
    }
    printCopy.innerHTML = editor.html;
    printStyle.textContent = `${pageRuleCss(printedSetup())}\n@media print {\n${documentCss('#print-document')}\n}`;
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
