// Files the program was asked to open (the command line, the desktop, a later
// launch) wait in its queue; this drains the queue whenever the program
// announces more, and opens the batches, and files dropped on the window, one
// after another in arrival order.

import type { InvokeNative } from './document_files';

export const OPEN_FILES_EVENT = 'brinmor-open-files';
/** The window's drag-and-drop event: {kind: "drop", paths} with absolute paths. */
export const DRAG_DROP_EVENT = 'brinmorwrite:drag-drop';

export interface OpenFilesHost {
  desktop: boolean;
  invoke: InvokeNative;
  listen: (event: string, handler: (payload: unknown) => void) => Promise<unknown>;
  openPaths: (paths: string[]) => Promise<void> | void;
  reportError: (error: unknown) => void;
}

/** Resolves once the subscription is in place and the first drain has started. */
export async function listenForOpenFiles(host: OpenFilesHost): Promise<void> {
  if (!host.desktop) return;
  let chain: Promise<void> = Promise.resolve();
  const enqueue = (batch: string[]): Promise<void> => {
    chain = chain.then(() => host.openPaths(batch)).catch((error: unknown) => host.reportError(error));
    return chain;
  };

  let draining = false;
  let again = false;
  const drain = async (): Promise<void> => {
    again = true;
    if (draining) return;
    draining = true;
    try {
      while (again) {
        again = false;
        for (const batch of await host.invoke('take_open_files', {})) await enqueue(batch);
      }
    } catch (error) {
      host.reportError(error);
    } finally {
      draining = false;
    }
  };

  await host.listen(OPEN_FILES_EVENT, () => void drain());
  await host.listen(DRAG_DROP_EVENT, (payload) => {
    const paths = droppedPaths(payload);
    if (paths) void enqueue(paths);
  });
  // The command line's batch was queued before anyone could announce it.
  void drain();
}

function droppedPaths(payload: unknown): string[] | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { kind, paths } = payload as { kind?: unknown; paths?: unknown };
  if (kind !== 'drop' || !Array.isArray(paths) || !paths.every((path) => typeof path === 'string')) return null;
  return paths as string[];
}
