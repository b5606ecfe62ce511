// Base64 in slices, held to the engine's own btoa and atob over whole texts:
// the same text at every length around a slice, and the same bytes, or the
// same refusal, for every kind of text atob meets.
import { test, expect, pageModule } from './fixtures';

type Base64 = typeof import('../../web/document/base64');

test('text made in slices is btoa\'s text of the whole, at every length around a slice', async ({ page }) => {
  await page.goto('/');
  const m = await pageModule<Base64>(page, 'web/document/base64.ts');
  const wrong = await m.evaluate((b) => {
    const slice = 3 * 8192;
    const found: number[] = [];
    for (const length of [0, 1, 2, 3, 4, slice - 1, slice, slice + 1, slice + 2, 3 * slice + 1]) {
      const bytes = new Uint8Array(length);
      for (let at = 0; at < length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
      let binary = '';
      for (const byte of bytes) binary += String.fromCharCode(byte);
      if (b.base64Text(bytes, 'data:image/png;base64,') !== `data:image/png;base64,${btoa(binary)}`) found.push(length);
    }
    return found;
  });
  expect(wrong).toEqual([]);
});

test('bytes read in slices are atob\'s bytes of the whole, and a text atob refuses is refused', async ({ page }) => {
  await page.goto('/');
  const m = await pageModule<Base64>(page, 'web/document/base64.ts');
  const outcomes = await m.evaluate((b) => {
    const slice = 4 * 8192;
    const random = (length: number): string => {
      const bytes = new Uint8Array(length);
      for (let at = 0; at < length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
      let binary = '';
      for (const byte of bytes) binary += String.fromCharCode(byte);
      return btoa(binary);
    };
    const long = random(3 * slice);
    const texts: Record<string, string> = {
      empty: '',
      'one slice and a padded end': random(slice * 0.75 + 1),
      'several slices': long,
      'line breaks every 76 characters': long.replace(/.{76}/g, '$&\r\n'),
      'spaces, tabs and form feeds': ` ${long.slice(0, 100)}\t${long.slice(100, 200)}\f`,
      'no padding, two left over': 'QUFBQQ',
      'no padding, three left over': 'QUFBQUE',
      'one lone character left over': 'QUFBQ',
      'padding inside': 'QQ==QUFB',
      'padding where a slice ends': `${long.slice(0, slice - 2)}==${long.slice(slice)}`,
      'three padding characters': 'QQ===',
      'a character outside the alphabet': 'QU!B',
      'a character past Latin-1': 'QUF\u0411',
      'a vertical tab': 'QUFB\vQUFB',
    };
    const atobBytes = (text: string): number[] | null => {
      try {
        return Array.from(atob(text), (c) => c.charCodeAt(0));
      } catch {
        return null;
      }
    };
    return Object.entries(texts).map(([name, text]) => {
      const read = b.base64Bytes(text);
      return { name, same: JSON.stringify(read ? Array.from(read) : null) === JSON.stringify(atobBytes(text)), refused: !read };
    });
  });
  expect(outcomes.filter((o) => !o.same)).toEqual([]);
  // The table reaches both outcomes.
  expect(new Set(outcomes.map((o) => o.refused))).toEqual(new Set([true, false]));
});
