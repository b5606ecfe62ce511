// What the flows leave in browser storage: the recent-files list and the
// stored draft. Behind an interface so that flow tests can watch it.

import { storeDraft } from '../../storage/drafts';
import { addRecentFile, type NewRecentFile } from '../../storage/recent_files';

export interface DocumentMemory {
  /** Adds a recent-files entry; storage failures are swallowed. */
  remember(entry: NewRecentFile): void;
  /** Deletes the stored draft; storage failures are swallowed. */
  forgetDraft(): void;
}

export const browserMemory: DocumentMemory = {
  remember: (entry) => void addRecentFile(entry),
  forgetDraft: () => void storeDraft(null),
};

/** The entry for a file's content: text as text, a Word document's bytes as data. */
export function recentEntry(name: string, handle: NewRecentFile['handle'], content: string | Uint8Array): NewRecentFile {
  return typeof content === 'string' ? { name, handle, text: content } : { name, handle, data: content };
}
