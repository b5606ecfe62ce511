// Typing bench, the half that runs inside the page: keystrokes into the page's
// own editor, timed from the key to the committed history step with the pages
// in sight placed, near the top of the document and at its end. bench/typing.mjs
// runs it in WebKitGTK and in Chromium.
//
// A keystroke is a keydown on the flow followed by execCommand('insertText'),
// so the browser's beforeinput event (WebKitGTK) or input event (Chromium)
// reaches the editor's own input path (insert the letter in WebKitGTK,
// normalise, commit to the history, paginate what is in sight). The rest of the pass
// continues in idle slices and is not part of a keystroke.

import type { Editor } from '../web/editor/editor';
import type { Paginator } from '../web/layout/paginator';
import { meterCore } from './core_meter';
import { paragraphs } from './paragraphs.mjs';
import { median } from './median.mjs';

export interface TypingOptions {
  sizes?: number[];
  samples?: number;
}

interface Sample {
  ms: number;
  layoutMs: number;
  calls: number;
  coreMs: number;
  grew: boolean;
  pending: boolean;
  committed: boolean;
}

export interface CaseFigures {
  samples: Sample[];
  median: number;
  max: number;
  layoutMedian: number;
  calls: number;
  coreMedian: number;
  heightKept: number;
  heightGrew: number;
  pendingAfter: number;
  committed: number;
}

export interface SizeFigures {
  paragraphs: number;
  pages: number;
  paragraphInSight: boolean;
  keep: CaseFigures;
  wrap: CaseFigures;
  /** Letters typed at the end of the last paragraph, scrolled into sight, each keeping its height. */
  end: CaseFigures;
}

export interface TypingReport {
  engine: string;
  inputTypes: string[];
  beforeInputs: number;
  results: Record<string, SizeFigures>;
}

interface DebugGlobal {
  editor?: Editor<Paginator>;
}

function debugEditor(): Editor<Paginator> | undefined {
  return (window as unknown as { __brinmorwrite?: DebugGlobal }).__brinmorwrite?.editor;
}

const settle = (ms = 20) => new Promise((resolve) => setTimeout(resolve, ms));
const heightOf = (el: Element) => el.getBoundingClientRect().height;
// A long word to grow the last line with until one more character wraps it.
const FILLER = ' unquestionably extraordinarily';

/** The text of `p` that fills its last line, so that typing one more letter at its end adds a line. */
function fullLastLine(p: HTMLElement, text: Text): string {
  const base = text.data;
  let candidate = base;
  for (let i = 0; i < 400; i++) {
    text.data = candidate;
    const before = heightOf(p);
    text.data = `${candidate}x`;
    const after = heightOf(p);
    if (after > before && !candidate.endsWith(' ')) return candidate;
    candidate += FILLER[i % FILLER.length]!;
  }
  throw new Error('no length of the paragraph wraps on one more letter');
}

/** The text of `p` with a last line short enough to take `room` more letters without a new line. */
function shortLastLine(p: HTMLElement, text: Text, room: number): string {
  let candidate = text.data;
  while (candidate.length > room) {
    text.data = candidate;
    const before = heightOf(p);
    text.data = candidate + 'x'.repeat(room + 1);
    if (heightOf(p) === before) return candidate;
    candidate = candidate.slice(0, candidate.lastIndexOf(' ', candidate.length - 2)).trimEnd() + '.';
  }
  throw new Error('no paragraph text leaves room on its last line');
}

function caretAt(editor: Editor<Paginator>, node: Text, offset: number): void {
  editor.flow.focus({ preventScroll: true });
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  editor.selection.select(range);
}

