// The unsaved document kept in browser storage: written a second after the
// last change, recovered at the next start after a crash or a forced quit.

import type { PageSetup } from '../document/page_setup';
import { DRAFT_STORE, requestResult, transactionDone, useDatabase, withDatabase } from './browser_db';
import type { RegionsSnapshot } from '../document/regions_snapshot';
import type { WordSourceSnapshot } from '../formats/word_preservation/word_preservation_snapshot';

const DRAFT_KEY = 'current';

/** The draft is written this long after the last change. */
export const DRAFT_DELAY_MS = 1000;

/** Said once when drafts can be neither read nor written, even after the storage was rebuilt. */
export const DRAFTS_NOT_KEPT = 'Unsaved work is not being kept: its storage cannot be opened or written';

export interface DraftRecord {
  time: number;
  /** The document name without extension; may be empty. */
  name: string;
  format: 'docx' | 'html' | 'txt';
  wordImport: boolean;
  lineEnding: string;
  setup: PageSetup;
  html: string;
  regions: RegionsSnapshot | null;
  wordSource: WordSourceSnapshot | null;
}

/** Stores the draft, or deletes it when given null; false when storage could not do it. */
export function storeDraft(record: DraftRecord | null): Promise<boolean> {
  return withDatabase(false, async (db) => {
    const transaction = db.transaction(DRAFT_STORE, 'readwrite');
    const store = transaction.objectStore(DRAFT_STORE);
    if (record) store.put(record, DRAFT_KEY);
    else store.delete(DRAFT_KEY);
    await transactionDone(transaction);
    return true;
  });
}

/** The stored draft, or null when there is none; fails when storage cannot be read. */
function readDraft(): Promise<DraftRecord | null> {
  return useDatabase(async (db) => {
    const store = db.transaction(DRAFT_STORE, 'readonly').objectStore(DRAFT_STORE);
    const record: unknown = await requestResult(store.get(DRAFT_KEY));
    return typeof record === 'object' && record !== null ? (record as DraftRecord) : null;
  });
}

/** The stored draft; null when there is none or storage is unavailable. */
export async function loadDraft(): Promise<DraftRecord | null> {
  try {
    return await readDraft();
  } catch {
    return null;
  }
}

/** The person hears once per run that drafts are not kept, however often storing them fails. */
export function createDraftStorageWarning(notify: (message: string) => void): () => void {
  let told = false;
  return () => {
    if (told) return;
    told = true;
    notify(DRAFTS_NOT_KEPT);
  };
}

export interface DraftAutosaveHost {
  isDirty: () => boolean;
  /** Raised whenever another document replaces the current one. */
  loadGeneration: () => number;
  /** The current document as a draft; may wait for the Word package's snapshot. */
  takeDraft: () => Promise<Omit<DraftRecord, 'time'>>;
  /** The draft could not be stored. */
  storageLost: () => void;
}

/** The autosave's trigger: call it on every change; only a dirty document is kept. */
export function createDraftAutosave(host: DraftAutosaveHost): () => void {
  let timer: number | null = null;
  const write = async (): Promise<void> => {
    const generation = host.loadGeneration();
    const time = Date.now();
    let draft: Omit<DraftRecord, 'time'>;
    try {
      draft = await host.takeDraft();
    } catch {
      return;
    }
    // A document that was replaced while its snapshot was taken is not kept.
    if (host.loadGeneration() === generation && !(await storeDraft({ time, ...draft }))) host.storageLost();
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

export interface RecoveredDocument<Source> {
  html: string;
  setup: PageSetup;
  source: Source | null;
  regions: RegionsSnapshot | null;
  lineEnding: string;
}

export interface RecoveryOptions {
  name: string;
  format: DraftRecord['format'];
  wordImport: boolean;
  label: string;
}

export interface DraftRecoveryHost<Source> {
  isDirty: () => boolean;
  restoreSource: (snapshot: WordSourceSnapshot) => Promise<Source>;
  loadDocument: (record: RecoveredDocument<Source>, options: RecoveryOptions) => void;
  markDirty: () => void;
  notify: (message: string) => void;
  /** The stored draft could not be read. */
  storageLost: () => void;
}

/**
 * Brings back the stored draft unless something was typed first. A draft that
 * cannot be loaded stays stored; the failure goes to the caller.
 */
export async function recoverDraft<Source>(host: DraftRecoveryHost<Source>): Promise<void> {
  let draft: DraftRecord | null;
  try {
    draft = await readDraft();
  } catch {
    host.storageLost();
    return;
  }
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
