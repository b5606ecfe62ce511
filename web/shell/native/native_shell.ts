// The page's side of the desktop shell: named commands, app events and the
// window's own operations. Outside the desktop shell (a plain browser) none
// of this exists and `inDesktopShell()` is false.

import type { NativeAnswer, NativeArgs, NativeCommand } from './native_commands';

type EventHandler = (payload: unknown) => void;

interface ShellReceiver {
  deliver(event: string, payload: unknown): void;
  /** The paper of the next print, asked by the shell: [width, height, top, right, bottom, left] in mm. */
  printPaper?: () => number[];
}

declare global {
  interface Window {
    /** Set by the shell in the top frame only: posts one command call to the program. */
    __brinmorwriteInvoke?: (message: string) => Promise<unknown>;
    __brinmorwriteShell?: ShellReceiver;
  }
}

const CLOSE_REQUESTED = 'brinmorwrite:close-requested';
const handlers = new Map<string, Set<EventHandler>>();

export function inDesktopShell(): boolean {
  return location.protocol === 'brinmorwrite:' && window.__brinmorwriteInvoke !== undefined;
}

/** Calls one of the program's named commands; resolves with its answer, rejects with its error text. */
export async function invokeNative<K extends NativeCommand>(name: K, args: NativeArgs<K>): Promise<NativeAnswer<K>> {
  const invoke = window.__brinmorwriteInvoke;
  if (!invoke) throw new Error('Not running inside Brinmor Write');
  let answer: unknown;
  try {
    answer = await invoke(JSON.stringify({ cmd: name, args }));
  } catch (error) {
    // The shell rejects with its error text; keep it as the message.
    throw new Error(error instanceof Error ? error.message : String(error));
  }
  // The program's answer is JSON text of the command's declared answer type.
  return (typeof answer === 'string' ? JSON.parse(answer) : null) as NativeAnswer<K>;
}

/** Subscribes to an app-wide event; resolves once the subscription is in place. */
export async function listen(event: string, handler: EventHandler): Promise<() => void> {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
    await invokeNative('event:listen', { event });
  }
  set.add(handler);
  return () => {
    const current = handlers.get(event);
    current?.delete(handler);
    if (current && current.size === 0) {
      handlers.delete(event);
      void invokeNative('event:unlisten', { event });
    }
  };
}

/** Takes over the window's close requests: the page decides and then calls destroyWindow. */
export function onCloseRequested(handler: () => void): Promise<() => void> {
  return listen(CLOSE_REQUESTED, () => handler());
}

/** Closes the page's own window, which ends the application. */
export async function destroyWindow(): Promise<void> {
  await invokeNative('window:destroy', {});
}

window.__brinmorwriteShell = {
  deliver(event: string, payload: unknown): void {
    for (const handler of handlers.get(event) ?? []) handler(payload);
  },
};
