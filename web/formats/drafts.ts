// The unsaved document kept in browser storage: written a second after the
// last change, recovered at the next start after a crash or a forced quit.
// The header and footer record travels as plain data of the caller's type.

import type { PageSetup } from '../layout/page_setup';
import { DRAFT_STORE, requestResult, transactionDone, withDatabase } from './browser_db';

const DRAFT_KEY = 'current';

/** The draft is written this long after the last change. */
export const DRAFT_DELAY_MS = 1000;

/** A kept Word package with the body, setup and headers it was bound to, as stored data. */
export interface WordSourceSnapshot<Regions = unknown> {
  bytes: Uint8Array;
  html?: string;
  /** The bound page setup as JSON text. */
  setup?: string;
  regions?: Regions;
}

export interface DraftRecord<Regions = unknown> {
  time: number;
  /** The document name without extension; may be empty. */
  name: string;
  format: 'docx' | 'html' | 'txt';
  wordImport: boolean;
  lineEnding: string;
  setup: PageSetup;
  html: string;
  regions: Regions;
  wordSource: WordSourceSnapshot<Regions> | null;
}

/** Stores the draft, or deletes it when given null. */
export function storeDraft(record: DraftRecord | null): Promise<void> {
  return withDatabase(undefined, async (db) => {
    const transaction = db.transaction(DRAFT_STORE, 'readwrite');
    const store = transaction.objectStore(DRAFT_STORE);
    if (record) store.put(record, DRAFT_KEY);
    else store.delete(DRAFT_KEY);
    await transactionDone(transaction);
  });
}

/** The stored draft; null when there is none or storage is unavailable. */
export function loadDraft<Regions = unknown>(): Promise<DraftRecord<Regions> | null> {
  return withDatabase(null, async (db) => {
    const store = db.transaction(DRAFT_STORE, 'readonly').objectStore(DRAFT_STORE);
    const record: unknown = await requestResult(store.get(DRAFT_KEY));
    return typeof record === 'object' && record !== null ? (record as DraftRecord<Regions>) : null;
  });
}

export interface DraftAutosaveHost<Regions> {
  isDirty: () => boolean;
  /** Raised whenever another document replaces the current one. */
  loadGeneration: () => number;
  /** The current document as a draft; may wait for the Word package's snapshot. */
  takeDraft: () => Promise<Omit<DraftRecord<Regions>, 'time'>>;
}

/** The autosave's trigger: call it on every change; only a dirty document is kept. */
export function createDraftAutosave<Regions>(host: DraftAutosaveHost<Regions>): () => void {
  let timer: number | null = null;
  const write = async (): Promise<void> => {
    const generation = host.loadGeneration();
    const time = Date.now();
    let draft: Omit<DraftRecord<Regions>, 'time'>;
    try {
      draft = await host.takeDraft();
    } catch {
      return;
    }
    // A document that was replaced while its snapshot was taken is not kept.
    if (host.loadGeneration() === generation) await storeDraft({ time, ...draft });
  };
  return () => {
    if (timer !== null) window.clearTimeout(timer);
    timer = null;
    if (!host.isDirty()) return;
    timer = window.setTimeout(() => {
      timer = null;
      void write();
    }, DRAFT_DELAY_MS);
  };
}

export interface RecoveredDocument<Regions, Source> {
  html: string;
  setup: PageSetup;
  source: Source | null;
  regions: Regions;
  lineEnding: string;
}

export interface RecoveryOptions {
  name: string;
  format: DraftRecord['format'];
  wordImport: boolean;
  label: string;
}

export interface DraftRecoveryHost<Regions, Source> {
  isDirty: () => boolean;
  restoreSource: (snapshot: WordSourceSnapshot<Regions>) => Promise<Source>;
  loadDocument: (record: RecoveredDocument<Regions, Source>, options: RecoveryOptions) => void;
  markDirty: () => void;
  notify: (message: string) => void;
}

/**
 * Brings back the stored draft unless something was typed first. A draft that
 * cannot be loaded stays stored; the failure goes to the caller.
 */
export async function recoverDraft<Regions, Source>(host: DraftRecoveryHost<Regions, Source>): Promise<void> {
  const draft = await loadDraft<Regions>();
  if (!draft || host.isDirty()) return;
  const source = draft.wordSource ? await host.restoreSource(draft.wordSource) : null;
  // Restoring a Word package takes a while; typing meanwhile wins over the draft.
  if (host.isDirty()) return;
  host.loadDocument(
    { html: draft.html, setup: draft.setup, source, regions: draft.regions, lineEnding: draft.lineEnding },
    { name: draft.name, format: draft.format ?? 'docx', wordImport: draft.wordImport ?? false, label: 'Recovered' },
  );
  host.markDirty();
  host.notify('Recovered unsaved work from last time');
}
