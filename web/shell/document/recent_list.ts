// File ▸ Recent: the list of recently used documents, and reopening one of
// them — from its file when that can still be read, else from the copy kept
// with the entry.

import { listRecentFiles, readRecentFile, relativeAge, type RecentEntry, type RecentFile } from '../../storage/recent_files';
import type { DocumentFileBody, OpenedFile } from './document_files';
import { messageOf } from '../chrome/error_text';
import type { NativeFileHandle } from '../../document/document_file';
import type { Notify } from '../chrome/notify';

export interface RecentOpenHost {
  /** Runs the reopening after the save-or-discard question, one open at a time. */
  guardedOpen: (action: () => Promise<void>) => Promise<void>;
  openFile: (file: DocumentFileBody, handle?: NativeFileHandle | null) => Promise<void>;
  readNativeFile: (handle: { nativePath: string }) => Promise<OpenedFile | null>;
  notify: Notify;
  /** The entry with the content kept with it; read from storage unless given. */
  keptCopy?: (entry: RecentEntry) => Promise<RecentFile | null>;
}

// Read permission is asked of a browser file handle; not every engine's handles can be asked.
interface PermissionHandle {
  queryPermission?: (descriptor: { mode: 'read' }) => Promise<PermissionState>;
  requestPermission?: (descriptor: { mode: 'read' }) => Promise<PermissionState>;
}

async function readable(handle: FileSystemFileHandle): Promise<boolean> {
  const asked = handle as FileSystemFileHandle & PermissionHandle;
  if ((await asked.queryPermission?.({ mode: 'read' })) === 'granted') return true;
  return (await asked.requestPermission?.({ mode: 'read' })) === 'granted';
}

function storedCopy(entry: RecentFile): File {
  const type = entry.name.toLowerCase().endsWith('.txt') ? 'text/plain' : 'text/html';
  const content = entry.data ? new Uint8Array(entry.data) : (entry.text ?? '');
  return new File([content], entry.name, { type });
}

/** Reopens a recent entry; a file the desktop can no longer read is reported, never replaced by its copy. */
export function openRecent(entry: RecentEntry, host: RecentOpenHost): Promise<void> {
  return host.guardedOpen(async () => {
    const { handle } = entry;
    if (handle && 'nativePath' in handle) {
      try {
        const opened = await host.readNativeFile(handle);
        if (opened) await host.openFile(opened.file, opened.handle);
      } catch (error) {
        host.notify(`Could not reopen the file: ${messageOf(error)}`);
      }
      return;
    }
    if (handle) {
      try {
        if (await readable(handle)) {
          // Saving in a browser is a download here, so the document keeps no browser handle.
          await host.openFile(await handle.getFile(), null);
          return;
        }
      } catch {
        // The file moved or its permission was withdrawn: the copy below still serves.
      }
    }
    // The copy is read only now: the list holds no document's content while it is shown.
    const kept = await (host.keptCopy ?? ((shown) => readRecentFile(shown.time)))(entry);
    if (!kept) {
      host.notify(`Could not reopen the file: the copy of ${entry.name} is no longer kept`);
      return;
    }
    await host.openFile(storedCopy(kept), null);
    host.notify(`Opened the copy of ${entry.name} kept when it was last used`);
  });
}

export interface RecentListHost {
  closeMenus: () => void;
  openRecent: (entry: RecentEntry) => void;
}

/** Refills the list from storage, newest first. */
export async function fillRecentList(list: HTMLElement, host: RecentListHost): Promise<void> {
  const entries = await listRecentFiles();
  const now = Date.now();
  list.replaceChildren();
  if (entries.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'empty';
    empty.textContent = 'No recent documents';
    list.append(empty);
    return;
  }
  for (const entry of entries) {
    const item = document.createElement('button');
    item.type = 'button';
    item.setAttribute('role', 'menuitem');
    item.title = entry.name;
    const name = document.createElement('span');
    name.className = 'recent-name';
    name.textContent = entry.name;
    const when = document.createElement('span');
    when.className = 'when';
    when.textContent = relativeAge(entry.time, now);
    item.append(name, when);
    item.addEventListener('click', () => {
      host.closeMenus();
      host.openRecent(entry);
    });
    list.append(item);
  }
}
