// The undo history against the real core, with the wall clock under the
// test's control: merging and trimming are the core's answers.
import { test, expect, pageModule } from './fixtures';
import type { Page } from '@playwright/test';
import type { HistoryBench } from './window_globals';

type Step =
  | { at: number; commit: string; label?: string; key?: string | null }
  | { at: number; do: 'seal' | 'undo' | 'redo' | 'markSaved' | 'markDirty' };

interface Outcome {
  entries: { label: string; html: string }[];
  index: number;
  dirty: boolean;
  canUndo: boolean;
  canRedo: boolean;
}

async function setUp(page: Page): Promise<void> {
  await page.goto('/');
  const history = await pageModule<typeof import('../../web/editor/undo_history')>(page, 'web/editor/undo_history.ts');
  await page.evaluate((module) => {
    const clock = { now: 0 };
    // The history reads the wall clock; the test moves it by hand.
    Date.now = () => clock.now;
    const doc = { html: 'a', plainText: false, regionsKey: undefined as string | undefined, sel: 0 };
    const bench = {
      doc,
      clock,
      applied: [] as string[],
      changes: 0,
      kept: {},
      asks: { merge: 0, budget: 0 },
    } as unknown as HistoryBench;
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function (this: XMLHttpRequest, body?: Document | XMLHttpRequestBodyInit | null) {
      const packet = body instanceof Uint8Array ? new TextDecoder().decode(body) : '';
      if (packet.includes('"can_coalesce"')) bench.asks.merge += 1;
      if (packet.includes('"history_over_budget"')) bench.asks.budget += 1;
      send.call(this, body);
    };
    bench.history = new module.UndoHistory({
      capture: () => ({
        parts: [doc.html],
        sel: { anchor: { path: [0], chars: doc.sel }, focus: { path: [0], chars: doc.sel } },
        plainText: doc.plainText,
        plainSelection: null,
        regionsKey: doc.regionsKey,
      }),
      apply: (entry) => {
        bench.applied.push(entry.label);
        doc.html = entry.html;
      },
    });
    bench.history.reset('Open');
    bench.history.on('change', () => (bench.changes += 1));
    window.historyBench = bench;
  }, history);
}

async function play(page: Page, steps: Step[]): Promise<Outcome> {
  return page.evaluate((steps) => {
    const { history, doc, clock } = window.historyBench;
    for (const step of steps) {
      clock.now = step.at;
      if ('commit' in step) {
        doc.html = step.commit;
        history.commit(step.label ?? 'Typing', { coalesce: step.key === undefined ? 'typing' : step.key });
      } else {
        history[step.do]();
      }
    }
    return {
      entries: history.states.map((e) => ({ label: e.label, html: e.html })),
      index: history.index,
      dirty: history.dirty,
      canUndo: history.canUndo(),
      canRedo: history.canRedo(),
    };
  }, steps);
}

