// A long document's load places the pages in sight with only the first blocks
// in the flow, and takes the rest in, piece by piece, once that frame has
// painted. What it places, and what any reader of the document sees, must be
// as if nothing had been held.
import { test, expect, pageModule } from './fixtures';
import type { Page } from '@playwright/test';
import { addPieceCounter, loadedWhole, openApp, placement, placementFromScratch } from './app_page';
import { longBody } from './long_body';

test.use({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });

const frame = (page: Page): Promise<void> =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done))));

test('a long load paints with its first blocks, takes the rest in by pieces, then places them as a full pass would', async ({ page }) => {
  await openApp(page);
  await addPieceCounter(page);
  const html = longBody(1500);
  const held = await page.evaluate((html) => {
    const editor = window.__brinmorwrite!.editor;
    const count = (window.pieceCount = window.countPieces(editor.flow));
    editor.load(html, 'Open');
    const shown = editor.flow.childElementCount;
    // The load's own blocks are no piece of the rest.
    count.restart();
    return { shown, partial: editor.partial, firstHeight: (editor.flow.firstElementChild as HTMLElement).offsetHeight };
  }, html);
  // Only the head is in the flow for the first frame.
  expect(held.partial).toBe(true);
  expect(held.firstHeight).toBeGreaterThan(0);
  await loadedWhole(page);
  const after = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    return {
      blocks: editor.flow.childElementCount,
      pieces: window.pieceCount.pieces,
      loaded: editor.history.states.map((entry) => entry.html),
      html: editor.html,
    };
  });
  const rest = after.blocks - held.shown;
  expect(rest).toBeGreaterThan(after.blocks / 2);
  expect(after.pieces.reduce((sum, n) => sum + n, 0)).toBe(rest);
  expect(Math.max(...after.pieces)).toBeLessThan(rest / 2);
  expect(after.loaded).toEqual([after.html]);
  const placed = await placement(page);
  expect(placed.pages).toBeGreaterThan(40);
  expect(placed).toEqual(await placementFromScratch(page));
  // As the flow would hold it had it been loaded whole.
  expect(after.html).toBe(await page.evaluate((html) => {
    const flow = document.createElement('div');
    flow.innerHTML = html;
    return flow.innerHTML;
  }, html));
});

test('the rest of a very long load comes in pieces that grow with the flow: pieces of one size cost a pass over the flow each, the square of its length in all', async ({ page }) => {
  test.setTimeout(120_000);
  await openApp(page);
  await addPieceCounter(page);
  const found = await page.evaluate(async (html) => {
    const editor = window.__brinmorwrite!.editor;
    const { pieces, restart } = window.countPieces(editor.flow);
    editor.load(html, 'Open');
    const shown = editor.flow.childElementCount;
    restart();
    await new Promise<void>((done) => {
      const wait = (): void => void (editor.partial ? setTimeout(wait) : done());
      wait();
    });
    return { shown, blocks: editor.flow.childElementCount, pieces };
  }, Array.from({ length: 20_000 }, (_, i) => `<p>para ${i}</p>`).join(''));
  const rest = found.blocks - found.shown;
  expect(found.pieces.reduce((sum, n) => sum + n, 0)).toBe(rest);
  // Pieces of 150 blocks would be rest / 150 of them.
  expect(found.pieces.length).toBeLessThan(rest / 150 / 2);
  expect(Math.max(...found.pieces)).toBeLessThan(rest / 8);
});

test('keys typed one after another right after a long load go first: no piece of the rest comes in between them', async ({ page }) => {
  await openApp(page);
  const found = await page.evaluate(async (html) => {
    const editor = window.__brinmorwrite!.editor;
    editor.load(html, 'Open');
    editor.focus();
    const keys: number[] = [];
    const pieces: number[] = [];
    new MutationObserver(() => pieces.push(performance.now())).observe(editor.flow, { childList: true });
    // Keys closer together than a person's, as long as the rest takes to come in when left alone.
    for (let i = 0; i < 40; i++) {
      keys.push(performance.now());
      editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
      await new Promise((done) => setTimeout(done, 20));
    }
    const typedUntil = performance.now();
    return { keys, pieces, typedUntil, partial: editor.partial };
  }, longBody(1500));
  // A piece that came while keys were coming followed the key before it closely.
  const between = found.pieces.filter((t) => t < found.typedUntil).map((t) => t - found.keys.filter((k) => k < t).at(-1)!);
  expect(between.filter((gap) => gap < 100)).toEqual([]);
  await loadedWhole(page);
});

