// Tops read far down a flow taller than 2^20 px, inside a scrolling stage:
// blocks whose heights are whole 64ths of a pixel, so layout places each at
// the exact sum of the heights above it. WebKitGTK rounds such boxes read
// where they lie; the reader must get them exact from any scroll, and leave
// the scroll as it found it.
import { test, expect, pageModule } from './fixtures';

test('tops far down a tall flow read to the 64th of a pixel, and the stage keeps its scroll', async ({ page }) => {
  await page.goto('/');
  const tops = await pageModule<typeof import('../../web/layout/exact_tops')>(page, 'web/layout/exact_tops.ts');
  const result = await tops.evaluate((m) => {
    document.body.innerHTML =
      '<main id="stage" style="position:absolute;inset:0;overflow:auto"><div id="flow" style="position:relative"></div></main>';
    const stage = document.getElementById('stage')!;
    const flow = document.getElementById('flow')!;
    const heights: number[] = [];
    const parts: string[] = [];
    for (let i = 0; i < 30_000; i++) {
      const height = 40 + ((i * 37) % 64) / 64;
      heights.push(height);
      parts.push(`<div style="height:${height}px"></div>`);
    }
    flow.innerHTML = parts.join('');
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
      const reader = new m.ExactTops(flow, 1);
      for (const i of samples) {
        const el = flow.children[i] as HTMLElement;
        reader.bring(el.offsetTop);
        const top = reader.top(el);
        if (top !== expected[i]) misses.push(`${scroll}: #${i} ${top} instead of ${expected[i]}`);
      }
      reader.end();
      if (stage.scrollTop !== from) misses.push(`${scroll}: scroll left at ${stage.scrollTop}, was ${from}`);
    }
    return { height: sum, misses };
  });
  expect(result.height).toBeGreaterThan(2 ** 20);
  expect(result.misses).toEqual([]);
});