test.describe('undo history', () => {
  test.beforeEach(async ({ page }) => setUp(page));

  test('after reset: one saved entry with the label and no key', async ({ page }) => {
    const state = await page.evaluate(() => {
      const { history } = window.historyBench;
      const entry = history.current!;
      return {
        count: history.states.length,
        label: entry.label,
        coalesce: entry.coalesce,
        dirty: history.dirty,
        canUndo: history.canUndo(),
        canRedo: history.canRedo(),
      };
    });
    expect(state).toEqual({ count: 1, label: 'Open', coalesce: null, dirty: false, canUndo: false, canRedo: false });
  });

  const runs: { name: string; steps: Step[]; labels: string[]; html: string }[] = [
    {
      name: 'typing 1,000 ms apart merges',
      steps: [
        { at: 10_000, commit: 'ab' },
        { at: 11_000, commit: 'abc' },
      ],
      labels: ['Open', 'Typing'],
      html: 'abc',
    },
    {
      name: 'typing 1,500 ms apart starts a new step',
      steps: [
        { at: 10_000, commit: 'ab' },
        { at: 11_500, commit: 'abc' },
      ],
      labels: ['Open', 'Typing', 'Typing'],
      html: 'abc',
    },
    {
      name: 'typing 1,499 ms apart still merges',
      steps: [
        { at: 10_000, commit: 'ab' },
        { at: 11_499, commit: 'abc' },
      ],
      labels: ['Open', 'Typing'],
      html: 'abc',
    },
    {
      name: 'the window counts from the last merge, not the first',
      steps: [
        { at: 10_000, commit: 'ab' },
        { at: 11_000, commit: 'abc' },
        { at: 12_000, commit: 'abcd' },
        { at: 13_000, commit: 'abcde' },
      ],
      labels: ['Open', 'Typing'],
      html: 'abcde',
    },
    {
      name: 'another key starts a new step',
      steps: [
        { at: 10_000, commit: 'ab' },
        { at: 10_100, commit: 'a', label: 'Delete', key: 'delete' },
      ],
      labels: ['Open', 'Typing', 'Delete'],
      html: 'a',
    },
    {
      name: 'a commit without a key never merges',
      steps: [
        { at: 10_000, commit: 'ab', label: 'Bold', key: null },
        { at: 10_010, commit: 'abc', label: 'Bold', key: null },
      ],
      labels: ['Open', 'Bold', 'Bold'],
      html: 'abc',
    },
    {
      name: 'the first typing after a save starts a step, the second merges into it',
      steps: [
        { at: 10_000, commit: 'ab' },
        { at: 10_005, do: 'markSaved' },
        { at: 10_010, commit: 'abc' },
        { at: 10_020, commit: 'abcd' },
      ],
      labels: ['Open', 'Typing', 'Typing'],
      html: 'abcd',
    },
    {
      name: 'a seal ends merging',
      steps: [
        { at: 10_000, commit: 'ab' },
        { at: 10_005, do: 'seal' },
        { at: 10_010, commit: 'abc' },
      ],
      labels: ['Open', 'Typing', 'Typing'],
      html: 'abc',
    },
    {
      name: 'typing after an undo does not merge into the entry left behind',
      steps: [
        { at: 10_000, commit: 'ab' },
        { at: 10_100, commit: 'AB', label: 'Format', key: null },
        { at: 10_200, do: 'undo' },
        { at: 10_300, commit: 'abc' },
      ],
      labels: ['Open', 'Typing', 'Typing'],
      html: 'abc',
    },
  ];
  for (const run of runs) {
    test(`merging: ${run.name}`, async ({ page }) => {
      const outcome = await play(page, run.steps);
      expect(outcome.entries.map((e) => e.label)).toEqual(run.labels);
      expect(outcome.entries.at(-1)!.html).toBe(run.html);
      expect(outcome.index).toBe(run.labels.length - 1);
    });
  }

  test('pauses already answered by the core are not asked again, and every merge is still the core answer', async ({ page }) => {
    const core = await pageModule<typeof import('../../web/core/core')>(page, 'web/core/core.ts');
    const pauses = [100, 1499, 200, 1500, 3000, 1200, 1499, 1500, 50, 1000, 1501, 0];
    const seen = await page.evaluate(
      ([core, pauses]) => {
        const { history, doc, clock, asks } = window.historyBench;
        const round = () => {
          const before = asks.merge;
          const merged: boolean[] = [];
          for (const pause of pauses) {
            clock.now += pause;
            doc.html += 'x';
            const count = history.states.length;
            history.commit('Typing', { coalesce: 'typing' });
            merged.push(history.states.length === count);
          }
          return { merged, calls: asks.merge - before };
        };
        clock.now = 10_000;
        doc.html += 'x';
        history.commit('Typing', { coalesce: 'typing' });
        const first = round();
        const second = round();
        const asked = pauses.map((pause) => core.coreCanCoalesce(true, false, true, pause));
        return { first, second, asked };
      },
      [core, pauses] as const,
    );
    expect(seen.first.merged).toEqual(seen.asked);
    expect(seen.second.merged).toEqual(seen.asked);
    expect(seen.first.calls).toBeLessThan(pauses.length);
    expect(seen.second.calls).toBe(0);
  });

  // Each question is a synchronous round trip to the native side, which held
  // back the first letter typed after a click or a pause by up to 20 ms.
  test('a step after its answers were learned ahead asks the core nothing, and merges as the core says', async ({ page }) => {
    const core = await pageModule<typeof import('../../web/core/core')>(page, 'web/core/core.ts');
    const cases = [0, 1, 100, 1499, 1500, 1501, 60_000].flatMap((pause) =>
      (['typing', 'sealed', 'saved', 'undone'] as const).map((before) => ({ pause, before })),
    );
    const seen = await page.evaluate(
      ([core, cases]) => {
        const { history, doc, clock, asks } = window.historyBench;
        const calls = (): number => asks.merge + asks.budget;
        const learn = (): number => {
          const before = calls();
          history.learnAhead();
          return calls() - before;
        };
        const firstLearning = learn();
        const steps = cases.map(({ pause, before }) => {
          clock.now += 10_000;
          doc.html += 'x';
          history.commit('Typing', { coalesce: 'typing' });
          if (before === 'sealed') history.seal();
          if (before === 'saved') history.markSaved();
          if (before === 'undone') {
            doc.html += 'y';
            history.commit('Bold', { coalesce: null });
            history.undo();
          }
          learn();
          clock.now += pause;
          doc.html += 'z';
          const index = history.index;
          const asked = calls();
          history.commit('Typing', { coalesce: 'typing' });
          return { merged: history.index === index, calls: calls() - asked };
        });
        const againLearning = learn();
        const answers = cases.map(({ pause, before }) =>
          core.coreCanCoalesce(before !== 'sealed', before === 'saved', before !== 'undone', pause),
        );
        return { firstLearning, againLearning, steps, answers };
      },
      [core, cases] as const,
    );
    expect(seen.steps.map((step) => step.merged)).toEqual(seen.answers);
    expect(seen.steps.map((step) => step.calls)).toEqual(cases.map(() => 0));
    expect(seen.firstLearning).toBeGreaterThan(0);
    expect(seen.againLearning).toBe(0);
  });

  test('a commit that changed nothing makes no entry and no change call, but the selection follows', async ({ page }) => {
    const result = await page.evaluate(() => {
      const { history, doc } = window.historyBench;
      const changes = window.historyBench.changes;
      doc.sel = 5;
      history.commit('Typing', { coalesce: 'typing' });
      return { count: history.states.length, changes: window.historyBench.changes - changes, chars: history.current!.sel!.focus.chars };
    });
    expect(result).toEqual({ count: 1, changes: 0, chars: 5 });
  });

  test('the header/footer text and the mode count as changes', async ({ page }) => {
    const counts = await page.evaluate(() => {
      const { history, doc } = window.historyBench;
      const seen: number[] = [];
      doc.regionsKey = '{"h":1}';
      history.commit('Edit');
      seen.push(history.states.length);
      doc.plainText = true;
      history.commit('Switch to plain text');
      seen.push(history.states.length);
      return seen;
    });
    expect(counts).toEqual([2, 3]);
  });

  test('undo then a new commit drops the undone entries', async ({ page }) => {
    const outcome = await play(page, [
      { at: 10_000, commit: 'ab', key: null, label: 'Paste' },
      { at: 20_000, commit: 'abc', key: null, label: 'Cut' },
      { at: 30_000, do: 'undo' },
      { at: 40_000, commit: 'x', key: null, label: 'Bold' },
    ]);
    expect(outcome.entries.map((e) => e.label)).toEqual(['Open', 'Paste', 'Bold']);
    expect(outcome.canRedo).toBe(false);
    expect(outcome.canUndo).toBe(true);
  });

  test('moving: refused positions change nothing; others apply the entry', async ({ page }) => {
    const result = await page.evaluate(() => {
      const { history, doc, applied } = window.historyBench;
      for (const [i, text] of ['b', 'c'].entries()) {
        window.historyBench.clock.now = 10_000 * (i + 1);
        doc.html = text;
        history.commit(`Step ${i}`);
      }
      const tries: [string, boolean, number][] = [];
      const attempt = (name: string, run: () => boolean) => tries.push([name, run(), history.index]);
      attempt('redo at the last entry', () => history.redo());
      attempt('jump to the current entry', () => history.jumpTo(2));
      attempt('jump past the end', () => history.jumpTo(3));
      attempt('jump below 0', () => history.jumpTo(-1));
      attempt('jump to a fraction', () => history.jumpTo(0.5));
      attempt('jump to the first entry', () => history.jumpTo(0));
      attempt('undo at the first entry', () => history.undo());
      attempt('redo', () => history.redo());
      return { tries, applied: [...applied], html: doc.html };
    });
    expect(result.tries).toEqual([
      ['redo at the last entry', false, 2],
      ['jump to the current entry', false, 2],
      ['jump past the end', false, 2],
      ['jump below 0', false, 2],
      ['jump to a fraction', false, 2],
      ['jump to the first entry', true, 0],
      ['undo at the first entry', false, 0],
      ['redo', true, 1],
    ]);
    expect(result.applied).toEqual(['Open', 'Step 0']);
    expect(result.html).toBe('b');
  });

  test('saved marker: undo back to it is clean; markDirty is dirty anywhere until the next save', async ({ page }) => {
    const dirt = await page.evaluate(() => {
      const { history, doc } = window.historyBench;
      const seen: boolean[] = [];
      doc.html = 'b';
      history.commit('Paste');
      seen.push(history.dirty);
      history.undo();
      seen.push(history.dirty);
      history.markDirty();
      seen.push(history.dirty);
      history.redo();
      history.undo();
      seen.push(history.dirty);
      history.markSaved();
      seen.push(history.dirty);
      return seen;
    });
    expect(dirt).toEqual([true, false, true, true, false]);
  });

  test('text typed while a save runs stays unsaved (the save seals before it takes the entry)', async ({ page }) => {
    const result = await page.evaluate(() => {
      const { history, doc, clock } = window.historyBench;
      clock.now = 10_000;
      doc.html = 'saved text';
      history.commit('Typing', { coalesce: 'typing' });
      // The save begins: the entry it writes is the one current now.
      clock.now = 10_100;
      const entry = history.beginSave()!;
      // Typing goes on while the file is written, well inside the merge window.
      clock.now = 10_200;
      doc.html = 'saved text and more';
      history.commit('Typing', { coalesce: 'typing' });
      history.markSaved(entry);
      const afterSave = { dirty: history.dirty, savedHtml: entry.html, count: history.states.length };
      history.undo();
      return { afterSave, dirtyAtSavedEntry: history.dirty };
    });
    expect(result.afterSave).toEqual({ dirty: true, savedHtml: 'saved text', count: 3 });
    expect(result.dirtyAtSavedEntry).toBe(false);
  });

  test('the 201st entry makes the oldest go; the saved entry gone leaves the document unsaved', async ({ page }) => {
    const result = await page.evaluate(() => {
      const { history, doc, clock } = window.historyBench;
      for (let i = 1; i <= 200; i++) {
        clock.now = i * 10_000;
        doc.html = `text ${i}`;
        history.commit(`Step ${i}`);
      }
      const full = { count: history.states.length, index: history.index, first: history.states[0]!.label };
      while (history.undo());
      return { full, dirtyAtOldest: history.dirty, oldest: history.current!.label };
    });
    expect(result.full).toEqual({ count: 200, index: 199, first: 'Step 1' });
    expect(result.oldest).toBe('Step 1');
    expect(result.dirtyAtOldest).toBe(true);
  });

  // Two entries: "a" from the reset and one commit. The budget is 134,217,728
  // bytes of 16-bit code units; the last entry is never dropped.
  const budgets: { name: string; body: number; regions: number; entries: number }[] = [
    { name: 'exactly at the budget keeps both', body: 67_108_863, regions: 0, entries: 2 },
    { name: 'one code unit over drops the oldest, keeps the huge one', body: 67_108_864, regions: 0, entries: 1 },
    { name: 'the header/footer text counts too', body: 10, regions: 67_108_854, entries: 1 },
  ];
  for (const budget of budgets) {
    test(`budget: ${budget.name}`, async ({ page }) => {
      const result = await page.evaluate(({ body, regions }) => {
        const { history, doc } = window.historyBench;
        doc.html = 'x'.repeat(body);
        doc.regionsKey = regions ? 'r'.repeat(regions) : undefined;
        history.commit('Paste');
        return { count: history.states.length, index: history.index, currentLength: history.current!.html.length };
      }, budget);
      expect(result).toEqual({ count: budget.entries, index: budget.entries - 1, currentLength: budget.body });
    });
  }

  test('every budget answer is the core answer at and around both limits', async ({ page }) => {
    const core = await pageModule<typeof import('../../web/core/core')>(page, 'web/core/core.ts');
    const budget = await pageModule<typeof import('../../web/editor/budget_answers')>(page, 'web/editor/budget_answers.ts');
    const entries = [0, 1, 2, 3, 5, 100, 191, 192, 193, 199, 200, 201, 202, 256, 300];
    const bytes = [0, 1, 3, 100_663_295, 100_663_296, 100_663_297, 134_217_727, 134_217_728, 134_217_729, 201_326_592, 2 ** 40 + 1];
    const seen = await page.evaluate(
      ([core, budget, entries, bytes]) =>
        entries.flatMap((e) => bytes.map((b) => ({ e, b, ours: budget.overBudget(e, b), core: core.coreHistoryOverBudget(e, b) }))),
      [core, budget, entries, bytes] as const,
    );
    expect(seen.filter((point) => point.ours !== point.core)).toEqual([]);
    // Both answers occur, so the table reaches past the limits.
    expect(new Set(seen.map((point) => point.core)).size).toBe(2);
  });

  test('a growing history asks the budget question of the core at few sizes, and not again when it grows the same way', async ({ page }) => {
    const calls = await page.evaluate(() => {
      const bench = window.historyBench;
      const { history, doc, clock } = bench;
      const grow = () => {
        const before = bench.asks.budget;
        doc.html = 'a';
        history.reset('Open');
        for (let i = 1; i <= 100; i++) {
          clock.now += 10_000;
          doc.html = `text ${i}`;
          history.commit(`Step ${i}`);
        }
        return bench.asks.budget - before;
      };
      const counts = [grow(), grow()];
      return { counts, entries: history.states.length };
    });
    expect(calls.entries).toBe(101);
    expect(calls.counts[0]).toBeLessThan(50);
    expect(calls.counts[1]).toBe(0);
  });

  test('a history held at its byte budget, trimmed on every step, seldom asks the core', async ({ page }) => {
    const result = await page.evaluate(() => {
      const bench = window.historyBench;
      const { history, doc, clock } = bench;
      // About 2 MB an entry, each a little longer than the last, as typing makes them.
      const step = (i: number) => {
        clock.now += 10_000;
        doc.html = 'x'.repeat(1_000_000 + i * 7);
        history.commit(`Step ${i}`);
      };
      for (let i = 1; i <= 80; i++) step(i);
      const full = history.states.length;
      const before = bench.asks.budget;
      for (let i = 81; i <= 160; i++) step(i);
      return { full, entries: history.states.length, steadyAsks: bench.asks.budget - before };
    });
    // The budget holds 67,108,864 code units: 67 entries of about a million.
    expect(result.full).toBe(result.entries);
    expect(result.entries).toBeLessThan(80);
    expect(result.steadyAsks).toBeLessThan(10);
  });

  test('touchSelection writes into the current entry, scoped or not', async ({ page }) => {
    const result = await page.evaluate(() => {
      const { history } = window.historyBench;
      const sel = { anchor: { path: [1], chars: 2 }, focus: { path: [1], chars: 4 } };
      history.touchSelection(sel, { key: 'default', kind: 'header', page: 3 });
      const scoped = structuredClone({ sel: history.current!.sel, region: history.current!.regionSelection });
      history.touchSelection(null);
      const afterNull = history.current!.regionSelection?.page;
      history.touchSelection(sel);
      return { scoped, afterNull, body: history.current!.sel, region: history.current!.regionSelection };
    });
    expect(result.scoped.region).toEqual({
      key: 'default',
      kind: 'header',
      page: 3,
      sel: { anchor: { path: [1], chars: 2 }, focus: { path: [1], chars: 4 } },
    });
    expect(result.scoped.sel!.anchor.chars).toBe(0);
    expect(result.afterNull).toBe(3);
    expect(result.body).toEqual({ anchor: { path: [1], chars: 2 }, focus: { path: [1], chars: 4 } });
    expect(result.region).toBeNull();
  });
});
