// The recently opened or saved documents, each with a copy of its content so
// that File ▸ Recent can reopen it even when the file itself is gone.

import type { NativeFileHandle } from '../document/document_file';
import { RECENT_FILES_STORE, requestResult, transactionDone, walkStore, withDatabase } from './browser_db';

export const MAX_RECENT_FILES = 8;

export type RecentHandle = NativeFileHandle | FileSystemFileHandle;

export interface RecentFile {
  /** When the entry was written, in milliseconds since the epoch; the entry's key. */
  time: number;
  /** The file name with its extension. */
  name: string;
  handle: RecentHandle | null;
  /** The content of an HTML or text file. */
  text: string | null;
  /** The bytes of a Word document. */
  data: Uint8Array | null;
}

export interface NewRecentFile {
  name: string;
  handle?: RecentHandle | null;
  text?: string | null;
  data?: Uint8Array | null;
}

function nativePathOf(handle: RecentHandle): string | null {
  return 'nativePath' in handle && typeof handle.nativePath === 'string' ? handle.nativePath : null;
}

async function sameEntry(a: RecentHandle, b: RecentHandle): Promise<boolean> {
  if (!('isSameEntry' in a) || !('isSameEntry' in b)) return false;
  try {
    return await a.isSameEntry(b);
  } catch {
    return false;
  }
}

/** An entry as the list shows it: what tells it from the others, without the content it keeps. */
export type RecentEntry = Pick<RecentFile, 'time' | 'name' | 'handle'>;

async function sameFile(stored: RecentEntry, added: { name: string; handle: RecentHandle | null }): Promise<boolean> {
  const a = stored.handle;
  const b = added.handle;
  if (a && b) {
    const pathA = nativePathOf(a);
    const pathB = nativePathOf(b);
    // Desktop paths may be spelled with other letter case and still name the same file.
    if (pathA !== null && pathB !== null) return pathA.toLowerCase() === pathB.toLowerCase();
    return sameEntry(a, b);
  }
  return stored.name === added.name;
}

/**
 * Each entry's key, name and handle. Entries are read one at a time and their
 * content let go at once: eight earlier documents are never held together.
 */
async function readEntries(db: IDBDatabase): Promise<RecentEntry[]> {
  const entries: RecentEntry[] = [];
  await walkStore(db.transaction(RECENT_FILES_STORE, 'readonly').objectStore(RECENT_FILES_STORE), (cursor) => {
    const { time, name, handle } = cursor.value as RecentFile;
    entries.push({ time, name, handle });
  });
  return entries;
}

/** Puts the file at the top of the list with its current content, dropping its older entry and the oldest others. */
export function addRecentFile({ name, handle = null, text = null, data = null }: NewRecentFile): Promise<void> {
  return withDatabase(undefined, async (db) => {
    const stored = await readEntries(db);
    const others: RecentEntry[] = [];
    const dropped: RecentEntry[] = [];
    for (const entry of stored) (await sameFile(entry, { name, handle }) ? dropped : others).push(entry);
    others.sort((a, b) => a.time - b.time);
    while (others.length >= MAX_RECENT_FILES) dropped.push(others.shift()!);
    // Entries are keyed by time: two additions in one millisecond must not overwrite each other.
    const newest = stored.reduce((latest, entry) => Math.max(latest, entry.time), 0);
    const time = Math.max(Date.now(), newest + 1);
    const transaction = db.transaction(RECENT_FILES_STORE, 'readwrite');
    const store = transaction.objectStore(RECENT_FILES_STORE);
    const done = transactionDone(transaction);
    try {
      for (const entry of dropped) store.delete(entry.time);
      store.put({ time, name, handle, text, data } satisfies RecentFile);
    } catch (error) {
      // An entry that cannot be stored must not take the dropped ones with it.
      transaction.abort();
      throw error;
    }
    await done;
  });
}

/** Newest first, without their kept content; empty when storage is unavailable. */
export function listRecentFiles(): Promise<RecentEntry[]> {
  return withDatabase([], async (db) => (await readEntries(db)).sort((a, b) => b.time - a.time));
}

/** The entry written at `time` with its kept content; null when it is gone or storage is unavailable. */
export function readRecentFile(time: number): Promise<RecentFile | null> {
  return withDatabase(null, async (db) => {
    const store = db.transaction(RECENT_FILES_STORE, 'readonly').objectStore(RECENT_FILES_STORE);
    return (await requestResult(store.get(time) as IDBRequest<RecentFile | undefined>)) ?? null;
  });
}

/** How long ago `time` was, as the Recent list shows it. */
export function relativeAge(time: number, now = Date.now()): string {
  const seconds = Math.max(1, Math.floor((now - time) / 1000));
  if (seconds < 60) return 'now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}h ago`;
  return `${Math.floor(seconds / 86400)}d ago`;
}
