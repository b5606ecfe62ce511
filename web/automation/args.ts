// Checks of an agent's arguments. Each throws with the sentence the agent
// gets back, so a method reads as a list of its checks.

export type Params = Readonly<Record<string, unknown>>;

/** A method agents call by name. */
export type AutomationMethod = (params: Params) => unknown;

export function requireString(value: unknown, name: string): string {
  if (typeof value !== 'string') throw new Error(`${name} must be a string`);
  return value;
}

export function requireInteger(value: unknown, name: string, low: number, high: number): number {
  if (typeof value !== 'number' || !Number.isInteger(value) || value < low || value > high) {
    throw new Error(`${name} must be an integer from ${low} to ${high}`);
  }
  return value;
}

export function requireOneOf<T extends string>(value: unknown, name: string, choices: readonly T[]): T {
  if (!choices.includes(value as T)) throw new Error(`Invalid ${name}; use ${choices.join(', ')}`);
  return value as T;
}

/** Refuses to replace unsaved work unless the agent said, with the boolean true, that it may go. */
export function guardUnsaved(dirty: boolean, params: Params): void {
  if (dirty && params.discard_changes !== true) {
    throw new Error('Unsaved work: save a copy first or explicitly pass discard_changes:true');
  }
}

/** The message of anything thrown. */
export function errorMessage(error: unknown): string {
  if (typeof error === 'object' && error !== null && 'message' in error && typeof error.message === 'string') {
    return error.message;
  }
  return String(error);
}
