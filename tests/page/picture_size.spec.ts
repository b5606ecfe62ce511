// The pixel size a picture's header states, read without decoding it: what
// refuses a Word document's picture bomb and fits a picture into the page.
import { test, expect, pageModule } from './fixtures';

type PictureSizeModule = typeof import('../../web/document/picture_size');

/** Little-endian bytes of `values`, each `width` bytes wide. */
function le(width: 2 | 3 | 4, ...values: number[]): number[] {
  return values.flatMap((value) => Array.from({ length: width }, (_, i) => (value >>> (8 * i)) & 0xff));
}
const ascii = (text: string): number[] => Array.from(Buffer.from(text, 'latin1'));

// [format, header bytes, the size they state]
const CRAFTED: [string, number[], { width: number; height: number } | null][] = [
  ['GIF', [...ascii('GIF89a'), ...le(2, 300, 200), 0, 0, 0], { width: 300, height: 200 }],
  ['BMP with the oldest header', [...ascii('BM'), ...le(4, 0, 0, 26, 12), ...le(2, 640, 480, 1, 24)], { width: 640, height: 480 }],
  ['BMP stored top-down', [...ascii('BM'), ...le(4, 0, 0, 54, 40, 640, -480 >>> 0), ...le(2, 1, 24)], { width: 640, height: 480 }],
  ['lossless WebP', [...ascii('RIFF'), ...le(4, 0), ...ascii('WEBPVP8L'), ...le(4, 0), 0x2f, ...le(4, (300 - 1) | ((200 - 1) << 14)), 0, 0, 0, 0, 0], { width: 300, height: 200 }],
  ['extended WebP', [...ascii('RIFF'), ...le(4, 0), ...ascii('WEBPVP8X'), ...le(4, 10), 0, 0, 0, 0, ...le(3, 40000 - 1, 30000 - 1)], { width: 40000, height: 30000 }],
  ['a JPEG without a frame header', [0xff, 0xd8, 0xff, 0xe0, 0, 16, ...new Array(14).fill(0)], null],
  ['not a picture', ascii('%PDF-1.7 and more'), null],
  ['nothing', [], null],
];

test('the sizes picture headers state, without decoding the pictures', async ({ page }) => {
  await page.goto('/');
  const sizes = await pageModule<PictureSizeModule>(page, 'web/document/picture_size.ts');
  const read = await sizes.evaluate((m, list) => list.map((bytes) => m.pictureSize(new Uint8Array(bytes))), CRAFTED.map(([, bytes]) => bytes));
  CRAFTED.forEach(([name, , expected], i) => expect.soft(read[i], name).toEqual(expected));
});

test('the sizes of pictures the browser writes, from their files and from data addresses', async ({ page }) => {
  await page.goto('/');
  const sizes = await pageModule<PictureSizeModule>(page, 'web/document/picture_size.ts');
  const read = await sizes.evaluate(async (m) => {
    const canvas = document.createElement('canvas');
    [canvas.width, canvas.height] = [123, 45];
    const results: Record<string, unknown> = {};
    for (const type of ['image/png', 'image/jpeg', 'image/webp']) {
      const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), type));
      const address = await new Promise<string>((done) => {
        const reader = new FileReader();
        reader.onload = () => done(String(reader.result));
        reader.readAsDataURL(blob);
      });
      results[type] = [m.pictureSize(new Uint8Array(await blob.arrayBuffer())), m.dataAddressPictureSize(address)];
    }
    results['not a data address'] = m.dataAddressPictureSize('https://example.com/a.png');
    return results;
  });
  const size = { width: 123, height: 45 };
  expect(read).toEqual({ 'image/png': [size, size], 'image/jpeg': [size, size], 'image/webp': [size, size], 'not a data address': null });
});
