// The blocks, elements and pictures of the flow, kept per child of the flow:
// a new paragraph typed into a long document counts the children it changed,
// never the whole flow again.

import type { DocumentSize } from '../document/document_limits';
import { nodeSize } from '../formats/html_text/html_limits';
import type { FlowChildChanges } from './flow_child_changes';
import { FlowChildTally } from './flow_child_tally';

export function flowSizes(changes: FlowChildChanges): FlowChildTally<DocumentSize> {
  return new FlowChildTally<DocumentSize>(changes, {
    zero: { blocks: 0, elements: 0, pictureBytes: 0 },
    measure: nodeSize,
    add: (total, size, sign) => ({
      blocks: total.blocks + sign * size.blocks,
      elements: total.elements + sign * size.elements,
      pictureBytes: total.pictureBytes + sign * size.pictureBytes,
    }),
  });
}
