// The status bar's transient message.

/** The message fades this long after the latest one. */
export const NOTIFY_FADE_MS = 2500;

export type Notify = (message: string) => void;

export function createNotify(target: HTMLElement): Notify {
  let timer: number | null = null;
  return (message: string) => {
    target.textContent = message;
    target.classList.remove('fade');
    if (timer !== null) window.clearTimeout(timer);
    // The text stays, invisible, until the next message.
    timer = window.setTimeout(() => {
      timer = null;
      target.classList.add('fade');
    }, NOTIFY_FADE_MS);
  };
}
