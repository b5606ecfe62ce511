// Where a block lies in the flow, from offsets alone: reading them lays the
// page out at most once and never restyles it.

export function topInFlow(flow: HTMLElement, el: HTMLElement): number {
  let y = 0;
  let e: Element | null = el;
  while (e instanceof HTMLElement && e !== flow) {
    y += e.offsetTop;
    e = e.offsetParent;
  }
  if (e === flow) return y;
  // The flow is not an offset parent (not positioned): measure both from the same origin.
  let flowY = 0;
  for (let f: Element | null = flow; f instanceof HTMLElement; f = f.offsetParent) flowY += f.offsetTop;
  return y - flowY;
}
