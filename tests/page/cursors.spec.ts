// The page's pointer images: the stored size, the drawn images with their hot
// spots, and the View menu's size buttons.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { loadBody, openApp } from './app_page';

const SCALE_KEY = 'brinmorwrite:cursor-scale';

// Hot spot in the 32-unit square, standard cursor, and how the image is drawn.
const SHAPES: Record<string, [x: number, y: number, fallback: string, style: 'line' | 'hand']> = {
  text: [16, 16, 'text', 'line'],
  column: [16, 16, 'col-resize', 'line'],
  resize: [16, 16, 'nwse-resize', 'line'],
  grab: [15, 13, 'grab', 'hand'],
  grabbing: [15, 13, 'grabbing', 'hand'],
};

interface Drawn {
  width: string | null;
  height: string | null;
  viewBox: string | null;
  hotSpot: [number, number];
  fallback: string;
  /** Per path: fill, stroke and stroke width, from the path or its group. */
  strokes: string[];
}

/** Reads the five root properties back into their SVG images. */
function drawnCursors(page: Page): Promise<Record<string, Drawn | string>> {
  return page.evaluate((keys) => {
    const style = getComputedStyle(document.documentElement);
    const out: Record<string, Drawn | string> = {};
    for (const key of keys) {
      const value = style.getPropertyValue(`--cursor-${key}`).trim();
      const match = /^url\("data:image\/svg\+xml,([^"]*)"\) (\S+) (\S+), (\S+)$/.exec(value);
      if (!match) {
        out[key] = value;
        continue;
      }
      const svg = new DOMParser().parseFromString(decodeURIComponent(match[1]!), 'image/svg+xml').documentElement;
      const attr = (el: Element, name: string): string | null => el.getAttribute(name) ?? el.parentElement?.getAttribute(name) ?? null;
      out[key] = {
        width: svg.getAttribute('width'),
        height: svg.getAttribute('height'),
        viewBox: svg.getAttribute('viewBox'),
        hotSpot: [Number(match[2]), Number(match[3])],
        fallback: match[4]!,
        strokes: Array.from(svg.querySelectorAll('path'), (path) =>
          [attr(path, 'fill'), attr(path, 'stroke'), attr(path, 'stroke-width')].join(' '),
        ),
      };
    }
    return out;
  }, Object.keys(SHAPES));
}

function expected(scale: number): Record<string, Drawn> {
  return Object.fromEntries(
    Object.entries(SHAPES).map(([key, [x, y, fallback, style]]) => [
      key,
      {
        width: String(32 * scale),
        height: String(32 * scale),
        viewBox: '0 0 32 32',
        hotSpot: [x * scale, y * scale],
        fallback,
        // A line is drawn twice, white under black; a hand once, white with a black edge.
        strokes: style === 'line' ? ['none #fff 4', 'none #000 1.5'] : ['#fff #000 1.5'],
      },
    ]),
  );
}

function pressed(page: Page): Promise<[string | null, boolean][]> {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>('[data-cursor-scale]'), (el) => [el.getAttribute('aria-pressed'), el.classList.contains('checked')]),
  );
}

test('the stored size draws the images, and anything but 1, 2 or 3 counts as 1', async ({ page }) => {
  const cases: [stored: string | null, scale: number][] = [
    [null, 1],
    ['2', 2],
    ['3', 3],
    ['1', 1],
    ['0', 1],
    ['4', 1],
    ['1.5', 1],
    ['large', 1],
  ];
  await openApp(page);
  for (const [stored, scale] of cases) {
    await page.evaluate(({ key, stored }) => {
      if (stored === null) localStorage.removeItem(key);
      else localStorage.setItem(key, stored);
    }, { key: SCALE_KEY, stored });
    await openApp(page);
    expect(await drawnCursors(page), `stored ${stored}`).toEqual(expected(scale));
    expect(await pressed(page), `stored ${stored}`).toEqual([1, 2, 3].map((n) => [String(n === scale), n === scale]));
  }
});

test('the document uses the drawn text pointer', async ({ page }) => {
  await openApp(page);
  expect(await page.locator('#flow').evaluate((el) => getComputedStyle(el).cursor)).toMatch(/^url\("data:image\/svg\+xml,.*"\) 16 16, text$/);
});

/**
 * Where the flow's pointer comes from: rules with a pointer that match the flow, its inline one, the
 * wrapper it inherits from and the pointers around it.
 */
function flowPointers(page: Page) {
  return page.evaluate(() => {
    const flow = document.getElementById('flow')!;
    const stack = document.getElementById('page-stack')!;
    const box = document.getElementById('zoom-box')!;
    const wrapper = flow.parentElement!;
    const declaring = (el: Element): string[] => {
      const own: string[] = [];
      const visit = (rules: CSSRuleList): void => {
        for (const rule of rules) {
          if (rule instanceof CSSStyleRule && rule.style.cursor && el.matches(rule.selectorText)) own.push(rule.selectorText);
          if (rule instanceof CSSGroupingRule) visit(rule.cssRules);
        }
      };
      for (const sheet of document.styleSheets) visit(sheet.cssRules);
      return own;
    };
    const others = [...stack.children].filter((child) => child !== wrapper);
    return {
      own: declaring(flow),
      inline: flow.style.cursor,
      layoutOwn: [...declaring(stack), ...declaring(box), stack.style.cursor, box.style.cursor].filter(Boolean),
      // The page layout writes the stack's and the zoom box's size; the wrapper it leaves alone.
      sized: [stack.style.height !== '', box.style.height !== '', wrapper.getAttribute('style')],
      wrapperDisplay: getComputedStyle(wrapper).display,
      wrapper: getComputedStyle(wrapper).cursor,
      flow: getComputedStyle(flow).cursor,
      stack: getComputedStyle(stack).cursor,
      others: [...new Set(others.map((child) => getComputedStyle(child).cursor))],
    };
  });
}

