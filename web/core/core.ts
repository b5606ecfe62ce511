// The page's road to the native numeric core. Every call is a synchronous
// POST: layout and undo code need the answer before they can go on, and a
// failed call throws with no fallback.

/** A value the page's numeric conversion turns into an argument. */
export type CoreArgument = number | boolean | undefined;

/** Where the core answers: the shell's own scheme, or its stand-in host in a plain browser. */
export function coreUrl(): string {
  return location.protocol === 'brinmorwrite:'
    ? 'brinmor-core://localhost/call'
    : 'http://brinmor-core.localhost/call';
}

function bytesOf(buffer: ArrayBufferView | undefined): Uint8Array {
  if (!buffer) return new Uint8Array(0);
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
}

/** Posts one packet to the core and returns its reply bytes; throws on any status but 200. */
export function sendCorePacket(
  op: string,
  args: readonly number[] = [],
  buffers: readonly (ArrayBufferView | undefined)[] = [],
): Uint8Array {
  const parts = buffers.map(bytesOf);
  // JSON writes NaN and the infinities as null, which the core refuses.
  const header = new TextEncoder().encode(
    JSON.stringify({ op, args, lengths: parts.map((part) => part.byteLength) }),
  );
  const packet = new Uint8Array(4 + header.byteLength + parts.reduce((sum, part) => sum + part.byteLength, 0));
  new DataView(packet.buffer).setUint32(0, header.byteLength, true);
  packet.set(header, 4);
  let offset = 4 + header.byteLength;
  for (const part of parts) {
    packet.set(part, offset);
    offset += part.byteLength;
  }

  const request = new XMLHttpRequest();
  request.open('POST', coreUrl(), false);
  // A synchronous request cannot ask for an ArrayBuffer; this charset maps
  // every response byte to one character instead.
  request.overrideMimeType('text/plain; charset=x-user-defined');
  request.send(packet);
  const text = request.responseText;
  if (request.status !== 200) {
    throw new Error(`Native core failed (${request.status}): ${text}`);
  }
  const reply = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) reply[i] = text.charCodeAt(i) % 256;
  return reply;
}

// The operations are pure, so a remembered answer is the core's own answer.
// Layout asks the same questions again on every pass; the bound keeps long
// sessions from growing without end.
const MEMO_LIMIT = 32_768;
const memo = new Map<string, number>();

function memoKey(op: string, args: readonly number[]): string {
  // String(-0) is "0", and the core can answer the two zeros differently.
  return `${op}:${args.map((value) => (Object.is(value, -0) ? '-0' : String(value))).join(',')}`;
}

function askCore(op: string, numbers: readonly number[]): number {
  const reply = sendCorePacket(op, numbers);
  return new DataView(reply.buffer, reply.byteOffset, reply.byteLength).getFloat64(0, true);
}

/** Runs one core operation and reads its answer as a little-endian float64. */
export function runCoreOp(op: string, args: readonly CoreArgument[] = []): number {
  const numbers = args.map((value) => Number(value));
  const key = memoKey(op, numbers);
  const known = memo.get(key);
  if (known !== undefined) {
    // Most recently used last, so the oldest answer is dropped first.
    memo.delete(key);
    memo.set(key, known);
    return known;
  }
  const value = askCore(op, numbers);
  remember(key, value);
  return value;
}

function remember(key: string, value: number): void {
  memo.set(key, value);
  if (memo.size > MEMO_LIMIT) {
    const oldest = memo.keys().next();
    if (!oldest.done) memo.delete(oldest.value);
  }
}

/**
 * Runs one core operation without the memo. For questions whose arguments
 * seldom come again (elapsed times, byte counts): remembered, they would only
 * push layout's answers out.
 */
export function runCoreOpAfresh(op: string, args: readonly CoreArgument[] = []): number {
  return askCore(op, args.map((value) => Number(value)));
}

export function coreMmToPx(millimetres: number): number {
  return runCoreOp('mm_to_px', [millimetres]);
}

/** Where a layout unit must start, or −1 when it stays. */
export function corePageTarget(
  top: number,
  height: number,
  pitch: number,
  contentHeight: number,
  breakPage: number,
): number {
  return runCoreOp('page_target', [top, height, pitch, contentHeight, breakPage]);
}

export function corePageCount(bottom: number, pitch: number, breakPage: number): number {
  return runCoreOp('page_count', [bottom, pitch, breakPage]);
}

export function corePageAt(y: number, pitch: number, pages: number): number {
  return runCoreOp('page_at', [y, pitch, pages]);
}

/** Columns of the page view; mode 0 vertical, 1 horizontal, 2 grid. */
export function coreViewColumns(pages: number, mode: number, availableWidth: number, pageWidth: number): number {
  return runCoreOp('view_columns', [pages, mode, availableWidth, pageWidth]);
}