test('a letter typed right after a long load takes no block in, and its step holds the rest once it comes', async ({ page }) => {
  await openApp(page);
  const html = longBody(1500);
  const typed = await page.evaluate((html) => {
    const editor = window.__brinmorwrite!.editor;
    editor.load(html, 'Open');
    const shown = editor.flow.childElementCount;
    editor.focus();
    editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
    document.execCommand('insertText', false, 'x');
    return { shown, after: editor.flow.childElementCount, partial: editor.partial };
  }, html);
  expect(typed.partial).toBe(true);
  expect(typed.after).toBe(typed.shown);
  await loadedWhole(page);
  const ended = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    const text = editor.text;
    const steps = editor.history.states.map((entry) => entry.label);
    editor.history.undo();
    return { text, steps, undone: editor.text };
  });
  expect(ended.steps).toEqual(['Open', 'Typing']);
  expect(ended.text).toBe(`x${ended.undone}`);
  expect(ended.undone).toContain('para 1499');
});

// Each question the history puts to the core is a synchronous round trip to
// the native side. Its answers for the next step are learned once the keys
// pause; learned only after the load's own step, they knew nothing of the
// rest, and the first letter asked again.
test('the first letter after a long load has come in asks the core no history question', async ({ page }) => {
  await openApp(page);
  await page.evaluate(() => {
    const asked: { op: string; args: number[] }[] = (window.historyQuestions = []);
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function (this: XMLHttpRequest, body?: Document | XMLHttpRequestBodyInit | null) {
      if (body instanceof Uint8Array) {
        const length = new DataView(body.buffer, body.byteOffset).getUint32(0, true);
        const header = JSON.parse(new TextDecoder().decode(body.subarray(4, 4 + length))) as { op: string; args: number[] };
        if (header.op === 'history_over_budget' || header.op === 'can_coalesce') asked.push(header);
      }
      send.call(this, body);
    };
  });
  await page.evaluate((html) => window.__brinmorwrite!.editor.load(html, 'Open'), longBody(6000));
  await loadedWhole(page);
  const whole = await page.evaluate(() => window.__brinmorwrite!.editor.history.current!.html.length * 2);
  // Learned: the budget question for a history that holds the whole document and a step more.
  await page.waitForFunction(
    (whole) => window.historyQuestions!.some(({ op, args }) => op === 'history_over_budget' && args[1]! >= 2 * whole),
    whole,
  );
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    editor.focus();
    // The step's own questions: those asked between the key and the end of its input handling.
    document.addEventListener('keydown', () => window.historyQuestions!.push({ op: 'key', args: [] }), { capture: true, once: true });
    document.addEventListener('input', () => window.historyQuestions!.push({ op: 'input', args: [] }), { once: true });
  });
  await page.keyboard.type('x');
  const seen = await page.evaluate(() => ({
    asked: window.historyQuestions!.map(({ op }) => op),
    steps: window.__brinmorwrite!.editor.history.states.map((entry) => entry.label),
  }));
  expect(seen.steps).toEqual(['Open', 'Typing']);
  const key = seen.asked.indexOf('key');
  expect(seen.asked.slice(key, seen.asked.indexOf('input', key) + 1)).toEqual(['key', 'input']);
});

