// Rounds of seeded random edits to a paginator's flow, for the tests that hold
// the placement its passes leave against a reference pass after each round.
// The same seed gives the same edits, so a failing seed can be run again.
import type { Paginator } from '../../web/layout/paginator';

export type Random = (n: number) => number;

export function seededRandom(seed: number): Random {
  let state = seed * 7919;
  return (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
}

/** The placed units' records, as two runs' traces compare them. */
export function recordsOf(p: Paginator) {
  return p.placedUnits().records.map((r) => (r ? [r.selector, r.top, r.height, r.margin, r.breakAfter] : null));
}

export interface EditRounds {
  paginator: Paginator;
  random: Random;
  /** Blocks the flow starts with. */
  blocks: number;
  makeBlock: () => HTMLElement;
  rounds: number;
  /** Each round edits a few blocks over and over, as typing does. */
  few: boolean;
  /** How many kinds of edit there are: 0 puts a block before, 1 removes, and `change` is asked about the rest. */
  kinds: number;
  /** Makes an edit of the test's own kind to `target`; false leaves it to the default, a block put after. */
  change: (kind: number, target: HTMLElement) => boolean;
  /** Edits between two updates; one by default. */
  step?: (edit: () => void) => void;
  /** After the round's edits are placed. */
  check: (round: number) => void;
}

/** Fills the flow and places it, then runs the rounds: each a few edits, each placed, some with idle slices after. */
export async function editRounds({ paginator: p, random, blocks, makeBlock, rounds, few, kinds, change, step = (edit) => edit(), check }: EditRounds): Promise<void> {
  for (let i = 0; i < blocks; i++) p.flow.append(makeBlock());
  p.update();
  p.flush();

  let pool: number[] = [];
  const edit = () => {
    const children = [...p.flow.children] as HTMLElement[];
    const target = few ? children[pool[random(pool.length)]! % children.length]! : children[random(children.length)]!;
    const kind = random(kinds);
    if (kind === 0) target.before(makeBlock());
    else if (kind === 1) {
      if (children.length > 1) target.remove();
    } else if (!change(kind, target)) target.after(makeBlock());
  };

  for (let round = 0; round < rounds; round++) {
    if (few) pool = [random(blocks), random(blocks)];
    for (let i = 0, n = few ? 6 + random(10) : 1 + random(4); i < n; i++) {
      step(edit);
      p.update();
      // Sometimes let a few slices run before the next edit, sometimes not.
      if (random(2)) await new Promise((resolve) => setTimeout(resolve, random(3) * 4));
    }
    p.flush();
    check(round);
  }
}
