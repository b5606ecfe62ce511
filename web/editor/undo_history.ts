// The document's single undo history: labelled full snapshots, one of them
// current, and a marker of the snapshot that matches the saved file. Whether a
// change merges into the current step and whether old steps must go are the
// native core's decisions. A snapshot keeps the flow's HTML as one string per
// top-level child, so entries share the children a step did not change. Parts
// added with `addPart` (the headers and footers) ride in every snapshot with
// the body's state.

import { Listeners, type Removal } from '../document/listeners';
import { overBudget } from './budget_answers';
import { htmlLength, joinParts, sameHtml, type FlowPart, type FlowParts } from './flow_parts';
import { canMerge, learnMergeAnswers } from './merge_answers';

/** One end of a selection, kept independently of the page's nodes. */
export interface SelectionPoint {
  /** Element-child indexes from the root. */
  path: number[];
  /** Text characters from that element's start. */
  chars: number;
}

export interface SelectionPath {
  anchor: SelectionPoint;
  focus: SelectionPoint;
}

/** The header or footer box being edited, with its selection. */
export interface RegionSelection {
  key: string;
  page: number;
  kind: string;
  sel: SelectionPath;
}

/** Where a selection recorded with `touchSelection` lives, when not in the body. */
export interface SelectionScope {
  key: string;
  kind: string;
  page: number;
}

/** What `capture` records and `apply` puts back. */
export interface HistoryState {
  /** The flow's HTML, as `FlowSerializer.parts` splits it; in plain text, the text itself, whole. */
  parts: FlowParts;
  sel: SelectionPath | null;
  plainText: boolean;
  plainSelection: [number, number] | null;
  /** Headers and footers; present once their part is added to the history. */
  regions?: unknown;
  /** The JSON text of `regions`, compared and counted instead of the record. */
  regionsKey?: string;
  regionSelection?: RegionSelection | null;
}

export interface HistoryEntry extends HistoryState {
  label: string;
  /** The merging key; null once sealed, and in the entry made by `reset`. */
  coalesce: string | null;
  /** Wall-clock milliseconds of the entry's last change. */
  time: number;
  /** The snapshot's HTML (a plain-text snapshot's text), joined when read. */
  readonly html: string;
}

// The joined HTML is a getter of the prototype: copies of an entry's fields
// (a checkpoint, a merge) then carry the shared parts, never a joined string.
class Entry {
  parts: FlowParts;

  constructor(state: HistoryState, label: string, coalesce: string | null, time: number) {
    this.parts = state.parts;
    Object.assign(this, state, { label, coalesce, time });
  }

  get html(): string {
    return joinParts(this.parts);
  }
}

function makeEntry(state: HistoryState, label: string, coalesce: string | null, time: number): HistoryEntry {
  return new Entry(state, label, coalesce, time) as HistoryEntry;
}

/** The body's own state: what every snapshot holds before any part adds its fields. */
export interface UndoHistoryOptions {
  capture: () => HistoryState;
  apply: (entry: HistoryEntry) => void;
}

/** State kept beside the body's in every snapshot. */
export interface HistoryPart {
  /** The state just captured, with the part's fields added. */
  capture(state: HistoryState): HistoryState;
  /** Puts the part's fields back; `applyBody` puts back the body's, between what must come before and after it. */
  apply(entry: HistoryEntry, applyBody: () => void): void;
}

export type HistoryEvent = 'change';

/** Bytes of the two texts an entry holds, as 16-bit code units. */
function entryBytes(entry: HistoryEntry): number {
  return (htmlLength(entry.parts) + (entry.regionsKey?.length ?? 0)) * 2;
}

export class UndoHistory {
  private readonly captureBody: () => HistoryState;
  private readonly applyBody: (entry: HistoryEntry) => void;
  private readonly parts: HistoryPart[] = [];
  private readonly listeners = new Listeners<HistoryEvent>();
  states: HistoryEntry[] = [];
  index = -1;
  saved: HistoryEntry | null = null;

  constructor({ capture, apply }: UndoHistoryOptions) {
    this.captureBody = capture;
    this.applyBody = apply;
  }

  /** Answers the part's removal. A part added later captures after, and applies around, those before it. */
  addPart(part: HistoryPart): Removal {
    this.parts.push(part);
    return () => {
      const at = this.parts.indexOf(part);
      if (at >= 0) this.parts.splice(at, 1);
    };
  }

  /** "change": the entries, the current one or the saved one changed. Answers the listener's removal. */
  on(event: HistoryEvent, listener: () => void): Removal {
    return this.listeners.on(event, listener);
  }

  private capture(): HistoryState {
    let state = this.captureBody();
    for (const part of this.parts) state = part.capture(state);
    return state;
  }

  private apply(entry: HistoryEntry): void {
    const applyFrom = (i: number): void => {
      const part = this.parts[i];
      if (part) part.apply(entry, () => applyFrom(i - 1));
      else this.applyBody(entry);
    };
    applyFrom(this.parts.length - 1);
  }

  get current(): HistoryEntry | undefined {
    return this.states[this.index];
  }

  get dirty(): boolean {
    return this.current !== this.saved;
  }

