// A task run once after a delay, that a newer schedule or a cancel can drop.

export class OneShotTimer {
  private readonly task: () => void;
  private readonly fire = (): void => {
    this.id = null;
    this.task();
  };
  private id: number | null = null;

  constructor(task: () => void) {
    this.task = task;
  }

  get scheduled(): boolean {
    return this.id !== null;
  }

  /** Schedules the task unless it already is. */
  schedule(ms: number): void {
    if (this.id === null) this.id = window.setTimeout(this.fire, ms);
  }

  cancel(): void {
    if (this.id === null) return;
    window.clearTimeout(this.id);
    this.id = null;
  }
}