// A key moving the caret right after a long load of 1,500 blocks (300 in the flow): where the caret is, with
// Ctrl+End first or not, and whether the rest stays out. Moves that could reach past the blocks in take it in.
const MOVES_RIGHT_AFTER_A_LOAD: { key: string; ctrl?: boolean; shift?: boolean; at: number; endFirst?: boolean; staysOut: boolean }[] = [
  { key: 'ArrowDown', at: 0, staysOut: true },
  { key: 'PageDown', at: 0, staysOut: true },
  { key: 'ArrowDown', shift: true, at: 0, staysOut: true },
  { key: 'ArrowRight', ctrl: true, at: 0, staysOut: true },
  { key: 'ArrowUp', at: 150, staysOut: true },
  { key: 'End', at: 150, staysOut: true },
  { key: 'ArrowDown', at: 250, staysOut: false },
  { key: 'PageDown', at: 299, staysOut: false },
  { key: 'ArrowDown', ctrl: true, at: 0, staysOut: false },
  { key: 'ArrowUp', at: -1, endFirst: true, staysOut: true },
  { key: 'ArrowDown', at: -1, endFirst: true, staysOut: true },
  { key: 'PageUp', at: -250, endFirst: true, staysOut: false },
];

for (const { key, ctrl = false, shift = false, at, endFirst = false, staysOut } of MOVES_RIGHT_AFTER_A_LOAD) {
  const name = `${ctrl ? 'Ctrl+' : ''}${shift ? 'Shift+' : ''}${key} at block ${at}${endFirst ? ' of the flow after Ctrl+End' : ''}`;
  test(`${name} right after a long load ${staysOut ? 'takes none of the rest in' : 'takes the rest in first'}`, async ({ page }) => {
    await openApp(page);
    const moved = await page.evaluate(
      ([html, key, ctrl, shift, at, endFirst]) => {
        const editor = window.__brinmorwrite!.editor;
        editor.load(html, 'Open');
        editor.focus();
        if (endFirst) editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', ctrlKey: true, bubbles: true }));
        const before = editor.flow.childElementCount;
        editor.selection.caretTo(editor.flow.children[at < 0 ? before + at : at]!);
        editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: ctrl, shiftKey: shift, bubbles: true }));
        return { before, after: editor.flow.childElementCount, partial: editor.partial };
      },
      [longBody(1500), key, ctrl, shift, at, endFirst] as const,
    );
    expect(moved.partial).toBe(staysOut);
    if (staysOut) expect(moved.after).toBe(moved.before);
    else expect(moved.after).toBeGreaterThan(1500 - 1);
  });
}

test('pages in sight that reach into the held blocks are placed as without the hold', async ({ page }) => {
  await openApp(page);
  // Many small pages side by side: the pages in sight hold more than the head.
  await page.selectOption('#page-view', 'grid');
  await page.evaluate(() => window.__brinmorwrite!.setZoom(0.25));
  const lastHeight = await page.evaluate((html) => {
    const editor = window.__brinmorwrite!.editor;
    editor.load(html, 'Open');
    return (editor.flow.lastElementChild as HTMLElement).offsetHeight;
  }, longBody(700));
  expect(lastHeight).toBeGreaterThan(0);
  await frame(page);
  const placed = await placement(page);
  expect(placed).toEqual(await placementFromScratch(page));
});

test('a reader right after a long load sees the whole document laid out: text, word count, page count', async ({ page }) => {
  await openApp(page);
  await page.waitForFunction(() => window.__brinmorwrite!.call !== undefined);
  const html = longBody(1500);
  const early = await page.evaluate(async (html) => {
    const app = window.__brinmorwrite!;
    app.editor.load(html, 'Open');
    const words = app.editor.wordCount();
    const answer = (await app.call!('get_document', {})) as { value: { text: string; document: { pages: number } } };
    return { words, text: answer.value.text, pages: answer.value.document.pages };
  }, html);
  await frame(page);
  const settled = await page.evaluate(() => {
    const app = window.__brinmorwrite!;
    return { words: app.editor.wordCount(), text: app.editor.flow.innerText, pages: app.editor.paginator.flush() };
  });
  expect(early).toEqual(settled);
  expect(settled.text).toContain('para 1499');
});

/** A load in two parts whose rest is never ready on its own: only a reader brings it in. */
function loadInParts(page: Page, head: string, rest: string): Promise<void> {
  return page.evaluate(
    ([head, rest]) => {
      const { editor } = window.__brinmorwrite!;
      const refused = (error: unknown) => {
        throw error;
      };
      editor.load(head, 'Open', { advance: () => false, takeReady: () => null, take: () => ({ markup: rest, addresses: [] }), takeEnd: () => null, refused });
    },
    [head, rest] as const,
  );
}

