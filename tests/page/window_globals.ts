// What page tests leave on `window` for their later `evaluate` calls. Each
// name is declared here once: two tests giving one name two shapes would
// otherwise pass unnoticed, as Playwright strips types without checking them.
import type { Paginator } from '../../web/layout/paginator';
import type { KeyClock } from '../../web/editor/typing_clock';
import type { PageSetup } from '../../web/document/page_setup';
import type { PageSetupControls } from '../../web/layout/setup_apply';
import type { HistoryEntry, UndoHistory } from '../../web/editor/undo_history';
import type { Bench } from './editor_harness';
import type { AutomationReply } from '../../web/automation/contract';

/** A history over a pretend document whose text, mode and header/footer key the test sets. */
export interface HistoryBench {
  history: UndoHistory;
  doc: { html: string; plainText: boolean; regionsKey: string | undefined; sel: number };
  clock: { now: number };
  applied: string[];
  changes: number;
  kept: Record<string, HistoryEntry | null>;
  /** The merge and budget questions put to the core since the set-up. */
  asks: { merge: number; budget: number };
}

/** The blocks each piece of a load's rest appended to a flow, as `addPieceCounter` counts them. */
export interface PieceCount {
  pieces: number[];
  /** Forgets what came so far, records not yet delivered included. */
  restart(): void;
}

declare global {
  interface Window {
    /** Packets the page sent to the core since a test began to count them. */
    coreSends?: number;
    /** The merge and budget questions the history put to the core, oldest first. */
    historyQuestions?: { op: string; args: number[] }[];
    /** Each text a plain-text document held as keys changed it, oldest first. */
    plainTexts?: string[];
    /** Page modules bundled in by `pageModule`, by path. */
    __pageModules?: Record<string, unknown>;
    /** The body editor of `openEditor`. */
    bench: Bench;
    historyBench: HistoryBench;
    paginator: Paginator;
    /** The clock the paginator of `setUp` reads for when a person last typed. */
    typing: KeyClock;
    /** Runs `step` and answers the style elements it added to the head and how many changes it made there. */
    headWrites: (step: () => void) => { added: HTMLStyleElement[]; changes: number };
    setupUnderTest: PageSetupControls & { host: { doc: { setup: PageSetup } }; calls: string[] };
    /** Shortcut actions run, and every keydown as it left the page. */
    __ran: string[];
    __keys: { key: string; prevented: boolean }[];
    /** The status line's notifier, built on the bare page. */
    notify: (message: string) => void;
    /** What handlers in cleaned markup managed to run. */
    __fired: string[];
    /** The page's markup as served, parsed but not run. */
    __served: Document;
    /** What the page sent the program's automation_reply command. */
    __automationReplies: AutomationReply[];
    /** A person's keys, the frames after them and the agents' calls answered, in the order they came. */
    __keysAndCalls: ('key' | 'frame' | 'call')[];
    /** Ends the flood of agents' calls. */
    __stopAgents: () => void;
    /** Starts counting the pieces appended to `flow` (`addPieceCounter`). */
    countPieces: (flow: Element) => PieceCount;
    /** A count kept for a later `evaluate`. */
    pieceCount: PieceCount;
  }
}
