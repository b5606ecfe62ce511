// Where a block lies in the flow, from offsets alone: reading them lays the
// page out at most once and never restyles it, and neither the zoom nor the
// moves that set pages side by side show in them.

type OffsetEdge = 'offsetTop' | 'offsetLeft';

function offsetInFlow(flow: HTMLElement, el: HTMLElement, edge: OffsetEdge): number {
  let at = 0;
  let e: Element | null = el;
  while (e instanceof HTMLElement && e !== flow) {
    at += e[edge];
    e = e.offsetParent;
  }
  if (e === flow) return at;
  // The flow is not an offset parent (not positioned): measure both from the same origin.
  let flowAt = 0;
  for (let f: Element | null = flow; f instanceof HTMLElement; f = f.offsetParent) flowAt += f[edge];
  return at - flowAt;
}

export function topInFlow(flow: HTMLElement, el: HTMLElement): number {
  return offsetInFlow(flow, el, 'offsetTop');
}

export function leftInFlow(flow: HTMLElement, el: HTMLElement): number {
  return offsetInFlow(flow, el, 'offsetLeft');
}
