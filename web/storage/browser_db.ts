// The page's IndexedDB database, kept by the web view across restarts. Every
// user opens it, does its work and closes it again. A damaged database is
// rebuilt from what can still be read; storage that stays unusable can only
// ever be missing, never break or hold up the page.

export const DATABASE_NAME = 'brinmorwrite';
export const DATABASE_VERSION = 1;
export const RECENT_FILES_STORE = 'recent-files';
export const DRAFT_STORE = 'draft';

/**
 * An open that neither succeeds nor fails (another connection blocks it) is
 * given up after this long, so start-up's draft recovery cannot stall on it.
 */
export const DATABASE_OPEN_LIMIT_MS = 2000;

function createMissingStores(db: IDBDatabase): void {
  if (!db.objectStoreNames.contains(RECENT_FILES_STORE)) db.createObjectStore(RECENT_FILES_STORE, { keyPath: 'time' });
  if (!db.objectStoreNames.contains(DRAFT_STORE)) db.createObjectStore(DRAFT_STORE);
}

export function openDatabase(limitMs = DATABASE_OPEN_LIMIT_MS): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const factory = globalThis.indexedDB as IDBFactory | undefined;
    if (!factory) {
      reject(new Error('IndexedDB unavailable'));
      return;
    }
    let gaveUp = false;
    const timer = setTimeout(() => {
      gaveUp = true;
      reject(new Error('IndexedDB did not open in time'));
    }, limitMs);
    const request = factory.open(DATABASE_NAME, DATABASE_VERSION);
    request.onupgradeneeded = () => createMissingStores(request.result);
    request.onsuccess = () => {
      clearTimeout(timer);
      const db = request.result;
      if (gaveUp) {
        db.close();
        return;
      }
      // Never be the connection that holds up someone else's upgrade or deletion.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => {
      clearTimeout(timer);
      reject(request.error ?? new Error('IndexedDB could not be opened'));
    };
  });
}

export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

export function transactionDone(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error ?? new Error('IndexedDB transaction failed'));
    transaction.onabort = () => reject(transaction.error ?? new Error('IndexedDB transaction aborted'));
  });
}

/** Runs `work` on a fresh connection and closes it; any failure answers `fallback`. */
export async function withDatabase<T>(fallback: T, work: (db: IDBDatabase) => Promise<T>): Promise<T> {
  try {
    return await useDatabase(work);
  } catch {
    return fallback;
  }
}

/**
 * Runs `work` on a fresh connection and closes it. A damaged database is
 * rebuilt once, keeping what can still be read, and the work tried again;
 * what fails after that reaches the caller.
 */
export async function useDatabase<T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> {
  try {
    return await onConnection(work);
  } catch (error) {
    if (!isDamage(error)) throw error;
    await rebuildDatabase();
    return onConnection(work);
  }
}

async function onConnection<T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> {
  const db = await openDatabase();
  try {
    return await work(db);
  } finally {
    db.close();
  }
}

// The names WebKit and Chromium give a database file they cannot read or
// write, and a database whose stores are gone. A newer version's database, an
// open held up by another connection or a record that cannot be stored are
// no damage, and are left alone.
const DAMAGE_NAMES: ReadonlySet<string> = new Set(['UnknownError', 'NotFoundError']);

function isDamage(error: unknown): boolean {
  return error instanceof DOMException && DAMAGE_NAMES.has(error.name);
}

type StoreContent = [key: IDBValidKey, value: unknown][];

let rebuilding: Promise<void> | null = null;

/** One rebuild at a time: every operation that met the damage waits for the same one. */
function rebuildDatabase(): Promise<void> {
  rebuilding ??= (async () => {
    const kept = await readWhatRemains();
    await deleteDatabase();
    const db = await openDatabase();
    try {
      await putBack(db, kept);
    } finally {
      db.close();
    }
  })().finally(() => {
    rebuilding = null;
  });
  return rebuilding;
}

/** Every record of each store that can still be read; a store that cannot is left out. */
async function readWhatRemains(): Promise<Map<string, StoreContent>> {
  const kept = new Map<string, StoreContent>();
  let db: IDBDatabase;
  try {
    db = await openDatabase();
  } catch {
    return kept;
  }
  try {
    for (const name of [RECENT_FILES_STORE, DRAFT_STORE]) {
      try {
        kept.set(name, await readStore(db.transaction(name, 'readonly').objectStore(name)));
      } catch {
        // Unreadable: rebuilt empty.
      }
    }
  } finally {
    db.close();
  }
  return kept;
}

function readStore(store: IDBObjectStore): Promise<StoreContent> {
  const content: StoreContent = [];
  return walkStore(store, (cursor) => content.push([cursor.primaryKey, cursor.value])).then(() => content);
}

/** Visits a store's records one at a time, so no more than one is held at once unless `visit` keeps it. */
export function walkStore(store: IDBObjectStore, visit: (cursor: IDBCursorWithValue) => void): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = store.openCursor();
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) {
        resolve();
        return;
      }
      visit(cursor);
      cursor.continue();
    };
    request.onerror = () => reject(request.error ?? new Error('IndexedDB read failed'));
  });
}

function deleteDatabase(limitMs = DATABASE_OPEN_LIMIT_MS): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('IndexedDB was not deleted in time')), limitMs);
    const request = indexedDB.deleteDatabase(DATABASE_NAME);
    request.onsuccess = () => {
      clearTimeout(timer);
      resolve();
    };
    request.onerror = () => {
      clearTimeout(timer);
      reject(request.error ?? new Error('IndexedDB could not be deleted'));
    };
  });
}

async function putBack(db: IDBDatabase, kept: Map<string, StoreContent>): Promise<void> {
  if (kept.size === 0) return;
  const transaction = db.transaction([...kept.keys()], 'readwrite');
  const done = transactionDone(transaction);
  for (const [name, content] of kept) {
    const store = transaction.objectStore(name);
    for (const [key, value] of content) {
      if (store.keyPath === null) store.put(value, key);
      else store.put(value);
    }
  }
  await done;
}
