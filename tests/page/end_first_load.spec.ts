// Ctrl+End right after a long load brings in only the document's last blocks,
// after a gap where the middle then comes in pieces. Whatever happens around
// the gap meanwhile, the document must end as it would with a whole load, and
// what is in sight must stay where it is as the middle comes in above it.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { addPieceCounter, loadedWhole, openApp } from './app_page';
import { longBody } from './long_body';

test.use({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });

const BLOCKS = 1500;
// An edit over the whole gap deletes every block of one side in Chromium's own
// editing, which costs it about 20 s at 1,500 blocks and a minute and more on a
// busy machine (WebKitGTK: 0.13 s). With 1,000 the middle is still out when
// the letter after Ctrl+End has gone in (with 700 it is not).
const ACROSS_BLOCKS = 1000;

// Page-side steps, each taking the editor: `jump` loads and presses Ctrl+End
// (a synthetic key has no default action, so the caret is moved as the key
// moves it); with `whole` the document is taken in first, for the answer a
// whole load gives.
const STEPS = `
  window.steps = {
    load(editor, html, whole) {
      // At the top, as an open leaves the window.
      editor.flow.closest('#stage').scrollTop = 0;
      editor.load(html, 'Open');
      if (whole) editor.whole();
      editor.focus();
    },
    jump(editor) {
      editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', ctrlKey: true, bubbles: true }));
      document.getSelection().modify('move', 'forward', 'documentboundary');
    },
    type(editor, key, command, value) {
      editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      document.execCommand(command, false, value);
    },
    // From the head's last block into the end's first, over the gap while it is there.
    selectAcross(editor) {
      const range = document.createRange();
      range.setStart(editor.flow.children[299], 0);
      range.setEnd(this.endStart(editor), 1);
      document.getSelection().removeAllRanges();
      document.getSelection().addRange(range);
    },
    // The block the end's first block is: the one after the gap, or at its place in a whole flow.
    endStart(editor) {
      return editor.flow.querySelector('[data-rest-gap]')?.nextElementSibling ?? editor.flow.children[editor.flow.childElementCount - 300];
    },
  };
`;

interface Steps {
  load(editor: unknown, html: string, whole: boolean): void;
  jump(editor: unknown): void;
  type(editor: unknown, key: string, command: string, value?: string): void;
  selectAcross(editor: unknown): void;
  endStart(editor: unknown): Element;
}
declare global {
  interface Window {
    steps: Steps;
  }
}

async function setUp(page: Page): Promise<void> {
  await openApp(page);
  await page.addScriptTag({ content: STEPS });
}

/** Loads, presses Ctrl+End and types a letter; answers what the flow held right after. */
function jumpAndType(page: Page, whole: boolean, blocks = BLOCKS): Promise<{ blocks: number; partial: boolean; known: boolean; lastText: string }> {
  return page.evaluate(
    ([html, whole]) => {
      const editor = window.__brinmorwrite!.editor;
      window.steps.load(editor, html, whole);
      window.steps.jump(editor);
      const blocks = editor.flow.childElementCount;
      window.steps.type(editor, 'x', 'insertText', 'x');
      return { blocks, partial: editor.partial, known: editor.paginator.pagesKnown, lastText: editor.flow.lastElementChild!.textContent! };
    },
    [longBody(blocks), whole] as const,
  );
}

