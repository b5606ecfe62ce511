// What one frame costs the engine after a small change in a long flow: the
// time from a change made in a frame callback to the end of that frame's
// rendering update (a message posted in the callback arrives after it), for
// no change, a repaint of one paragraph, and a caret moved by one character:
// in the editable flow near its start, in the same flow not editable, in the
// same paragraph made the only editable part, and near the flow's end.

import { paragraphs } from '../paragraphs.mjs';
import { bareFlow } from './bare_flow';
import { median } from '../median.mjs';

export type FrameChange =
  | 'nothing'
  | 'repaint'
  | 'caret'
  | 'caret, not editable'
  | 'caret, one-paragraph host'
  | 'caret at end';

export interface FrameCostOptions {
  paragraphs: number;
  frames: number;
}

/** Per change: median and max ms from the change to the frame's end. */
export type FrameCostReport = Record<FrameChange, { median: number; max: number }>;

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Makes `change` in a frame callback and resolves with the ms until that frame's rendering is done. */
function timedFrame(change: () => void): Promise<number> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => {
      const at = performance.now();
      change();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now() - at);
      channel.port2.postMessage(null);
    });
  });
}

export async function runFrameCost(options: FrameCostOptions): Promise<FrameCostReport> {
  const { flow } = bareFlow();
  flow.innerHTML = paragraphs(options.paragraphs);
  const p = flow.children[2] as HTMLElement;
  const text = p.firstChild as Text;
  flow.focus({ preventScroll: true });
  getSelection()!.collapse(text, 1);
  void flow.offsetHeight;
  await settle(500);

  const moveCaret = (i: number) => getSelection()!.collapse(text, 1 + (i % 20));
  // Each way in turn, its set-up made once before its frames.
  const ways: { name: FrameChange; setUp?: () => void; change: (i: number) => void }[] = [
    { name: 'nothing', change: () => {} },
    { name: 'repaint', change: (i) => (p.style.color = i % 2 ? '#000' : '#010101') },
    { name: 'caret', change: moveCaret },
    { name: 'caret, not editable', setUp: () => (flow.contentEditable = 'false'), change: moveCaret },
    {
      name: 'caret, one-paragraph host',
      setUp: () => {
        p.contentEditable = 'true';
        p.focus();
      },
      change: moveCaret,
    },
    {
      name: 'caret at end',
      setUp: () => {
        p.removeAttribute('contenteditable');
        flow.contentEditable = 'true';
        flow.focus({ preventScroll: true });
        flow.lastElementChild!.scrollIntoView();
      },
      change: (i) => getSelection()!.collapse(flow.lastElementChild!.firstChild!, 1 + (i % 20)),
    },
  ];
  const report = {} as FrameCostReport;
  for (const { name, setUp, change } of ways) {
    setUp?.();
    const times: number[] = [];
    for (let i = 0; i < options.frames; i++) {
      times.push(await timedFrame(() => change(i)));
      await settle(30);
    }
    report[name] = { median: median(times), max: Math.max(...times) };
  }
  return report;
}

globalThis.brinmorFrameCost = runFrameCost;
