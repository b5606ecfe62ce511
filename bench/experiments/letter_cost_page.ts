// What one typed letter costs in a long flow, each key timed from the key to
// the letter laid out: the engine's own insertion on the bare flow, the same
// change made to the text node directly on the bare flow, and the page's own
// editor holding the same paragraphs. Each round moves the caret to another
// paragraph first, so the first letter after a move shows apart.

import type { Editor } from '../../web/editor/editor';
import type { Paginator } from '../../web/layout/paginator';
import { paragraphs } from '../paragraphs.mjs';
import { bareFlow } from './bare_flow';
import { median } from '../median.mjs';

export type LetterWay = 'engine' | 'text node' | 'editor';

export interface LetterCostOptions {
  paragraphs: number;
  rounds: number;
  keys: number;
  where: 'top' | 'end';
  way: LetterWay;
}

/** Per key of a round (the first is the first after the caret moved): median and max ms. */
export type LetterCostReport = { median: number; max: number }[];

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));

function debugEditor(): Editor<Paginator> | undefined {
  return (window as unknown as { __brinmorwrite?: { editor?: Editor<Paginator> } }).__brinmorwrite?.editor;
}

async function openFlow(options: LetterCostOptions): Promise<{ flow: HTMLElement; editor?: Editor<Paginator> }> {
  if (options.way !== 'editor') {
    const flow = bareFlow().flow;
    flow.innerHTML = paragraphs(options.paragraphs);
    return { flow };
  }
  for (let waited = 0; !debugEditor()?.paginator.geometry && waited < 5000; waited += 50) await settle(50);
  const editor = debugEditor();
  if (!editor) throw new Error('the page offers no editor');
  editor.load(paragraphs(options.paragraphs));
  editor.paginator.flush();
  return { flow: editor.flow, editor };
}

/** The letter as the engine would have it typed, straight into the caret's text node. */
function typeIntoTextNode(): void {
  const selection = getSelection()!;
  const node = selection.focusNode as Text;
  const offset = selection.focusOffset;
  node.insertData(offset, 'x');
  selection.collapse(node, offset + 1);
}

export async function runLetterCost(options: LetterCostOptions): Promise<LetterCostReport> {
  const { flow, editor } = await openFlow(options);
  void flow.offsetHeight;
  await settle(500);
  const times: number[][] = Array.from({ length: options.keys }, () => []);
  for (let round = 0; round < options.rounds; round++) {
    const index = options.where === 'top' ? 1 + (round % 3) : flow.children.length - 1 - (round % 3);
    const p = flow.children[index] as HTMLElement;
    const text = p.firstChild as Text;
    flow.focus({ preventScroll: true });
    const range = document.createRange();
    range.setStart(text, Math.min(20 + round, text.data.length));
    if (editor) editor.selection.select(range);
    else {
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
    }
    if (options.where === 'end') p.scrollIntoView({ block: 'center' });
    await frame();
    await settle(300);
    for (let key = 0; key < options.keys; key++) {
      const at = performance.now();
      flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', code: 'KeyX', bubbles: true, cancelable: true }));
      if (options.way === 'text node') typeIntoTextNode();
      else document.execCommand('insertText', false, 'x');
      void p.getBoundingClientRect().height;
      times[key]!.push(performance.now() - at);
      await frame();
      await settle(50);
    }
    editor?.paginator.flush();
    editor?.history.seal();
    await settle(400);
  }
  return times.map((values) => ({ median: median(values), max: Math.max(...values) }));
}

globalThis.brinmorLetterCost = runLetterCost;
