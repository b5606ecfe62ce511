// The page breaks of a printed document without headers or footers: the
// printer flows the body's HTML over its own pages, so rules tell it where
// the screen's pages begin, keep it from splitting a block the screen kept
// whole, and shrink a page's blocks when the printer's wrapping makes them
// taller than the page (`fitPrintedRuns`, measured on the copy laid out as
// the printer lays it out).

import { pageOfEach } from './page_runs';
import type { PrintPager } from './printed_pages';

/** The blocks that begin on one screen page, by selectors into the print copy. */
export interface PrintedRun {
  selectors: string[];
  /** The run starts a page of its own; false on the first page and after a block that runs over its page. */
  startsPage: boolean;
  /** The printer must break before it; false where a page break before it does so already. */
  breakBefore: boolean;
  /** Part of the page is a block running over from the page before, or a block taller than a page: it is not fitted. */
  overflows: boolean;
  /** The zoom that fits the run into a page, 1 while it fits. */
  zoom: number;
}

/**
 * Every unit is printed whole, as the screen keeps it, wherever it fits on a page (a list is not a
 * unit, its items are); and as on screen the pages end with the last block's border, so the margin
 * below it never starts a sheet of its own.
 */
export const PRINTED_FLOW_CSS =
  '#print-document > :not(ul, ol), #print-document > ul > li, #print-document > ol > li { break-inside: avoid; }\n' +
  '#print-document > :last-child { margin-bottom: 0 !important; }';

export function printedRuns(pager: PrintPager, root: string): PrintedRun[] {
  const geometry = pager.geometry;
  if (!geometry) return [];
  const pitch = pager.pitch;
  const runs: PrintedRun[] = [];
  let page = -1;
  let run: PrintedRun | null = null;
  let bottom = 0;
  let afterBreak = false;
  const units = pager.units();
  const tops = units.map(({ el }) => pager.topOf(el));
  const pages = pageOfEach(tops, (y) => pager.pageAt(y));
  for (const [k, { el, selector }] of units.entries()) {
    const top = tops[k]!;
    const at = pages[k]!;
    const height = el.offsetHeight;
    const printed = root + selector.slice(selector.indexOf(' '));
    if (!run || at !== page) {
      const runsOver = bottom > at * pitch;
      run = { selectors: [], startsPage: at > 0 && !runsOver, breakBefore: at > 0 && !runsOver && !afterBreak, overflows: runsOver, zoom: 1 };
      runs.push(run);
      page = at;
    }
    run.selectors.push(printed);
    if (height > geometry.contentHeight) run.overflows = true;
    bottom = Math.max(bottom, top + height);
    afterBreak = el.matches('hr.page-break');
  }
  return runs;
}

/** The print rules of the runs: where pages begin and what is shrunk. */
export function printedRunsCss(runs: readonly PrintedRun[]): string {
  const rules: string[] = [];
  for (const run of runs) {
    const first = run.selectors[0];
    // On screen a block that begins a page sits at its top, its margin above left behind.
    if (first && run.startsPage) {
      rules.push(`${first} { ${run.breakBefore ? 'break-before: page; ' : ''}margin-top: 0 !important; }`);
    }
    if (run.zoom !== 1) rules.push(`${run.selectors.join(', ')} { zoom: ${run.zoom}; }`);
  }
  return rules.join('\n');
}

/** The block of `copy` a unit's selector names, by its positions alone: a search per block would cost a long document dearly. */
function printedBlock(copy: HTMLElement, selector: string): Element | undefined {
  let block: Element | undefined = copy;
  for (const [, position] of selector.matchAll(/:nth-child\((\d+)\)/g)) block = block?.children[Number(position) - 1];
  return block;
}

/**
 * Shrinks the runs whose blocks are taller than `room` CSS pixels in `copy`
 * as laid out now; `apply` lays the copy out again with the runs' rules.
 */
export function fitPrintedRuns(copy: HTMLElement, runs: PrintedRun[], room: number, width: number, apply: () => void): void {
  // Boxes are read in the copy's own pixels, whatever zoom it prints at. Some engines give a zoomed
  // box in its own pixels, others as shown: a probe zoomed twice over tells which.
  const scale = copy.getBoundingClientRect().width / width;
  const probe = document.createElement('div');
  probe.style.cssText = 'zoom:2;width:10px;height:0';
  copy.append(probe);
  const ownPixels = Math.abs(probe.getBoundingClientRect().width - 10) < 0.5;
  probe.remove();
  const blocks = new Map(runs.map((run) => [run, run.selectors.map((selector) => printedBlock(copy, selector))]));
  const height = (run: PrintedRun): number => {
    let top = Infinity;
    let bottom = -Infinity;
    for (const block of blocks.get(run) ?? []) {
      const box = block?.getBoundingClientRect();
      if (!box) continue;
      top = Math.min(top, box.top);
      bottom = Math.max(bottom, box.bottom);
    }
    return bottom > top ? ((bottom - top) * (ownPixels ? run.zoom : 1)) / scale : 0;
  };
  let over = runs.filter((run) => !run.overflows && height(run) > room);
  // Shrinking rewraps the text, so a run is measured again until it fits.
  for (let attempt = 0; attempt < 4 && over.length > 0; attempt++) {
    for (const run of over) run.zoom *= (room / height(run)) * 0.995;
    apply();
    over = over.filter((run) => height(run) > room);
  }
}
