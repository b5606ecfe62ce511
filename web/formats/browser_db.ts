// The page's IndexedDB database, kept by the web view across restarts. Every
// user opens it, does its work and closes it again; a failure of any kind
// answers the caller's fallback, so storage can only ever be missing, never
// break or hold up the page.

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
  let db: IDBDatabase | null = null;
  try {
    db = await openDatabase();
    return await work(db);
  } catch {
    return fallback;
  } finally {
    db?.close();
  }
}
