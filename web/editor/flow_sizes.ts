// The blocks, elements and pictures of the flow, kept per child of the flow:
// a new paragraph typed into a long document counts the children it changed,
// never the whole flow again.

import { addSizes, subtractSizes, type DocumentSize } from '../document/document_limits';
import { nodeSize } from '../formats/html_text/html_limits';
import type { FlowChildChanges } from './flow_child_changes';
import { FlowChildTally } from './flow_child_tally';

export function flowSizes(changes: FlowChildChanges): FlowChildTally<DocumentSize> {
  return new FlowChildTally<DocumentSize>(changes, {
    zero: { blocks: 0, elements: 0, pictureBytes: 0 },
    measure: nodeSize,
    add: (total, size, sign) => (sign > 0 ? addSizes(total, size) : subtractSizes(total, size)),
  });
}
