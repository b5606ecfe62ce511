// Tops read far down a flow taller than 2^20 px, inside a scrolling stage:
// blocks whose heights are whole 64ths of a pixel, so layout places each at
// the exact sum of the heights above it. WebKitGTK rounds such boxes read
// where they lie, and rounds them scaled by a zoom at any depth; the reader
// must get them exact from any scroll and zoom, and leave both as it found
// them.
import { test, expect, pageModule } from './fixtures';

for (const zoom of [1, 0.8, 1.5]) {
  test(`tops far down a tall flow at ${zoom * 100} % read to the 64th of a pixel, and the stage keeps its scroll and zoom`, async ({
    page,
  }) => {
    await page.goto('/');
    const tops = await pageModule<typeof import('../../web/layout/exact_tops')>(page, 'web/layout/exact_tops.ts');
    const result = await tops.evaluate((m, zoom) => {
      // The window's arrangement: a box of the scaled size to scroll over, the stack scaled about its corner.
      document.body.innerHTML =
        '<main id="stage" style="position:absolute;inset:0;overflow:auto"><div id="zoom-box" style="position:relative">' +
        `<div id="stack" style="position:absolute;top:0;left:0;transform-origin:0 0;transform:scale(${zoom})">` +
        '<div id="flow" style="position:relative;top:37px"></div></div></div></main>';
      const stage = document.getElementById('stage')!;
      const box = document.getElementById('zoom-box')!;
      const stack = document.getElementById('stack')!;
      const flow = document.getElementById('flow')!;
      const heights: number[] = [];
      const parts: string[] = [];
      for (let i = 0; i < 30_000; i++) {
        const height = 40 + ((i * 37) % 64) / 64;
        heights.push(height);
        parts.push(`<div style="height:${height}px"></div>`);
      }
      flow.innerHTML = parts.join('');
      box.style.height = `${(flow.offsetHeight + 37) * zoom}px`;
      box.style.width = `${stack.offsetWidth * zoom}px`;
      const transform = stack.style.transform;
      const range = stage.scrollHeight;
      const expected: number[] = [];
      let sum = 0;
      for (const height of heights) {
        expected.push(sum);
        sum += height;
      }
      const samples: number[] = [];
      for (let i = 0; i < heights.length; i += 97) samples.push(i);
      const scrolls = [0, 700_000, stage.scrollHeight];
      const misses: string[] = [];
      for (const scroll of scrolls) {
        stage.scrollTop = scroll;
        const from = stage.scrollTop;
        const reader = new m.ExactTops(flow, zoom);
        for (const i of samples) {
          const el = flow.children[i] as HTMLElement;
          reader.bring(el.offsetTop);
          const top = reader.top(el);
          if (top !== expected[i]) misses.push(`${scroll}: #${i} ${top} instead of ${expected[i]}`);
        }
        reader.end();
        if (stage.scrollTop !== from) misses.push(`${scroll}: scroll left at ${stage.scrollTop}, was ${from}`);
        if (stack.style.transform !== transform) misses.push(`${scroll}: stack left at ${stack.style.transform}`);
        if (stage.scrollHeight !== range) misses.push(`${scroll}: stage scrolls over ${stage.scrollHeight}, was ${range}`);
      }
      return { height: sum, misses };
    }, zoom);
    expect(result.height).toBeGreaterThan(2 ** 20);
    expect(result.misses).toEqual([]);
  });
}
