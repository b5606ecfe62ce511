// A document opened in two parts: the blocks its first pages need go into the
// editor at once, and the rest follows after the first paint, or at once when
// anything reads or changes the document before then.

import type { MarkedHtml } from './marked_html';

export interface LoadRest {
  /** Prepares more of the rest until the clock (`performance.now()`) passes `until`; answers whether it is ready. */
  advance(until: number): boolean;
  /** The rest's HTML, which follows the first part's; throws when the document cannot be opened after all. */
  take(): MarkedHtml;
  /** Told when `take` threw: the first part must not stay on its own. */
  refused(error: unknown): void;
}
