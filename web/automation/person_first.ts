// A person at the keyboard goes before agents' calls waiting in the queue:
// once a person's key, click or input has come in, the next call waits for
// the frame that shows it, so no more than the call already running comes
// between a key and its letter on screen.

const PERSON_INPUT = ['keydown', 'beforeinput', 'pointerdown'] as const;
/** A window that draws no frames (minimised, say) holds calls no longer than this. */
const FRAME_LIMIT_MS = 100;

/** Resolves once the next frame has been drawn, or after the limit when none comes. */
function afterNextFrame(): Promise<void> {
  return new Promise((done) => {
    const limit = setTimeout(done, FRAME_LIMIT_MS);
    // A task queued from the frame's callbacks runs once the frame is drawn.
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(limit);
        done();
      }, 0),
    );
  });
}

/**
 * Watches `target` for a person's input for the life of the page; the answer
 * resolves at once when none waits to be drawn, else after the next frame.
 */
export function personInputGate(target: Window): () => Promise<void> {
  let waitingToShow = false;
  const noteInput = (event: Event) => {
    // The editor's own events, and those agents' calls cause, are not a person's.
    if (event.isTrusted) waitingToShow = true;
  };
  for (const type of PERSON_INPUT) target.addEventListener(type, noteInput, true);
  return async () => {
    if (!waitingToShow) return;
    waitingToShow = false;
    await afterNextFrame();
  };
}