test('Ctrl+End right after a long load takes in only the end, a letter goes there, and the middle follows in pieces to a whole document', async ({ page }) => {
  await setUp(page);
  await addPieceCounter(page);
  await jumpAndType(page, true);
  const reference = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    return { html: editor.html, loaded: editor.history.states[0]!.html };
  });
  const jumped = await page.evaluate((html) => {
    const editor = window.__brinmorwrite!.editor;
    window.steps.load(editor, html, false);
    window.pieceCount = window.countPieces(editor.flow);
    window.steps.jump(editor);
    const blocks = editor.flow.childElementCount;
    window.steps.type(editor, 'x', 'insertText', 'x');
    return { blocks, partial: editor.partial, known: editor.paginator.pagesKnown, lastText: editor.flow.lastElementChild!.textContent! };
  }, longBody(BLOCKS));
  // The head and the end, with the gap between them.
  expect(jumped.blocks).toBe(300 + 1 + 300);
  expect(jumped).toMatchObject({ partial: true, known: false });
  expect(jumped.lastText).toMatch(/endx$/);
  expect(await page.locator('#status-page').textContent()).toBe('');
  await loadedWhole(page);
  const ended = await page.evaluate(() => {
    const editor = window.__brinmorwrite!.editor;
    return {
      html: editor.html,
      loaded: editor.history.states[0]!.html,
      steps: editor.history.states.map((entry) => entry.label),
      pieces: window.pieceCount.pieces,
      known: editor.paginator.pagesKnown,
    };
  });
  expect(ended.html).toBe(reference.html);
  expect(ended.loaded).toBe(reference.loaded);
  expect(ended.steps).toEqual(['Open', 'Typing']);
  // The jump's own blocks, then the middle in more than one piece.
  expect(ended.pieces[0]).toBe(301);
  expect(ended.pieces.slice(1).reduce((sum, n) => sum + n, 0)).toBe(BLOCKS - 600);
  expect(ended.pieces.length).toBeGreaterThan(2);
  const placed = await page.evaluate(() => {
    const paginator = window.__brinmorwrite!.editor.paginator;
    const pages = paginator.flush();
    const known = paginator.pagesKnown;
    const tops = paginator.units().map((unit) => paginator.topOf(unit.el));
    paginator.invalidate();
    paginator.update();
    return { known, same: paginator.flush() === pages && paginator.units().every((unit, i) => paginator.topOf(unit.el) === tops[i]) };
  });
  expect(placed).toEqual({ known: true, same: true });
});

test('the size limits count the document as a whole load would, before the end comes first, while the middle is out and once it is in', async ({ page }) => {
  await setUp(page);
  const sizes = await page.evaluate((html) => {
    const editor = window.__brinmorwrite!.editor;
    const size = () => {
      const { blocks, elements, pictureBytes, text } = editor.ownSize(true);
      return { blocks, elements, pictureBytes, characters: (text ?? []).join('').length };
    };
    window.steps.load(editor, html, true);
    const reference = size();
    window.steps.load(editor, html, false);
    // Asked for first, the held rest is counted, then less the end it gives.
    const before = size();
    window.steps.jump(editor);
    const gapped = size();
    editor.whole();
    return { reference, before, gapped, after: size() };
  }, longBody(BLOCKS));
  expect(sizes.before).toEqual(sizes.reference);
  expect(sizes.gapped).toEqual(sizes.reference);
  expect(sizes.after).toEqual(sizes.reference);
});

// Undone and redone before the middle came, or after: each step gives back exactly what it gave with a whole load.
for (const when of ['before the middle comes', 'after the middle came'] as const) {
  test(`undo and redo ${when} give back each step of letters at the end and Enter in the head exactly`, async ({ page }) => {
    await setUp(page);
    const run = async (whole: boolean): Promise<string[]> => {
      const jumped = await jumpAndType(page, whole);
      expect(jumped.partial).toBe(!whole);
      await page.evaluate(() => {
        const editor = window.__brinmorwrite!.editor;
        editor.history.seal();
        editor.selection.caretTo(editor.flow.firstElementChild);
        window.steps.type(editor, 'Enter', 'insertParagraph');
      });
      if (when === 'after the middle came') await loadedWhole(page);
      return page.evaluate(() => {
        const { history } = window.__brinmorwrite!.editor;
        const seen = [window.__brinmorwrite!.editor.html];
        for (const step of [() => history.undo(), () => history.undo(), () => history.redo(), () => history.redo()]) {
          step();
          seen.push(window.__brinmorwrite!.editor.html);
        }
        return seen;
      });
    };
    const expected = await run(true);
    expect(new Set(expected).size).toBe(3);
    expect(await run(false)).toEqual(expected);
  });
}

