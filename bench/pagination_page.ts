// Pagination bench, the half that runs inside the page. It measures the
// paginator on long documents of ordinary paragraphs and reports figures and
// ratios from one run. bench/pagination.mjs drives it in Chromium; the same
// bundle runs in the real window (see that file for the WebKitGTK hook).

import { Paginator } from '../web/layout/paginator';
import { DEFAULT_PAGE_SETUP, documentCss, pageGeometry } from '../web/document/page_setup';
import { meterCore } from './core_meter';
import { paragraphs } from './paragraphs.mjs';

export interface BenchOptions {
  sizes?: number[];
}

interface Figure {
  ms: number;
  calls: number;
  coreMs: number;
  pages: number;
  pending: boolean;
}

export interface BenchReport {
  engine: string;
  lines: string[];
  results: Record<string, Record<string, Figure>>;
}

interface DebugGlobal {
  editor?: { paginator?: Paginator };
}

/** The application's own paginator when there is one, else a page stack of the bench's own. */
function paginatorForBench(): Paginator {
  const app = (window as unknown as { __brinmorwrite?: DebugGlobal }).__brinmorwrite;
  const own = app?.editor?.paginator;
  if (own) return own;
  for (const id of ['page-rules', 'page-view-rules', 'page-stack']) document.getElementById(id)?.remove();
  document.body.innerHTML =
    '<div style="position:relative"><div id="page-stack"><div id="sheets"></div><div id="flow"></div></div></div>';
  const look = document.createElement('style');
  look.textContent = documentCss('#flow');
  const styleEl = document.createElement('style');
  styleEl.id = 'page-rules';
  const viewStyleEl = document.createElement('style');
  viewStyleEl.id = 'page-view-rules';
  document.head.append(look, styleEl, viewStyleEl);
  const byId = (id: string) => document.getElementById(id)!;
  const paginator = new Paginator({ flow: byId('flow'), sheets: byId('sheets'), stack: byId('page-stack'), styleEl, viewStyleEl });
  paginator.setGeometry(pageGeometry(DEFAULT_PAGE_SETUP));
  return paginator;
}

export async function runPaginationBench({ sizes = [1000, 10000] }: BenchOptions = {}): Promise<BenchReport> {
  const meter = meterCore();
  const paginator = paginatorForBench();
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const measure = (run: () => void): Figure => {
    const calls = meter.calls;
    const coreMs = meter.ms;
    const start = performance.now();
    run();
    return {
      ms: performance.now() - start,
      calls: meter.calls - calls,
      coreMs: meter.ms - coreMs,
      pages: paginator.pages,
      pending: paginator.pending,
    };
  };

  const report: BenchReport = { engine: navigator.userAgent, lines: [], results: {} };
  const fmt = (n: number) => n.toFixed(n < 10 ? 2 : 0);
  const line = (name: string, f: Figure, units: number) =>
    report.lines.push(
      `  ${name.padEnd(34)} ${fmt(f.ms).padStart(8)} ms  ${String(f.calls).padStart(6)} core calls  ` +
        `${fmt(f.coreMs).padStart(8)} ms in core  ${fmt(f.ms - f.coreMs).padStart(8)} ms outside  ` +
        `${(f.calls / Math.max(units, 1)).toFixed(2)} calls/unit  ${f.pages} pages${f.pending ? ' (more pending)' : ''}`,
    );

  for (const size of sizes) {
    const html = paragraphs(size);
    // Each full pass takes a freshly parsed flow, so that its clock holds the
    // engine's first layout of it: the work bare_layout_page.ts times alone.
    const parsedAfresh = (): void => {
      paginator.invalidate();
      paginator.flow.replaceChildren();
      void paginator.flow.offsetHeight;
      paginator.flow.innerHTML = html;
      paginator.units();
    };
    const results: Record<string, Figure> = {};
    parsedAfresh();
    const units = paginator.units().length;
    results.full = measure(() => {
      paginator.update();
      paginator.flush();
    });
    await settle();
    parsedAfresh();
    results.fullAgain = measure(() => {
      paginator.update();
      paginator.flush();
    });
    await settle();

    // A page size change, in two parts: the geometry with the old size's
    // rules dropped and the engine's layout of the flow at the new width
    // (what bare_layout_page.ts times as the bare re-wrap), then placing
    // every unit again. Then back, untimed.
    const a4 = paginator.geometry!;
    const letter = pageGeometry({ ...DEFAULT_PAGE_SETUP, size: 'letter' });
    results.pageSizeRewrap = measure(() => {
      paginator.setGeometry(letter);
      void paginator.flow.offsetHeight;
    });
    results.pageSizePlace = measure(() => {
      paginator.update();
      paginator.flush();
    });
    paginator.setGeometry(a4);
    paginator.update();
    paginator.flush();
    await settle();

    const third = paginator.flow.children[2] as HTMLElement;
    third.append(' and one more line of words added near the start so that every later block moves down');
    results.lineAtStart = measure(() => paginator.update());
    results.lineRest = measure(() => paginator.flush());
    await settle();

    const text = third.firstChild!;
    text.textContent = text.textContent!.replace('Paragraph', 'Paragraqh');
    results.charAtStart = measure(() => paginator.update());
    paginator.flush();
    await settle();

    const middle = paginator.flow.children[Math.floor(size / 2)] as HTMLElement;
    const middleText = middle.firstChild!;
    middleText.textContent = middleText.textContent!.replace('Paragraph', 'Paragraqh');
    results.charInMiddle = measure(() => paginator.update());
    paginator.flush();
    await settle();

    report.results[String(size)] = results;
    report.lines.push(`${size} paragraphs (${units} layout units, ${results.full!.pages} pages):`);
    line('layout and full pagination, cold', results.full!, units);
    line('same, remembered answers', results.fullAgain!, units);
    line('page size a4 → letter: re-wrap', results.pageSizeRewrap!, units);
    line('page size a4 → letter: placing', results.pageSizePlace!, units);
    line('line added near start: pages in sight', results.lineAtStart!, units);
    line('line added near start: the rest', results.lineRest!, units);
    line('one character near start', results.charAtStart!, units);
    line('one character in the middle', results.charInMiddle!, units);
    const full = results.full!;
    // The full pass holds the engine's first layout of the flow, which no edit's pass does: no ratio between them.
    report.lines.push(`  ratio: outside/in core ${((full.ms - full.coreMs) / Math.max(full.coreMs, 1e-9)).toFixed(2)}`);
  }
  return report;
}

globalThis.brinmorPaginationBench = runPaginationBench;
