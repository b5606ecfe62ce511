// Pictures in the body editor against the real core: inserted widths, one
// step for several files, wrapping, resetting the size, and the frame's
// handle, whose drag is held to the text column and whose lost pointer puts
// the width back without a step.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { history, openEditor, selectText } from './editor_harness';
import { MAX_PICTURE_BYTES } from '../../web/document/document_limits';

/** Inserts PNG pictures of the given natural widths (and height) at the caret, as one call. */
async function insertPictures(page: Page, widths: number[], label?: string, height = 40): Promise<void> {
  await page.evaluate(
    async ([widths, label, height]) => {
      const files = await Promise.all(
        widths.map(async (width, i) => {
          const canvas = document.createElement('canvas');
          canvas.width = width;
          canvas.height = height;
          const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
          return new File([blob], `p${i}.png`, { type: 'image/png' });
        }),
      );
      await window.bench.editor.pictures.insert(files, label ?? undefined);
    },
    [widths, label ?? null, height] as const,
  );
}

async function pictureWidths(page: Page): Promise<(string | null)[]> {
  return page.locator('#flow img').evaluateAll((imgs) => imgs.map((i) => i.getAttribute('width')));
}

async function selectFirstPicture(page: Page): Promise<void> {
  await page.evaluate(() => {
    const e = window.bench.editor;
    e.pictures.select(e.flow.querySelector('img')!);
  });
}

test.describe('inserting pictures', () => {
  test('a picture wider than the text column gets the column width, a narrower one its own', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await selectText(page, 'p', 1);
    const column = await page.evaluate(() => Math.round(window.bench.editor.contentWidth()));
    await insertPictures(page, [2000]);
    await insertPictures(page, [300]);
    expect(await pictureWidths(page)).toEqual([String(column), '300']);
    expect(await page.locator('#flow img').first().getAttribute('alt')).toBe('');
    expect((await history(page)).labels).toEqual(['Open', 'Insert picture', 'Insert picture']);
  });

  test('a picture taller than the page\'s text area fits into it, keeping its proportions, from a file or from HTML', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await selectText(page, 'p', 1);
    const area = await page.evaluate(() => window.bench.editor.pictureBox()!);
    // 20 px wide and four text areas tall: a quarter of each.
    await insertPictures(page, [20], undefined, Math.round(area.height) * 4);
    expect(await pictureWidths(page)).toEqual(['5']);
    // What an agent or a paste hands in: a pixel drawn 1e8 px tall.
    const tall = '<img width="1" height="100000000" src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==">';
    await page.evaluate((html) => window.bench.editor.insertContent({ html }, 'Paste'), tall);
    const sizes = await page.locator('#flow img').evaluateAll((imgs) => imgs.map((i) => [Number(i.getAttribute('width')), Number(i.getAttribute('height'))]));
    expect(sizes).toHaveLength(2);
    const [width, height] = sizes[1]!;
    expect(width).toBeGreaterThan(0);
    expect(width).toBeLessThanOrEqual(area.width);
    expect(height).toBeLessThanOrEqual(area.height);
    const shown = await page.locator('#flow img').evaluateAll((imgs) => imgs.map((i) => i.getBoundingClientRect().height / window.bench.editor.zoom));
    for (const tall of shown) expect(tall).toBeLessThanOrEqual(area.height + 0.5);
  });

  test('several files arrive as one step in their order', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await selectText(page, 'p', 1);
    await insertPictures(page, [101, 102, 103], 'Paste');
    expect(await pictureWidths(page)).toEqual(['101', '102', '103']);
    expect((await history(page)).labels).toEqual(['Open', 'Paste']);
  });

  test('a picture was copied into HTML and parsed again: the flow holds the very element that was loaded and measured', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await selectText(page, 'p', 1);
    const made = await page.evaluate(async () => {
      const created: HTMLImageElement[] = [];
      const createElement = document.createElement;
      document.createElement = function (this: Document, ...args: Parameters<Document['createElement']>) {
        const element = createElement.apply(this, args);
        if (element instanceof HTMLImageElement) created.push(element);
        return element;
      } as Document['createElement'];
      try {
        const canvas = createElement.call(document, 'canvas') as HTMLCanvasElement;
        canvas.width = 120;
        canvas.height = 40;
        const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
        await window.bench.editor.pictures.insert([new File([blob], 'p.png', { type: 'image/png' })]);
      } finally {
        document.createElement = createElement;
      }
      const shown = window.bench.editor.flow.querySelector('img')!;
      return { same: created.includes(shown), loaded: shown.complete && shown.naturalWidth === 120, html: shown.outerHTML.replace(/base64,[^"]*/, 'base64,…') };
    });
    expect(made).toEqual({ same: true, loaded: true, html: '<img src="data:image/png;base64,…" width="120" alt="">' });
    expect((await history(page)).labels).toEqual(['Open', 'Insert picture']);
  });
});