// What a person may do across the gap, and the same done on a whole load: the same document after.
const ACROSS_THE_GAP = [
  [
    'Backspace at the start of the end’s first block',
    () => {
      const editor = window.__brinmorwrite!.editor;
      editor.selection.caretTo(window.steps.endStart(editor));
      window.steps.type(editor, 'Backspace', 'delete');
    },
  ],
  [
    'a letter over a selection from the head into the end',
    () => {
      const editor = window.__brinmorwrite!.editor;
      window.steps.selectAcross(editor);
      window.steps.type(editor, 'y', 'insertText', 'y');
    },
  ],
  [
    'select all, then cut',
    () => {
      const editor = window.__brinmorwrite!.editor;
      editor.flow.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true }));
      document.execCommand('selectAll');
      window.steps.type(editor, 'Delete', 'delete');
    },
  ],
  [
    'a drag of a selection from the head into the end',
    () => {
      const editor = window.__brinmorwrite!.editor;
      window.steps.selectAcross(editor);
      window.steps.endStart(editor).dispatchEvent(new DragEvent('dragstart', { bubbles: true }));
      // What moving the dragged content takes from where it was.
      document.execCommand('delete');
    },
  ],
] as const;

for (const [name, act] of ACROSS_THE_GAP) {
  test(`${name} right after Ctrl+End keeps every block in its place`, async ({ page }) => {
    // Two long loads and an edit over the whole of one.
    test.slow();
    await setUp(page);
    const run = async (whole: boolean): Promise<{ html: string; blocks: number; undone: string }> => {
      const jumped = await jumpAndType(page, whole, ACROSS_BLOCKS);
      expect(jumped.partial).toBe(!whole);
      await page.evaluate(act);
      await loadedWhole(page);
      return page.evaluate(() => {
        const editor = window.__brinmorwrite!.editor;
        const after = { html: editor.html, blocks: editor.flow.childElementCount };
        while (editor.history.canUndo()) editor.history.undo();
        return { ...after, undone: editor.html };
      });
    };
    const expected = await run(true);
    expect(await run(false)).toEqual(expected);
  });
}

test('a save or an agent reading the document while the middle is out gets it whole', async ({ page }) => {
  await setUp(page);
  await page.waitForFunction(() => window.__brinmorwrite!.call !== undefined);
  const read = async (whole: boolean) => {
    const jumped = await jumpAndType(page, whole);
    expect(jumped.partial).toBe(!whole);
    return page.evaluate(async () => {
      const app = window.__brinmorwrite!;
      const answer = (await app.call!('get_document', {})) as { value: { text: string; html: string } };
      return { agent: answer.value, saved: app.editor.markedHtml.markup, partial: app.editor.partial };
    });
  };
  const expected = await read(true);
  const early = await read(false);
  expect(early).toEqual(expected);
  expect(early.agent.text).toContain(`para ${BLOCKS / 2}`);
});

test('the caret’s line after Ctrl+End stays at its height in the window, and on its page, while the middle comes in above it', async ({ page }) => {
  await setUp(page);
  const tops = await page.evaluate(async (html) => {
    const editor = window.__brinmorwrite!.editor;
    window.steps.load(editor, html, false);
    window.steps.jump(editor);
    const caretTop = (): number => document.getSelection()!.getRangeAt(0).getClientRects()[0]!.top;
    // Where on its page the caret is: the lines around it stay on their pages.
    const onPage = (): number => editor.caretY() % editor.paginator.pitch;
    // Placed and scrolled to the end in this task, before any piece can come.
    const stage = editor.flow.closest<HTMLElement>('#stage')!;
    for (let i = 0; i < 1000 && editor.paginator.pending; i++) {
      stage.scrollTop = stage.scrollHeight;
      editor.paginator.update();
    }
    editor.flow.lastElementChild!.scrollIntoView({ block: 'center' });
    const before = { top: caretTop(), onPage: onPage() };
    const during: (typeof before)[] = [];
    const pieces = new MutationObserver(() => during.push({ top: caretTop(), onPage: onPage() }));
    pieces.observe(editor.flow, { childList: true });
    // Up to the gap's going, which lays the end out afresh.
    await new Promise<void>((done) => {
      const look = (): void => void (editor.flow.querySelector('[data-rest-gap]')?.previousElementSibling?.textContent?.includes('para 1199') ? done() : setTimeout(look, 20));
      look();
    });
    pieces.disconnect();
    return { before, during };
    // No page break in the end: where its lines fall on pages hangs on all before them.
  }, longBody(BLOCKS, { pageBreaks: false }));
  expect(tops.during.length).toBeGreaterThan(2);
  for (const { top, onPage } of tops.during) {
    expect(Math.abs(top - tops.before.top)).toBeLessThanOrEqual(1);
    expect(Math.abs(onPage - tops.before.onPage)).toBeLessThanOrEqual(1);
  }
});
