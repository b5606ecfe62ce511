// The contract between the program's automation bridge and the page: the
// program evaluates `window.__brinmorwriteAutomation.run(id, tool, args)` in
// the page, and the page answers through the automation_reply command.

/** What the page's automation entry point offers the program. */
export interface AutomationEntry {
  /** Runs one tool; the outcome goes back as an `AutomationReply` under the same id. */
  run(id: number, tool: string, args: unknown): void;
}

/** A tool that ran: `summary` is the document's state after it. */
export interface AutomationSuccess {
  ok: true;
  value: unknown;
  summary: unknown;
  /** Notes for the agent, passed on beside the value. */
  messages?: string[];
}

export interface AutomationFailure {
  ok: false;
  error: string;
  /** Details the program joins to the error text. */
  messages?: string[];
}

export type AutomationOutcome = AutomationSuccess | AutomationFailure;

/** The arguments of automation_reply. */
export interface AutomationReply {
  id: number;
  reply: AutomationOutcome;
}

/** The answer of automation_info: how agents reach this running program. */
export interface AutomationInfo {
  exe_path: string;
  /** True when the program was started to serve agents over standard input and output. */
  stdio: boolean;
  http_running: boolean;
  http_url: string;
  /** Why the HTTP transport last failed to start; null when it did not. */
  http_error: string | null;
  /** The agents' guide next to the program; null when it is not there. */
  guide_path: string | null;
}
