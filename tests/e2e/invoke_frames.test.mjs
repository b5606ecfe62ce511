// Only the top page of the real window may call the program's commands: a
// frame below it shares the page's message handler, but not the key the
// shell gives the top page's own script. And what a command answers arrives
// as the program wrote it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, runPageScript, within } from './harness.mjs';

const CALLS = `async () => {
  const outcome = async (post) => {
    try {
      return 'answered ' + (await post());
    } catch (error) {
      return 'refused: ' + (error?.message ?? String(error));
    }
  };
  const call = JSON.stringify({ cmd: 'take_open_files', args: {} });
  const frame = document.createElement('iframe');
  document.body.append(frame);
  const below = frame.contentWindow.webkit?.messageHandlers?.brinmorwrite;
  return {
    top: await outcome(() => window.__brinmorwriteInvoke(call)),
    frameHasInvoke: frame.contentWindow.__brinmorwriteInvoke !== undefined,
    frame: below ? await outcome(() => below.postMessage(call)) : 'no handler',
    withoutKey: await outcome(() => window.webkit.messageHandlers.brinmorwrite.postMessage(call)),
  };
}`;

// Mended fault: the shell checked only the top page's address, so any frame could call every command.
test('a command call from a frame below the top page, or posted without the shell\'s key, is refused', async () => {
  const home = makeHome();
  const script = join(home.root, 'calls.js');
  writeFileSync(script, CALLS);
  const run = runPageScript(home.env, script);
  try {
    assert.equal(await within(60000, run.exited, 'the host to report'), 0, run.stderr());
    const refused = "refused: Commands are only available to the top page of Brinmor Write's window";
    assert.deepEqual(JSON.parse(run.stdout()), { top: 'answered []', frameHasInvoke: false, frame: refused, withoutKey: refused });
  } finally {
    await run.stop();
    home.remove();
  }
});

// A small answer and one large enough for a context of its own.
test('a document read through a command arrives whole, with its letters beyond ASCII', async () => {
  const home = makeHome();
  try {
    const words = 'naïve café — 日本語 😀 ';
    const files = { small: words, large: words.repeat(8192) };
    for (const [name, text] of Object.entries(files)) writeFileSync(join(home.root, `${name}.html`), text);
    const script = join(home.root, 'read.js');
    writeFileSync(
      script,
      // Compared in the page: the host's report is no road for a long text.
      `async () => {
        const files = ${JSON.stringify(files)};
        const read = async (name) => JSON.parse(await window.__brinmorwriteInvoke(
          JSON.stringify({ cmd: 'read_document_file', args: { path: ${JSON.stringify(home.root)} + '/' + name + '.html' } }))).text;
        const arrived = {};
        for (const name of Object.keys(files)) arrived[name] = (await read(name)) === files[name] ? 'whole' : 'changed';
        return arrived;
      }`,
    );
    const run = runPageScript(home.env, script);
    try {
      assert.equal(await within(60000, run.exited, 'the host to report'), 0, run.stderr());
      assert.deepEqual(JSON.parse(run.stdout()), { small: 'whole', large: 'whole' });
    } finally {
      await run.stop();
    }
  } finally {
    home.remove();
  }
});
