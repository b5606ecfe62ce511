// A document's size added up piece by piece refuses exactly what adding the
// pieces' sizes and checking the sum refused, at each piece, text counted by
// its UTF-8 bytes.
import { test, expect, pageModule } from './fixtures';
import { openApp } from './app_page';
import { MAX_DOCUMENT_BLOCKS, MAX_PICTURE_BYTES } from '../../web/document/document_limits';

type Piece = { blocks: number; elements: number; pictureBytes: number; text?: { char: string; count: number }[] };

const MB = 1024 * 1024;
const text = (char: string, count: number): Piece => ({ blocks: 1, elements: 1, pictureBytes: 0, text: [{ char, count }] });

const CASES: [string, Piece[]][] = [
  ['small pieces', [text('a', 10), text('é', 10), { blocks: 2, elements: 5, pictureBytes: 100 }]],
  ['ASCII text up to the limit exactly', [text('a', 6 * MB), text('a', 6 * MB - 2), { blocks: 1, elements: 1, pictureBytes: 0, text: [] }]],
  ['ASCII text one byte past the limit', [text('a', 6 * MB), text('a', 6 * MB + 1)]],
  ['text past the limit by its units', [text('a', 5 * MB), text('a', 8 * MB), text('a', 1)]],
  ['two-byte text within its units but past by its bytes', [text('é', 3 * MB), text('a', 4 * MB), text('é', 3 * MB), text('a', 1)]],
  ['three-byte text measured once past a third of the limit', [text('€', MB), text('€', 2 * MB), text('€', MB), text('a', 2)]],
  ['blocks past the limit before the text', [{ blocks: MAX_DOCUMENT_BLOCKS, elements: 1, pictureBytes: 0 }, text('a', 13 * MB)]],
  ['pictures up to the limit, then past it', [{ blocks: 1, elements: 1, pictureBytes: MAX_PICTURE_BYTES - 1 }, { blocks: 0, elements: 0, pictureBytes: 1 }, { blocks: 0, elements: 0, pictureBytes: 1 }]],
];

test('a size added up piece by piece refuses at the same piece, with the same words, as the sum of the pieces checked each time', async ({ page }) => {
  test.setTimeout(60_000);
  await openApp(page);
  const limits = await pageModule<typeof import('../../web/document/document_limits')>(page, 'web/document/document_limits.ts');
  const tally = await pageModule<typeof import('../../web/document/size_tally')>(page, 'web/document/size_tally.ts');
  for (const [name, pieces] of CASES) {
    const outcomes = await page.evaluate(
      ([limits, tally, pieces]) => {
        const sizes = pieces.map((piece) => ({ ...piece, text: piece.text?.map(({ char, count }) => char.repeat(count)) }));
        const answer = (check: () => void): string => {
          try {
            check();
            return 'taken';
          } catch (error) {
            return (error as Error).message;
          }
        };
        let sum = { blocks: 0, elements: 0, pictureBytes: 0 } as Parameters<typeof limits.addSizes>[0];
        const running = new tally.SizeTally();
        return sizes.map((size) => {
          sum = limits.addSizes(sum, size);
          running.add(size);
          return [answer(() => limits.requireSizeWithin(sum, 'Refused')), answer(() => running.requireWithin('Refused'))];
        });
      },
      [limits, tally, pieces] as const,
    );
    for (const [summed, tallied] of outcomes) expect(tallied, name).toBe(summed);
    expect(outcomes.some(([summed]) => summed !== 'taken'), name).toBe(name !== 'small pieces' && name !== 'ASCII text up to the limit exactly');
  }
});
