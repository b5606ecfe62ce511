// The File menu's entries of the action table: the document flows, made
// before the table, run from here.

import type { OpenFlows } from '../document/open_flow';
import type { Printing } from '../document/print';
import type { SaveDocument } from '../document/save_flow';
import type { ActionTable } from './actions';

export interface FileActionHost {
  openFlows: Pick<OpenFlows, 'newDocument' | 'openFromPicker'>;
  saveDocument: SaveDocument;
  printing: Pick<Printing, 'printDocument'>;
  /** File ▸ Exit: the exit check, then the window closes. */
  exit: () => void;
}

export function fileActions({ openFlows, saveDocument, printing, exit }: FileActionHost): ActionTable {
  return {
    new: () => void openFlows.newDocument(),
    open: () => void openFlows.openFromPicker(),
    save: () => void saveDocument(false),
    'save-as': () => void saveDocument(true),
    print: printing.printDocument,
    exit,
  };
}
