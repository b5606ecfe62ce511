// The core's answers that the next history step will want, asked once the
// keys pause. Each question the core is asked is a synchronous round trip to
// the native side, 2–20 ms, that would otherwise hold back the first letter
// typed after a click or a pause.

import { OneShotTimer } from '../layout/one_shot_timer';
import type { TypingClock } from '../layout/paginator';
import type { UndoHistory } from './undo_history';

const PAUSE_MS = 300;

/**
 * After every change of `history`, once no key has come for a while, has it
 * learn what its next step will ask; answers a call that asks for the same
 * after other news (a load's rest come in, which no step records).
 */
export function learnAheadOfSteps(history: UndoHistory, clock: TypingClock, signal: AbortSignal): () => void {
  const timer = new OneShotTimer(() => {
    const wait = clock.msUntilPause(PAUSE_MS);
    if (wait > 0) {
      timer.schedule(wait);
      return;
    }
    history.learnAhead();
  });
  const learnSoon = (): void => timer.schedule(PAUSE_MS);
  const removal = history.on('change', learnSoon);
  signal.addEventListener('abort', () => {
    removal();
    timer.cancel();
  });
  return learnSoon;
}