export async function runTypingBench({ sizes = [10, 10000], samples = 7 }: TypingOptions = {}): Promise<TypingReport> {
  for (let waited = 0; !debugEditor()?.paginator.geometry && waited < 5000; waited += 50) await settle(50);
  const editor = debugEditor();
  if (!editor) throw new Error('the page offers no editor through window.__brinmorwrite');
  const paginator = editor.paginator;
  const flow = editor.flow;
  const meter = meterCore();
  const inputTypes = new Set<string>();
  let beforeInputs = 0;
  document.addEventListener('beforeinput', () => (beforeInputs += 1), true);
  document.addEventListener('input', (event) => inputTypes.add((event as InputEvent).inputType), true);

  // One keystroke: the key, the browser's insertion and its input event, and
  // everything the editor does for it synchronously.
  const keystroke = (p: HTMLElement): Sample => {
    const height = heightOf(p);
    const calls = meter.calls;
    const coreMs = meter.ms;
    const start = performance.now();
    flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', code: 'KeyX', bubbles: true, cancelable: true }));
    document.execCommand('insertText', false, 'x');
    const done = performance.now();
    // The style and layout the next frame needs after the paginator's writes.
    const grew = heightOf(p) > height;
    const layoutMs = performance.now() - done;
    return {
      ms: done - start,
      layoutMs,
      calls: meter.calls - calls,
      coreMs: meter.ms - coreMs,
      grew,
      pending: paginator.pending,
      committed: editor.history.current?.html.length === flow.innerHTML.length,
    };
  };
  const settled = async () => {
    paginator.flush();
    await settle();
  };
  const figures = (all: Sample[]): CaseFigures => {
    const measured = all.slice(1); // the first keystroke of a case warms the code paths up
    return {
      samples: measured,
      median: median(measured.map((s) => s.ms)),
      max: Math.max(...measured.map((s) => s.ms)),
      layoutMedian: median(measured.map((s) => s.layoutMs)),
      calls: median(measured.map((s) => s.calls)),
      coreMedian: median(measured.map((s) => s.coreMs)),
      heightKept: measured.filter((s) => !s.grew).length,
      heightGrew: measured.filter((s) => s.grew).length,
      pendingAfter: measured.filter((s) => s.pending).length,
      committed: measured.filter((s) => s.committed).length,
    };
  };

  const results: Record<string, SizeFigures> = {};
  for (const size of sizes) {
    const count = Math.max(size, 3);
    editor.load(paragraphs(count));
    await settled();
    document.scrollingElement?.scrollTo(0, 0);
    for (const el of document.querySelectorAll<HTMLElement>('*')) if (el.scrollTop) el.scrollTop = 0;
    await settled();

    // The second and third paragraphs, near the top of the first page: one
    // with room on its last line, one whose last line is full.
    const keepP = flow.children[1] as HTMLElement;
    const wrapP = flow.children[2] as HTMLElement;
    const keepText = keepP.firstChild as Text;
    const wrapText = wrapP.firstChild as Text;
    let wrapLine = '';
    editor.edit('Prepare', () => {
      const keep = shortLastLine(keepP, keepText, samples + 20);
      wrapLine = fullLastLine(wrapP, wrapText);
      keepText.data = keep;
      wrapText.data = wrapLine;
    });
    await settled();
    editor.history.seal();
    const top = wrapP.getBoundingClientRect();
    const paragraphInSight = top.top >= 0 && top.bottom <= window.innerHeight;

    // A run of typing in the middle of the paragraph's first line.
    const keep: Sample[] = [];
    caretAt(editor, keepText, keepText.data.indexOf(' ', 'Paragraph 2: '.length + 1));
    await settle();
    for (let i = 0; i <= samples; i++) {
      keep.push(keystroke(keepP));
      await settled();
    }

    // One letter at the end of the full last line, then the full line back (untimed).
    const wrap: Sample[] = [];
    editor.history.seal();
    for (let i = 0; i <= samples; i++) {
      const end = wrapP.lastChild;
      if (!(end instanceof Text)) throw new Error('the full paragraph no longer ends in text');
      caretAt(editor, end, end.data.length);
      await settle();
      wrap.push(keystroke(wrapP));
      await settled();
      // Backspace would do, but WebKitGTK can keep the wrapped line laid out
      // after it; fresh text lays the paragraph out from scratch.
      editor.edit('Reset', () => wrapP.replaceChildren(document.createTextNode(wrapLine)));
      editor.history.seal();
      await settled();
    }

    // A run of typing at the very end, with the last page in sight as after Ctrl+End.
    const lastP = flow.lastElementChild as HTMLElement;
    const lastText = lastP.lastChild as Text;
    editor.edit('Prepare', () => {
      lastText.data = shortLastLine(lastP, lastText, samples + 20);
    });
    await settled();
    editor.history.seal();
    lastP.scrollIntoView({ block: 'center' });
    await settled();
    const end: Sample[] = [];
    caretAt(editor, lastText, lastText.data.length);
    await settle();
    for (let i = 0; i <= samples; i++) {
      end.push(keystroke(lastP));
      await settled();
    }

    results[String(size)] = {
      paragraphs: count,
      pages: paginator.pages,
      paragraphInSight,
      keep: figures(keep),
      wrap: figures(wrap),
      end: figures(end),
    };
  }
  return { engine: navigator.userAgent, inputTypes: [...inputTypes], beforeInputs, results };
}

globalThis.brinmorTypingBench = runTypingBench;