test('page state read while a load awaits its rest places the rest, even once the blocks in the flow are all placed', async ({ page }) => {
  await openApp(page);
  const head = longBody(400);
  const rest = longBody(1000).slice(head.length);
  await loadInParts(page, head, rest);
  // Idle slices place the first part; the rest stays out until asked for.
  await page.waitForFunction(() => !window.__brinmorwrite!.editor.paginator.pending);
  const early = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    const paginator = editor.paginator;
    const before = { partial: editor.partial, known: paginator.pagesKnown, blocks: editor.flow.childElementCount };
    const pages = paginator.flush();
    return { before, pages, blocks: editor.flow.childElementCount, loaded: editor.history.states[0]!.html === editor.html, dirty: editor.history.dirty };
  });
  expect(early).toMatchObject({ before: { partial: true, known: false, blocks: 400 }, blocks: 1000, loaded: true, dirty: false });
  expect(early.pages).toBe((await placementFromScratch(page)).pages);
});

test('a draft of a document typed into while its rest is still coming waits for the rest, taking none of it in itself', async ({ page }) => {
  await openApp(page);
  const head = longBody(400);
  await loadInParts(page, head, longBody(1000).slice(head.length));
  await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    const waits = { count: 0 };
    (window as unknown as { draftWaits: typeof waits }).draftWaits = waits;
    const whenWhole = editor.whenWhole.bind(editor);
    editor.whenWhole = () => {
      waits.count += 1;
      return whenWhole();
    };
    editor.focus();
    editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
    document.execCommand('insertText', false, 'x');
  });
  // The letter made the document unsaved: its draft is due.
  await page.waitForFunction(() => (window as unknown as { draftWaits: { count: number } }).draftWaits.count > 0);
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.partial)).toBe(true);
  // Once the rest is in, the draft keeps the letter and all the rest.
  await page.evaluate(() => window.__brinmorwrite!.editor.whole());
  const drafts = await pageModule<typeof import('../../web/storage/drafts')>(page, 'web/storage/drafts.ts');
  await drafts.evaluate((m) => new Promise<void>((done) => {
    const look = async (): Promise<void> => ((await m.loadDraft())?.html.includes('para 999') ? done() : void setTimeout(look, 50));
    void look();
  }));
  const kept = await drafts.evaluate(async (m) => (await m.loadDraft())!.html);
  expect(kept).toBe(await page.evaluate(() => window.__brinmorwrite!.editor.html));
  expect(kept.startsWith('<p>x')).toBe(true);
});

test('pages in sight that reach the end of a first part take the rest in before they paint', async ({ page }) => {
  await openApp(page);
  // Many small pages side by side: the pages in sight hold more than the first part.
  await page.selectOption('#page-view', 'grid');
  await page.evaluate(() => window.__brinmorwrite!.setZoom(0.25));
  const head = longBody(200);
  await loadInParts(page, head, longBody(900).slice(head.length));
  expect(await page.evaluate(() => window.__brinmorwrite!.editor.flow.childElementCount)).toBe(900);
  expect(await placement(page)).toEqual(await placementFromScratch(page));
});

test('the caret a long load puts at the start comes back once the rest is let in', async ({ page }) => {
  await openApp(page);
  await page.evaluate((html) => window.__brinmorwrite!.editor.load(html, 'Open'), longBody(1500));
  await frame(page);
  const caret = await page.evaluate(() => {
    const selection = document.getSelection()!;
    const range = selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    const first = window.__brinmorwrite!.editor.flow.firstElementChild;
    return range ? { collapsed: range.collapsed, inFirst: !!first?.contains(range.startContainer), offset: range.startOffset } : null;
  });
  expect(caret).toEqual({ collapsed: true, inFirst: true, offset: 0 });
});