test.describe('pictures past the document\'s picture limit are refused, the document left as it was', () => {
  // The flow holds a picture of about half the limit; each road brings a little more than the other half.
  const roads = ['Insert picture', 'paste'] as const;
  for (const road of roads) {
    test(`by ${road}`, async ({ page }) => {
      await openEditor(page, '<p>x</p>');
      const heard = await page.evaluate(
        async ([road, limit]) => {
          const { editor } = window.bench;
          // Whole groups of three bytes, four Base64 characters each.
          const address = (bytes: number) => `data:image/png;base64,${'A'.repeat((bytes / 3) * 4)}`;
          const held = 3 * Math.floor(limit / 6);
          const more = 3 * Math.ceil((limit - held + 1) / 3);
          const kept = document.createElement('img');
          kept.src = address(held);
          editor.flow.firstElementChild!.append(kept);
          editor.commit('Picture');
          const refusals: string[] = [];
          editor.onRefusal((message) => refusals.push(message));
          const steps = editor.history.states.length;
          if (road === 'paste') {
            const clipboardData = new DataTransfer();
            clipboardData.setData('text/html', `<p><img src="${address(more)}"></p>`);
            editor.flow.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
          } else {
            await editor.pictures.insert([new File([new Uint8Array(more)], 'large.png', { type: 'image/png' })]);
          }
          return { refusals, stepsAdded: editor.history.states.length - steps, pictures: editor.flow.querySelectorAll('img').length };
        },
        [road, MAX_PICTURE_BYTES] as const,
      );
      expect(heard).toEqual({
        refusals: [`The content is too large to insert (65 MB; the limit is 64 MB).`],
        stepsAdded: 0,
        pictures: 1,
      });
    });
  }
});

test.describe('wrapping and size', () => {
  const wraps: [mode: string, float: string, margin: string][] = [
    ['left', 'left', '0px 12px 6px 0px'],
    ['right', 'right', '0px 0px 6px 12px'],
    ['inline', '', ''],
  ];
  for (const [mode, float, margin] of wraps) {
    test(`wrap "${mode}" sets float "${float}" and margin "${margin}" as one step`, async ({ page }) => {
      await openEditor(page, '<p>a<img width="50" style="float: right; margin: 1px;" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">b</p>');
      await selectFirstPicture(page);
      await page.evaluate((m) => window.bench.editor.pictures.setWrap(m as 'left'), mode);
      const style = await page.locator('#flow img').evaluate((i) => [i.style.float, i.style.margin, i.hasAttribute('style')]);
      expect(style).toEqual([float, margin, mode !== 'inline']);
      expect((await history(page)).labels).toEqual(['Open', 'Picture layout']);
      expect(await page.evaluate(() => window.bench.editor.formatting.state()?.image)).toBe(true);
    });
  }

  test('reset gives the natural width held to the column and drops the height', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await selectText(page, 'p', 1);
    const column = await page.evaluate(() => Math.round(window.bench.editor.contentWidth()));
    await insertPictures(page, [300, 2000]);
    await page.evaluate(() => {
      for (const img of Array.from(document.querySelectorAll('#flow img'))) {
        img.setAttribute('width', '40');
        img.setAttribute('height', '10');
      }
    });
    for (const index of [0, 1]) {
      await page.evaluate((i) => {
        const e = window.bench.editor;
        e.pictures.select(e.flow.querySelectorAll('img')[i]!);
        e.pictures.resetSize();
      }, index);
    }
    expect(await pictureWidths(page)).toEqual(['300', String(column)]);
    expect(await page.locator('#flow img[height]').count()).toBe(0);
    expect((await history(page)).labels.slice(-2)).toEqual(['Reset picture size', 'Reset picture size']);
  });

  test('without a selected picture wrapping and resetting do nothing', async ({ page }) => {
    await openEditor(page, '<p>x</p>');
    await page.evaluate(() => {
      window.bench.editor.pictures.setWrap('left');
      window.bench.editor.pictures.resetSize();
    });
    expect((await history(page)).labels).toEqual(['Open']);
  });
});

test.describe('the resize handle', () => {
  async function pressHandle(page: Page): Promise<{ x: number; y: number }> {
    await openEditor(page, '<p>x</p>');
    await selectText(page, 'p', 1);
    await insertPictures(page, [200]);
    await selectFirstPicture(page);
    const box = (await page.locator('#image-frame .handle').boundingBox())!;
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    return at;
  }

  test('dragging far left stops at 16 px, far right at the column width, each release one step', async ({ page }) => {
    const at = await pressHandle(page);
    await page.mouse.move(at.x - 1000, at.y, { steps: 3 });
    await page.mouse.up();
    expect(await pictureWidths(page)).toEqual(['16']);
    const column = await page.evaluate(() => Math.round(window.bench.editor.contentWidth()));
    const box = (await page.locator('#image-frame .handle').boundingBox())!;
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.mouse.move(box.x + 3000, box.y + 5, { steps: 3 });
    await page.mouse.up();
    expect(await pictureWidths(page)).toEqual([String(column)]);
    expect((await history(page)).labels).toEqual(['Open', 'Insert picture', 'Resize picture', 'Resize picture']);
    expect(await page.locator('#image-frame').isVisible()).toBe(true);
  });

  const losses: [name: string, lose: string][] = [
    ['a cancelled pointer', 'cancel'],
    ['a lost pointer capture', 'release'],
  ];
  for (const [name, lose] of losses) {
    test(`${name} ends the resize with the starting width and no step`, async ({ page }) => {
      const at = await pressHandle(page);
      await page.mouse.move(at.x - 80, at.y, { steps: 2 });
      expect(await pictureWidths(page)).toEqual(['120']);
      await page.evaluate((lose) => {
        const handle = document.querySelector<HTMLElement>('#image-frame .handle')!;
        if (lose === 'cancel') handle.dispatchEvent(new PointerEvent('pointercancel', { pointerId: 1, bubbles: true }));
        else handle.releasePointerCapture(1);
      }, lose);
      await page.mouse.move(at.x - 120, at.y, { steps: 2 });
      await page.mouse.up();
      expect(await pictureWidths(page)).toEqual(['200']);
      expect((await history(page)).labels).toEqual(['Open', 'Insert picture']);
    });
  }
});