  canUndo(): boolean {
    return this.index > 0;
  }

  canRedo(): boolean {
    return this.index < this.states.length - 1;
  }

  reset(label: string): void {
    const entry = makeEntry(this.capture(), label, null, Date.now());
    this.states = [entry];
    this.index = 0;
    this.saved = entry;
    this.changed();
  }

  /** The later children of a load in two parts follow in every snapshot, as they follow in the flow. */
  appendRest(parts: FlowParts): void {
    for (const entry of this.states) entry.parts = [...entry.parts, ...parts];
  }

  /**
   * Later children of a load whose end came in first go where `gap` stands in
   * every snapshot, whatever was typed around it since; with `close` the gap
   * itself goes too.
   */
  fillGap(gap: FlowPart, parts: FlowParts, { close }: { close: boolean }): void {
    const filling = close ? parts : [...parts, gap];
    for (const entry of this.states) {
      const at = entry.parts.lastIndexOf(gap);
      // An entry without the gap keeps the children at its end rather than lose them.
      const [before, after] = at < 0 ? [entry.parts, []] : [entry.parts.slice(0, at), entry.parts.slice(at + 1)];
      entry.parts = [...before, ...filling, ...after];
    }
  }

  markSaved(entry: HistoryEntry | null | undefined = this.current): void {
    this.saved = entry ?? null;
    this.changed();
  }

  markDirty(): void {
    this.saved = null;
    this.changed();
  }

  /**
   * The first half of a save: seals the current entry and returns it, to be
   * passed to `markSaved` once the file is written. Without the seal a merge
   * during the save would change that entry in place, and text typed while
   * saving would then count as saved.
   */
  beginSave(): HistoryEntry | null {
    this.seal();
    return this.current ?? null;
  }

  commit(label: string, { coalesce = null }: { coalesce?: string | null } = {}): void {
    const state = this.capture();
    const current = this.current;
    if (
      current &&
      sameHtml(state.parts, current.parts) &&
      state.plainText === current.plainText &&
      state.regionsKey === current.regionsKey
    ) {
      current.sel = state.sel;
      current.regionSelection = state.regionSelection;
      return;
    }

    const now = Date.now();
    if (coalesce !== null && current) {
      const merge = canMerge(
        current.coalesce === coalesce,
        current === this.saved,
        this.index === this.states.length - 1,
        now - current.time,
      );
      if (merge) {
        Object.assign(current, state);
        current.time = now;
        this.changed();
        return;
      }
    }

    this.states.splice(this.index + 1);
    this.states.push(makeEntry(state, label, coalesce, now));
    this.index = this.states.length - 1;
    this.trim();
    this.changed();
  }

  /**
   * A way back to the history as it is now, for an edit that fails after its
   * step was recorded: the entries, the current and saved ones, and the
   * fields of the current entry, which a merge changes in place.
   */
  checkpoint(): () => void {
    const { states, index, saved, current } = this;
    const kept = [...states];
    const fields = current && { ...current };
    return () => {
      this.states = kept;
      this.index = index;
      this.saved = saved;
      if (current && fields) Object.assign(current, fields);
      this.changed();
    };
  }

  seal(): void {
    const current = this.current;
    if (current) current.coalesce = null;
  }

  touchSelection(sel: SelectionPath | null, scope: SelectionScope | null = null): void {
    const current = this.current;
    if (!current || !sel) return;
    if (scope) {
      current.regionSelection = { key: scope.key, kind: scope.kind, page: scope.page, sel };
    } else {
      current.sel = sel;
      current.regionSelection = null;
    }
  }

  /** The plain-text selection, written into the current entry as `touchSelection` writes the body's. */
  touchPlainSelection(selection: [number, number]): void {
    if (this.current) this.current.plainSelection = selection;
  }

  trim(): void {
    let estimate = 0;
    for (const entry of this.states) estimate += entryBytes(entry);
    // Decide first, then drop: a core failure half-way leaves the history untouched.
    let drop = 0;
    while (drop < this.states.length && overBudget(this.states.length - drop, estimate)) {
      estimate -= entryBytes(this.states[drop]!);
      drop += 1;
    }
    if (drop === 0) return;
    this.states.splice(0, drop);
    this.index -= drop;
  }

  /**
   * Asks the core now, while nobody waits, what the next step will ask:
   * whether it merges, and whether one more entry is past the budget, an
   * entry up to twice the current one, for what is typed into it meanwhile.
   * The step itself then finds the answers.
   */
  learnAhead(): void {
    learnMergeAnswers();
    const current = this.current;
    if (!current) return;
    let estimate = 2 * entryBytes(current);
    for (const entry of this.states) estimate += entryBytes(entry);
    overBudget(this.states.length + 1, estimate);
  }

  undo(): boolean {
    return this.jumpTo(this.index - 1);
  }

  redo(): boolean {
    return this.jumpTo(this.index + 1);
  }

  jumpTo(i: number): boolean {
    if (!Number.isInteger(i) || i < 0 || i >= this.states.length || i === this.index) return false;
    this.index = i;
    this.apply(this.states[i]!);
    this.changed();
    return true;
  }

  private changed(): void {
    this.listeners.emit('change');
  }
}
