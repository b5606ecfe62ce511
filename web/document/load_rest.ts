// A document opened in parts: the blocks its first pages need go into the
// editor at once, and the rest follows after the first paint, piece by piece
// in idle slices, or at once when anything reads or changes the document as a
// whole before then.

import type { SizeBound } from './document_limits';
import type { MarkedHtml } from './marked_html';

export interface LoadRest {
  /**
   * Prepares more of the rest until the clock (`performance.now()`) passes
   * `until`, or `most` more blocks are prepared; answers whether all is prepared.
   */
  advance(until: number, most?: number): boolean;
  /**
   * The HTML of the blocks prepared and not yet taken, which follows what was
   * taken before; null while there are none that can be taken apart from the
   * rest. Throws when the document cannot be opened after all.
   */
  takeReady(): MarkedHtml | null;
  /** The HTML of everything not yet taken, which follows what was taken before; throws as `takeReady` does. */
  take(): MarkedHtml;
  /**
   * The HTML of about the last `count` blocks, taken ahead of those before
   * them, which `takeReady` and `take` then give without them; null when the
   * end cannot come first. Throws as `takeReady` does.
   */
  takeEnd(count: number): MarkedHtml | null;
  /** Told when a take threw: the blocks taken so far must not stay on their own. */
  refused(error: unknown): void;
  /**
   * At least what the blocks not yet taken come to in the flow, their text
   * when asked for, told without preparing them; absent where only taking them tells.
   */
  bound?(withText: boolean): SizeBound;
}
