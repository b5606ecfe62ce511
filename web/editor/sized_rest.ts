// The rest of a document opened in parts comes as HTML, converted piece by
// piece. Its size is known only once it is all converted: asked for it (a
// new paragraph, a paste, a row), the rest is converted and parsed at once,
// held out of the flow, and still comes in as pieces, so that the question
// never brings the rest into the flow and its pages. Most questions are
// settled by a bound the rest tells without converting anything.

import type { LoadRest } from '../document/load_rest';
import { markedNodes, type MarkedHtml } from '../document/marked_html';
import { heldNodes, type FlowRest } from './held_tail';

/** `rest` as a rest of the flow, its HTML parsed as the content of an element named `context`. */
export function sizedRest(rest: LoadRest, context: string, pieceBlocks: () => number): FlowRest {
  let held: FlowRest | null = null;
  let failure: { error: unknown } | null = null;
  const hold = (): FlowRest => {
    if (failure) throw failure.error;
    if (held) return held;
    let marked: MarkedHtml;
    try {
      marked = rest.take();
    } catch (error) {
      // Every later take throws the same: the document is refused as a whole.
      failure = { error };
      throw error;
    }
    held = heldNodes(markedNodes(marked, context), pieceBlocks);
    return held;
  };
  return {
    advance: (until, most) => (held || failure ? true : rest.advance(until, most)),
    takeReady: () => (held || failure ? hold().takeReady() : rest.takeReady()),
    take: () => (held || failure ? hold().take() : rest.take()),
    takeEnd: (count) => (held || failure ? hold().takeEnd(count) : rest.takeEnd(count)),
    refused: (error) => rest.refused(error),
    size: (withText) => hold().size(withText),
    bound: (withText) => (held || failure ? null : (rest.bound?.(withText) ?? null)),
  };
}
