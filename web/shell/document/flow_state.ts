// What the open and save flows share across their waits for the person.

export interface FlowState {
  /** Raised whenever another document arrives; a step that waited compares it to notice. */
  loadGeneration: number;
  /** The flows themselves are switching the editor's mode; the document stays tied to its file. */
  loadingDocument: boolean;
  /** A guarded open runs; a second one is dropped, not queued. */
  openInProgress: boolean;
  /** The last save asked for, its failure swallowed; every save waits for it. */
  saveChain: Promise<void>;
}

export function createFlowState(): FlowState {
  return { loadGeneration: 0, loadingDocument: false, openInProgress: false, saveChain: Promise.resolve() };
}
