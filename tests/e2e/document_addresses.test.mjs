// The addresses a document names, in the real window: an HTML file opened and
// saved again keeps every one of them (relative pictures and links, tel:, file:),
// and neither opening it, showing it nor clicking its links in any way fetches
// or follows one: a local listener named by its links hears nothing, and the
// window stays on the document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { findWindow, focusWindow, freePort, launch, makeHome, pressKeys, runPageScript, stopProgram, typeText, until, windowInfo, within, xdotool } from './harness.mjs';

// Where the document's first two links stand at 100 %: the web link on the first
// line, the relative one at the start of the second.
const WEB_LINK = /** @type {const} */ ([300, 232]);
const RELATIVE_LINK = /** @type {const} */ ([290, 259]);
// The header's relative link and its web link, on the sheet above the text.
const HEADER_LINKS = /** @type {const} */ ([[270, 185], [330, 185]]);

/** A local web server that records every request it hears. */
async function listen() {
  const heard = /** @type {string[]} */ ([]);
  const server = createServer((request, response) => {
    heard.push(`${request.method} ${request.url}`);
    response.end('');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', () => done(undefined)));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  return { heard, web: `http://127.0.0.1:${port}`, close: () => server.close() };
}

test('an opened HTML file keeps every address through a save, and nothing it names is fetched or followed, even when its link is clicked', async () => {
  const listener = await listen();
  const { heard, web } = listener;
  const addresses = [
    `href="${web}/clicked"`,
    'href="notes/a.html"',
    'href="tel:+441234567"',
    'href="file:///etc/hosts"',
    'href="notes/b.html"',
    'src="images/a.png"',
    'src="file:///tmp/brinmor-absent.png"',
    `src="${web}/picture.png"`,
  ];
  const header = `<p><a href="notes/b.html">Head</a> <a href="${web}/header">web</a></p>`;
  const regions = {
    version: 1,
    evenAndOddHeaders: false,
    stories: { h: { kind: 'header', html: header, partName: null } },
    sections: [{ differentFirstPage: false, pageNumbering: { start: null, format: null }, headers: { default: 'h' }, footers: {} }],
  };
  const regionsMeta = JSON.stringify(regions).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  const home = makeHome();
  const path = join(home.root, 'links.html');
  writeFileSync(
    path,
    `<!doctype html><html><head><meta name="brinmorwrite:regions" content="${regionsMeta}"><title>Links</title></head><body>` +
      `<p><a href="${web}/clicked">Linked words that fill the line</a></p>` +
      '<p><a href="notes/a.html">relative</a> <a href="tel:+441234567">phone</a> <a href="file:///etc/hosts">file</a></p>' +
      '<p><img src="images/a.png" alt="relative picture"><img src="file:///tmp/brinmor-absent.png" alt="file picture">' +
      `<img src="${web}/picture.png" alt="web picture"></p>` +
      '</body></html>',
  );
  const app = launch(['--new-window', path], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  try {
    const id = await findWindow(app.child.pid);
    const title = () => windowInfo(id).title;
    await until(() => title() === 'links — Brinmor Write', 20000, `the document's title (now "${title()}")`);
    focusWindow(id);
    // A plain click, and the clicks that follow links in other programs.
    // The header's links first: clicking the body afterwards leaves the header's editing.
    for (const [x, y] of [...HEADER_LINKS, WEB_LINK, RELATIVE_LINK]) {
      for (const button of [['click', '1'], ['keydown', 'ctrl', 'click', '1', 'keyup', 'ctrl'], ['keydown', 'shift', 'click', '1', 'keyup', 'shift'], ['click', '2']]) {
        xdotool('mousemove', '--window', id, String(x), String(y), ...button);
        await sleep(300);
      }
    }
    pressKeys('ctrl+End');
    typeText(' more');
    await until(() => title() === '• links — Brinmor Write', 20000, `the edit in the title (now "${title()}")`);
    pressKeys('ctrl+s');
    await until(() => title() === 'links — Brinmor Write', 20000, `the save in the title (now "${title()}")`);
    const saved = readFileSync(path, 'utf8');
    for (const address of addresses) assert.ok(saved.includes(address), `${address} is kept in:\n${saved}`);
    // Anything the window fetched or followed would have reached the listener by now.
    await sleep(1000);
    assert.deepEqual(heard, []);
  } finally {
    await stopProgram(app);
    listener.close();
    home.remove();
  }
});

test('a link that is followed anyway, relative or to the web, leaves neither the page nor the program', async () => {
  const listener = await listen();
  const { heard, web } = listener;
  const home = makeHome();
  const script = join(home.root, 'follow.js');
  // Outside the editable document a link is live: the script follows each kind, as a click would.
  writeFileSync(
    script,
    `async () => {
      const page = location.href;
      for (const href of ['notes/a.html', '/other', '#part', '${web}/followed']) {
        const link = document.createElement('a');
        link.href = href;
        document.body.append(link);
        link.click();
        await new Promise((done) => setTimeout(done, 300));
      }
      return { stayed: location.href.replace(/#part$/, '') === page && document.getElementById('flow') !== null };
    }`,
  );
  const run = runPageScript(home.env, script);
  try {
    assert.equal(await within(30000, run.exited, 'the page script to report (a page that navigated away never does)'), 0, run.stderr());
    assert.deepEqual(JSON.parse(run.stdout()), { stayed: true });
    await sleep(500);
    assert.deepEqual(heard, []);
  } finally {
    await run.stop();
    listener.close();
    home.remove();
  }
});
