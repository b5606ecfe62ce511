// Finding the page of every layout unit without one core question per unit.

/**
 * The page of each flow y in `tops`, every answer the core's own. The core's
 * page of a y never falls as y grows, so when two tops lie on the same page,
 * every top between them in value lies on it too; only the pages' edges are
 * asked about, which makes a long document cost about one question per page
 * and not one per unit.
 */
export function pageOfEach(tops: readonly number[], pageAt: (y: number) => number): number[] {
  const n = tops.length;
  const pages = new Array<number>(n);
  if (n === 0) return pages;
  pages[0] = pageAt(tops[0]!);
  if (n === 1) return pages;
  pages[n - 1] = pageAt(tops[n - 1]!);

  const fill = (lo: number, hi: number): void => {
    if (hi - lo < 2) return;
    const page = pages[lo]!;
    if (page === pages[hi]) {
      const low = tops[lo]!;
      const high = tops[hi]!;
      let between = low <= high;
      for (let k = lo + 1; between && k < hi; k++) between = tops[k]! >= low && tops[k]! <= high;
      if (between) {
        for (let k = lo + 1; k < hi; k++) pages[k] = page;
        return;
      }
    }
    const mid = (lo + hi) >> 1;
    pages[mid] = pageAt(tops[mid]!);
    fill(lo, mid);
    fill(mid, hi);
  };
  fill(0, n - 1);
  return pages;
}
