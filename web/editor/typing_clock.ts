// When a person last typed: a key pressed anywhere in the page, or input in a
// flow that came without one. Work nobody sees (a long load's rest, placing
// the pages out of sight) waits for a pause in it, so the keys go first.

import type { TypingClock } from '../layout/paginator';

export class KeyClock implements TypingClock {
  private lastTyped = -Infinity;

  note(): void {
    this.lastTyped = performance.now();
  }

  msUntilPause(pause: number): number {
    return this.lastTyped + pause - performance.now();
  }

  /** Notes every key pressed in the page until `signal` aborts, before any handler can stop it. */
  listen(signal: AbortSignal): void {
    document.addEventListener('keydown', () => this.note(), { capture: true, signal });
  }
}