// The page-break rules of the document shown before address its blocks by
// place, so they fell on the new blocks at the same places: the first layout
// of a long load styled every block against hundreds of rules it then took off.
test('a document loaded over a placed one is first laid out with none of the old page breaks', async ({ page }) => {
  await openApp(page);
  const found = await page.evaluate((html) => {
    const editor = window.__brinmorwrite!.editor;
    editor.load(html, 'Open');
    const before = editor.paginator.flush();
    const rulesInForce = () => {
      const sheets = [...document.querySelectorAll<HTMLStyleElement>('#page-rules, style.page-rules-journal')];
      return sheets.reduce((sum, el) => sum + (el.sheet?.cssRules.length ?? 0), 0);
    };
    let atFirstRead: number | null = null;
    const proto = HTMLElement.prototype;
    const getters = (['offsetTop', 'offsetHeight'] as const).map((name) => {
      const getter = Object.getOwnPropertyDescriptor(proto, name)!.get!;
      Object.defineProperty(proto, name, {
        configurable: true,
        get(this: HTMLElement) {
          atFirstRead ??= rulesInForce();
          return getter.call(this);
        },
      });
      return [name, getter] as const;
    });
    const rects = Element.prototype.getBoundingClientRect;
    Element.prototype.getBoundingClientRect = function (this: Element) {
      atFirstRead ??= rulesInForce();
      return rects.call(this);
    };
    editor.load(html.replaceAll('para ', 'line '), 'Open');
    for (const [name, getter] of getters) Object.defineProperty(proto, name, { configurable: true, get: getter });
    Element.prototype.getBoundingClientRect = rects;
    return { before, atFirstRead };
  }, longBody(1500));
  expect(found.before).toBeGreaterThan(40);
  expect(found.atFirstRead).toBe(0);
});

// While the rest of a long load was placed in idle slices, a window moved
// past the pages drawn so far showed the bare column of text with no pages
// for seconds, and placing moved what was in sight away from it.
test.describe('a window moved past the pages drawn while the rest is placed', () => {
  const moves = [
    {
      name: 'the caret taken to the end, as Ctrl+End does, stays in sight on a drawn page',
      move: `(() => {
        const last = flow.lastElementChild;
        const text = last.lastChild;
        const range = document.createRange();
        range.setStart(text, text.data.length);
        document.getSelection().removeAllRanges();
        document.getSelection().addRange(range);
        last.scrollIntoView({ block: 'end' });
        return () => range.getClientRects()[0];
      })()`,
    },
    {
      name: 'a scroll to the middle keeps the first block in sight where it was',
      move: `(() => {
        stage.scrollTop = stage.scrollHeight / 2;
        const top = stage.getBoundingClientRect().top;
        const unit = [...flow.children].find((el) => el.getBoundingClientRect().bottom > top);
        return () => unit.getBoundingClientRect();
      })()`,
    },
  ];
  for (const { name, move } of moves) {
    test(name, async ({ page }) => {
      await openApp(page);
      await page.evaluate((html) => window.__brinmorwrite!.editor.load(html, 'Open'), longBody(3000));
      await frame(page);
      // The rest in the flow, its placing left to idle slices.
      await page.evaluate(() => window.__brinmorwrite!.editor.whole());
      const before = await page.evaluate((move) => {
        const editor = window.__brinmorwrite!.editor;
        const flow = editor.flow;
        const stage = document.getElementById('stage')!;
        const probe = new Function('flow', 'stage', `return ${move};`)(flow, stage) as () => DOMRect;
        (window as unknown as { probe: () => DOMRect }).probe = probe;
        return { pending: editor.paginator.pending, at: probe().top };
      }, move);
      expect(before.pending).toBe(true);
      // Sheets drawn reach past the middle of the window.
      await page.waitForFunction(() => {
        const view = document.getElementById('stage')!.getBoundingClientRect();
        const lastSheet = document.getElementById('sheets')!.lastElementChild?.getBoundingClientRect();
        return !!lastSheet && lastSheet.bottom > (view.top + view.bottom) / 2;
      });
      // The first block in sight may begin above the window's top edge: it
      // is in sight while any of its box is.
      const after = await page.evaluate(() => {
        const view = document.getElementById('stage')!.getBoundingClientRect();
        const box = (window as unknown as { probe: () => DOMRect }).probe();
        return { at: box.top, inSight: box.bottom > view.top && box.top < view.bottom };
      });
      expect(after.inSight).toBe(true);
      expect(Math.abs(after.at - before.at)).toBeLessThanOrEqual(1);
      expect(await placement(page)).toEqual(await placementFromScratch(page));
    });
  }
});