export function coreViewX(index: number, columns: number, pageWidth: number): number {
  return runCoreOp('view_x', [index, columns, pageWidth]);
}

export function coreViewY(index: number, columns: number, pageHeight: number): number {
  return runCoreOp('view_y', [index, columns, pageHeight]);
}

/**
 * Asks the core in one call for the view positions of the pages from `first`
 * up to `first + count` that it has not answered yet, and remembers each as
 * the answer of `view_x` and `view_y` for that page.
 */
export function coreLearnViewPositions(
  first: number,
  count: number,
  columns: number,
  pageWidth: number,
  pageHeight: number,
): void {
  const xKey = (index: number) => memoKey('view_x', [index, columns, pageWidth]);
  const yKey = (index: number) => memoKey('view_y', [index, columns, pageHeight]);
  let from = first;
  while (from < first + count && memo.has(xKey(from)) && memo.has(yKey(from))) from += 1;
  const missing = first + count - from;
  if (missing <= 0) return;
  const reply = sendCorePacket('view_positions', [from, missing, columns, pageWidth, pageHeight]);
  const view = new DataView(reply.buffer, reply.byteOffset, reply.byteLength);
  for (let i = 0; i < missing && (i + 1) * 16 <= reply.byteLength; i++) {
    remember(xKey(from + i), view.getFloat64(i * 16, true));
    remember(yKey(from + i), view.getFloat64(i * 16 + 8, true));
  }
}

/** The pages of a view, as `view_page_at` is asked about them. */
export type ViewPages = [columns: number, pageWidth: number, pageHeight: number, pages: number];

export function coreViewPageAt(x: number, y: number, ...view: ViewPages): number {
  return runCoreOp('view_page_at', [x, y, ...view]);
}

export function coreHistoryOverBudget(entries: number, bytes: number): boolean {
  return runCoreOpAfresh('history_over_budget', [entries, bytes]) !== 0;
}

export function coreCanCoalesce(
  sameKey: boolean,
  previousIsSaved: boolean,
  previousIsLast: boolean,
  elapsedMs: number,
): boolean {
  return runCoreOpAfresh('can_coalesce', [sameKey, previousIsSaved, previousIsLast, elapsedMs]) !== 0;
}

/** A layout unit of a run the core decides in one call, measured where it lies without a rule of its own. */
export interface RunUnit {
  top: number;
  /** Its top below the pixel, as the page's boxes report it. */
  exact: number;
  height: number;
  ownMargin: number;
  /** The space above it, when that is just its top margin meeting the bottom margin of the block before it; else null. */
  gapAbove: number | null;
  pageBreak: boolean;
}

/** The core's decision for one unit of a run. */
export interface RunAnswer {
  /** The top it was decided at, after the moves before it. */
  top: number;
  /** Where it must start, or −1 when it stays. */
  target: number;
  /** The margin-top that moves it there; −1 when it stays, or when only measuring can move it. */
  margin: number;
  /** A top one pixel higher or lower would be decided the same way. */
  steady: boolean;
}

const RUN_UNIT_VALUES = 6;
const RUN_ANSWER_VALUES = 4;

/**
 * Decides a run of units in one call: unit after unit, each where the moves
 * before it leave it. The run ends early at a unit that must move but that
 * only measuring can move; that unit is the last answer.
 */
export function corePageTargets(
  units: readonly RunUnit[],
  pitch: number,
  contentHeight: number,
  breakPage: number,
): RunAnswer[] {
  const records = new DataView(new ArrayBuffer(units.length * RUN_UNIT_VALUES * 8));
  units.forEach((unit, k) => {
    const values = [
      unit.top,
      unit.exact,
      unit.height,
      unit.ownMargin,
      unit.gapAbove ?? 0,
      (unit.pageBreak ? 1 : 0) | (unit.gapAbove === null ? 0 : 2),
    ];
    values.forEach((value, i) => records.setFloat64((k * RUN_UNIT_VALUES + i) * 8, value, true));
  });
  const reply = sendCorePacket('page_targets', [pitch, contentHeight, breakPage], [records]);
  const view = new DataView(reply.buffer, reply.byteOffset, reply.byteLength);
  const answers: RunAnswer[] = [];
  for (let at = 0; at + RUN_ANSWER_VALUES * 8 <= reply.byteLength; at += RUN_ANSWER_VALUES * 8) {
    answers.push({
      top: view.getFloat64(at, true),
      target: view.getFloat64(at + 8, true),
      margin: view.getFloat64(at + 16, true),
      steady: view.getFloat64(at + 24, true) !== 0,
    });
  }
  return answers;
}
