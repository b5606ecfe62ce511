// The caret position and the word count in the status bar.

/** The word count follows the latest request after this long. */
export const WORD_COUNT_DELAY_MS = 250;

/**
 * "Line L, Column C" for the caret at `caret` in a plain-text document,
 * counted in place: splitting a long text into its lines cost more than a key.
 */
export function plainPosition(text: string, caret: number): string {
  let line = 1;
  for (let at = text.indexOf('\n'); at >= 0 && at < caret; at = text.indexOf('\n', at + 1)) line += 1;
  const lineStart = caret === 0 ? 0 : text.lastIndexOf('\n', caret - 1) + 1;
  return `Line ${line}, Column ${caret - lineStart + 1}`;
}

export function pagePosition(page: number, pages: number): string {
  return `Page ${page} of ${pages}`;
}

export function wordCountText(count: number): string {
  return `${count.toLocaleString()} ${count === 1 ? 'word' : 'words'}`;
}

/** Recounts once the requests stop for a moment; each request cancels the pending one. */
/** A count of null leaves the shown count for a later request. */
export function createWordCounter(count: () => number | null, target: HTMLElement): () => void {
  let timer: number | null = null;
  return () => {
    if (timer !== null) window.clearTimeout(timer);
    timer = window.setTimeout(() => {
      timer = null;
      const words = count();
      if (words !== null) target.textContent = wordCountText(words);
    }, WORD_COUNT_DELAY_MS);
  };
}
