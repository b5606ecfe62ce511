// Typing near the size limit of a plain-text document: the text's bytes are
// followed from key to key rather than counted whole, so a key that would
// pass the limit must still be refused exactly there, whatever the keys
// before it added or took away, and undo and redo must still give back each
// text the keys left.
import type { Page } from '@playwright/test';
import type {} from './window_globals';
import { test, expect } from './fixtures';
import { openApp } from './app_page';

test.setTimeout(120_000);

const LIMIT = 8 * 1024 * 1024;

type Key = { type: string } | { press: string };

// Each step's keys, and what they do: change the text, move the caret, or
// meet the limit. The caret starts at the end; no step gives back a text an
// earlier one left, so each text names its place in the typing.
const steps: [Key, 'changes' | 'moves' | 'refused'][] = [
  [{ type: 'é😀' }, 'changes'],
  [{ press: 'ArrowLeft' }, 'moves'],
  [{ press: 'Backspace' }, 'changes'],
  [{ press: 'Shift+ArrowRight' }, 'moves'],
  [{ type: '€' }, 'changes'],
  [{ press: 'Home' }, 'moves'],
  [{ press: 'Delete' }, 'changes'],
  [{ press: 'Enter' }, 'changes'],
  [{ press: 'Control+End' }, 'moves'],
  [{ type: '€€' }, 'changes'],
  [{ type: '€' }, 'refused'],
  [{ type: 'é' }, 'changes'],
  [{ type: 'a' }, 'refused'],
];
/** Undo and redo go this many steps. */
const UNDOS = 3;

/**
 * Types `text` as the engine does, an input event around each character's
 * insertion: the browser's own path for characters off the keyboard takes
 * seconds a character in a text of megabytes.
 */
function typeInto(page: Page, text: string): Promise<void> {
  return page.evaluate((text) => {
    const input = window.__brinmorwrite!.editor.plainInput!;
    for (const data of text) {
      const init = { inputType: 'insertText', data, bubbles: true };
      if (!input.dispatchEvent(new InputEvent('beforeinput', { ...init, cancelable: true }))) continue;
      input.setRangeText(data, input.selectionStart, input.selectionEnd, 'end');
      input.dispatchEvent(new InputEvent('input', init));
    }
  }, text);
}

test('a plain text near its limit refuses the key that would pass it, after keys that added and removed characters of every width', async ({ page }) => {
  await openApp(page);
  await page.locator('#document-type').selectOption('text');
  await page.waitForFunction(() => window.__brinmorwrite!.editor.plainText);
  // The bytes the keys that are taken add together, so that the last of them meets the limit.
  const room = 6 - 2 - 1 - 1 + 1 + 6 + 2;
  await page.evaluate((size) => {
    // Lines of three-byte characters: the bytes are near the limit in a third as many characters to lay out.
    const line = `${'€'.repeat(26)}\n`;
    const lines = Math.floor((size - 1) / 79);
    const text = line.repeat(lines) + 'y'.repeat(size - lines * 79);
    const editor = window.__brinmorwrite!.editor;
    editor.plainInput!.value = text;
    editor.history.reset('Open');
    editor.plainInput!.focus();
    editor.plainInput!.setSelectionRange(text.length, text.length);
    // Every text the keys leave, kept in the page: texts of megabytes are slow to hand over.
    const texts = [text];
    window.plainTexts = texts;
    editor.plainInput!.addEventListener('input', () => texts.push(editor.plainInput!.value));
  }, LIMIT - room);
  const status = page.locator('#status-msg');
  for (const [i, [key, outcome]] of steps.entries()) {
    const seen = await page.evaluate(() => {
      document.getElementById('status-msg')!.textContent = '';
      return window.plainTexts!.length;
    });
    if ('type' in key) await typeInto(page, key.type);
    else await page.keyboard.press(key.press);
    const what = `step ${i + 1}, ${JSON.stringify(key)}`;
    const { changed, bytes } = await page.evaluate((seen) => {
      const texts = window.plainTexts!;
      return { changed: texts.length !== seen, bytes: new Blob([texts.at(-1)!]).size };
    }, seen);
    expect(changed, what).toBe(outcome === 'changes');
    expect(bytes, what).toBeLessThanOrEqual(LIMIT);
    if (outcome === 'refused') await expect(status, what).toHaveText('The content is too large to insert (9 MB; the limit is 8 MB).');
  }
  // The keys that were taken brought the text to the limit exactly.
  expect(await page.evaluate(() => new Blob([window.plainTexts!.at(-1)!]).size)).toBe(LIMIT);
  // Undo walks back through what the keys left and redo walks forward again:
  // the places in that list of the texts each step gives back.
  const { undone, redone } = await page.evaluate((UNDOS) => {
    const { history, plainInput } = window.__brinmorwrite!.editor;
    const texts = window.plainTexts!;
    const place = (): number => texts.indexOf(plainInput!.value);
    const undone = [place()];
    for (let i = 0; i < UNDOS && history.undo(); i++) undone.push(place());
    const redone = [place()];
    while (history.redo()) redone.push(place());
    return { undone, redone };
  }, UNDOS);
  const last = await page.evaluate(() => window.plainTexts!.length - 1);
  expect(undone[0]).toBe(last);
  expect(undone.length).toBe(UNDOS + 1);
  expect(undone.every((at, i) => at >= 0 && (i === 0 || at < undone[i - 1]!))).toBe(true);
  expect(redone).toEqual([...undone].reverse());
});