const TEXT_POINTER = /^url\("data:image\/svg\+xml,.*"\) 16 16, text$/;
const COLUMN_POINTER = /^url\("data:image\/svg\+xml,.*"\) 16 16, col-resize$/;

// In WebKit an image pointer compares unequal each time the element declaring it is restyled, and
// every block below it is restyled too. The focused flow is restyled at every key; the page stack
// and the zoom box whenever the page count or the zoom changes their size.
test('a change of page count restyles no block: the flow inherits the text pointer from a wrapper the layout never restyles', async ({ page }) => {
  await openApp(page);
  await page.evaluate(() => window.__brinmorwrite!.editor.load('<p>one</p>'.repeat(200), 'Open'));
  const found = await flowPointers(page);
  expect(found.own).toEqual([]);
  expect(found.inline).toBe('');
  expect(found.layoutOwn).toEqual([]);
  expect(found.sized).toEqual([true, true, null]);
  // Without a box of its own the wrapper changes nothing of the layout or of where the pointer shows.
  expect(found.wrapperDisplay).toBe('contents');
  expect(found.wrapper).toMatch(TEXT_POINTER);
  expect(found.flow).toBe(found.wrapper);
  // Around the flow (sheets, header and footer boxes) the pointer stays the ordinary one.
  expect(found.stack).toBe('auto');
  expect(found.others).toEqual(['auto']);
});

// The same restyle at every key while the pointer rests on a column border; and the mark on the
// flow, taken for a change of its layout, made the next edit place the whole document again.
test('on a column border the flow inherits the column pointer, and the next edit places only what it moved', async ({ page }) => {
  await openApp(page);
  const merged = '<table><tbody><tr><td colspan="2">m</td></tr><tr><td>n</td><td>o</td></tr></tbody></table>';
  const paragraphs = Array.from({ length: 400 }, (_, i) => `<p>paragraph ${i}</p>`).join('');
  await loadBody(page, `<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table><p>x</p>${merged}<p>y</p>${paragraphs}`);
  /** Just inside the right border of the first cell of a row of a table. */
  const border = (table: number, row: number) =>
    page.evaluate(
      ([t, r]) => {
        const box = document.querySelectorAll('#flow table')[t]!.querySelectorAll('tr')[r]!.cells[0]!.getBoundingClientRect();
        return { x: box.right - 1, y: box.top + box.height / 2 };
      },
      [table, row] as const,
    );
  const marked = () => page.evaluate(() => document.getElementById('flow')!.classList.contains('column-resize'));
  const uniform = await border(0, 0);
  await page.mouse.move(uniform.x - 30, uniform.y);
  expect((await flowPointers(page)).flow).toMatch(TEXT_POINTER);
  await page.mouse.move(uniform.x, uniform.y);
  expect(await marked()).toBe(true);
  const over = await flowPointers(page);
  expect(over.own).toEqual([]);
  expect(over.inline).toBe('');
  expect(over.flow).toMatch(COLUMN_POINTER);
  expect(over.others).toEqual(['auto']);
  // An edit far down, with the pointer still on the border: the pass reads the edited block and the next.
  const reads = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    const text = editor.flow.children[300]!.firstChild as Text;
    // The first change of a paragraph shows the paginator its box.
    text.data = 'paragraph 296 edited';
    editor.paginator.update();
    editor.paginator.flush();
    let count = 0;
    const proto = HTMLElement.prototype;
    const getter = Object.getOwnPropertyDescriptor(proto, 'offsetTop')!.get!;
    Object.defineProperty(proto, 'offsetTop', {
      configurable: true,
      get(this: HTMLElement) {
        count += 1;
        return getter.call(this);
      },
    });
    text.data = 'paragraph 296 edited again';
    editor.paginator.update();
    Object.defineProperty(proto, 'offsetTop', { configurable: true, get: getter });
    return count;
  });
  expect(reads).toBeLessThan(20);
  const mergedBorder = await border(1, 1);
  await page.mouse.move(mergedBorder.x, mergedBorder.y);
  expect(await marked()).toBe(false);
  expect((await flowPointers(page)).flow).toMatch(TEXT_POINTER);
  await page.mouse.move(uniform.x, uniform.y);
  await page.mouse.move(uniform.x - 30, uniform.y);
  expect((await flowPointers(page)).flow).toMatch(TEXT_POINTER);
});

test('choosing a size in the View menu redraws the pointers and is remembered', async ({ page }) => {
  await openApp(page);
  await page.locator('.menu-btn', { hasText: 'View' }).click();
  await page.locator('.menu.open [data-cursor-scale="2"]').click();
  expect(await page.evaluate((key) => localStorage.getItem(key), SCALE_KEY)).toBe('2');
  expect(await pressed(page)).toEqual([['false', false], ['true', true], ['false', false]]);
  expect(await drawnCursors(page)).toEqual(expected(2));
  await expect(page.locator('.menu.open')).toHaveCount(0);

  await openApp(page);
  expect(await pressed(page)).toEqual([['false', false], ['true', true], ['false', false]]);
  await page.locator('.menu-btn', { hasText: 'View' }).click();
  await page.locator('.menu.open [data-cursor-scale="1"]').click();
  expect(await drawnCursors(page)).toEqual(expected(1));
});
