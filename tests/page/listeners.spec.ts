// Being told of a change: listeners run in the order they were added until
// their removal, and the parts added to the undo history ride in every
// snapshot, put back around the body's state.
import { test, expect, pageModule } from './fixtures';

type ListenersModule = typeof import('../../web/document/listeners');
type HistoryModule = typeof import('../../web/editor/undo_history');

test('listeners run in the order added; a removal ends one registration, from the next event on', async ({ page }) => {
  await page.goto('/');
  const listeners = await pageModule<ListenersModule>(page, 'web/document/listeners.ts');
  const heard = await listeners.evaluate((m) => {
    const events = new m.Listeners<'a' | 'b'>();
    const log: string[] = [];
    const first = () => log.push('first');
    const removeFirst = events.on('a', first);
    events.on('a', () => {
      log.push('second');
      removeTwice();
    });
    const removeTwice = events.on('a', first);
    events.on('a', first);
    events.on('b', () => log.push('b'));
    events.emit('a');
    log.push('|');
    events.emit('a');
    log.push('|');
    removeFirst();
    removeFirst();
    events.emit('a');
    return log.join(' ');
  });
  // The listener removed while the first event ran still hears that event; the same function added twice is heard twice.
  expect(heard).toBe('first second first first | first second first | second first');
});

test('news an event carries reaches each listener of that event alone', async ({ page }) => {
  await page.goto('/');
  const listeners = await pageModule<ListenersModule>(page, 'web/document/listeners.ts');
  const heard = await listeners.evaluate((m) => {
    const events = new m.Listeners<'refusal' | 'other', string>();
    const log: string[] = [];
    const removeFirst = events.on('refusal', (message) => log.push(`first ${message}`));
    events.on('refusal', (message) => log.push(`second ${message}`));
    events.on('other', (message) => log.push(`other ${message}`));
    events.emit('refusal', 'too large');
    removeFirst();
    events.emit('refusal', 'again');
    return log;
  });
  expect(heard).toEqual(['first too large', 'second too large', 'second again']);
});

test('history parts add their fields in the order added and are put back around the body, until removed', async ({ page }) => {
  await page.goto('/');
  const history = await pageModule<HistoryModule>(page, 'web/editor/undo_history.ts');
  const outcome = await history.evaluate((m) => {
    const log: string[] = [];
    let text = 'a';
    const h = new m.UndoHistory({
      capture: () => ({ parts: [text], sel: null, plainText: false, plainSelection: null }),
      apply: (entry) => {
        log.push(`body ${entry.html}`);
        text = entry.html;
      },
    });
    const part = (name: string) => ({
      capture: (state: import('../../web/editor/undo_history').HistoryState) => {
        log.push(`capture ${name}`);
        return { ...state, regionsKey: `${state.regionsKey ?? ''}${name}` };
      },
      apply: (entry: import('../../web/editor/undo_history').HistoryEntry, applyBody: () => void) => {
        log.push(`before ${name} ${entry.regionsKey}`);
        applyBody();
        log.push(`after ${name}`);
      },
    });
    h.addPart(part('x'));
    const removeY = h.addPart(part('y'));
    let changes = 0;
    const removeChange = h.on('change', () => (changes += 1));
    h.reset('Open');
    text = 'b';
    h.commit('Typing');
    h.undo();
    const withBoth = log.splice(0);
    removeY();
    removeChange();
    h.redo();
    return { withBoth, withOne: log, keys: h.states.map((s) => s.regionsKey), changes };
  });
  expect(outcome.withBoth).toEqual([
    'capture x',
    'capture y',
    'capture x',
    'capture y',
    'before y xy',
    'before x xy',
    'body a',
    'after x',
    'after y',
  ]);
  expect(outcome.withOne).toEqual(['before x xy', 'body b', 'after x']);
  expect(outcome.keys).toEqual(['xy', 'xy']);
  // reset, commit, undo; the redo came after the removal.
  expect(outcome.changes).toBe(3);
});
