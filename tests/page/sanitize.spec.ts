// Cleaning of foreign HTML.
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';

type SanitizeModule = typeof import('../../web/formats/html_text/sanitize');

async function loadSanitizer(page: Page): Promise<JSHandle<SanitizeModule>> {
  await page.goto('/');
  return pageModule<SanitizeModule>(page, 'web/formats/html_text/sanitize.ts');
}

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// [name, foreign HTML, expected result of sanitizeFragment]
const FRAGMENTS: [string, string, string][] = [
  // What the cleaner removes and keeps.
  ['script with its text', '<p>a</p><script>alert(1)</script><p>b</p>', '<p>a</p><p>b</p>'],
  ['iframe, form with inputs, comments', '<p>x<!-- note --></p><iframe src="https://example.com/"></iframe><form><input value="1"><button>go</button></form><!-- end -->', '<p>x</p>'],
  ['table with colspan', '<table><tbody><tr><td colspan="2">a</td></tr></tbody></table>', '<table><tbody><tr><td colspan="2">a</td></tr></tbody></table>'],
  ['picture from a data address', `<p><img src="${PNG}" alt="dot"></p>`, `<p><img src="${PNG}" alt="dot"></p>`],
  ['link to an https address', '<p><a href="https://example.com/a?b=1#c">x</a></p>', '<p><a href="https://example.com/a?b=1#c">x</a></p>'],
  ['span with an unknown class is unwrapped', '<p>a<span class="MsoNormal">b</span>c</p>', '<p>abc</p>'],
  ['mso- property goes, colour stays', '<p><span style="mso-bidi-font-family: Arial; color: red">x</span></p>', '<p><span style="color: red;">x</span></p>'],
  ['engine-prefixed properties and the caret colour go', '<h1 style="caret-color: rgb(0, 0, 0); color: red; -webkit-text-stroke-width: 0px; -webkit-tap-highlight-color: rgba(0, 0, 0, 0.4)">x</h1>', '<h1 style="color: red;">x</h1>'],
  ['position and white-space go', '<p><b style="position: fixed; top: 0; white-space: nowrap">x</b></p>', '<p><b style="top: 0px;">x</b></p>'],
  ['only kept classes remain', '<p class="title  foo">t</p><hr class="x page-break"><p class="bar">u</p>', '<p class="title">t</p><hr class="page-break"><p>u</p>'],
  ['prefixed office elements are unwrapped', '<p>a<o:p>b</o:p></p>', '<p>ab</p>'],
  ['ids, handlers, data and editing attributes', '<p id="x" onclick="f()" data-a="1" contenteditable="true" ONMOUSEOVER="g()" title="t">x</p>', '<p title="t">x</p>'],
  ['other elements and attributes pass', '<ul><li><a href="#top" title="up">a</a></li></ul><blockquote lang="fr">b</blockquote>', '<ul><li><a href="#top" title="up">a</a></li></ul><blockquote lang="fr">b</blockquote>'],
  // White space of foreign HTML, collapsed as a browser shows it.
  ['runs around and between words', '<p>\n\t  one \r\n\t two  \n</p>', '<p>one two</p>'],
  ['pre keeps every space', '<pre>  a   b  </pre>', '<pre>  a   b  </pre>'],
  ['one space between bold and italic', '<p><b>a</b> <i>b</i></p>', '<p><b>a</b> <i>b</i></p>'],
  ['no-break spaces stay', '<p>a\u00a0\u00a0b</p>', '<p>a&nbsp;&nbsp;b</p>'],
  ['space next to a line break', '<p>a <br> b</p>', '<p>a<br>b</p>'],
  ['blank text between blocks', '<div>\n  <p>a</p>\n  <p>b</p>\n</div>', '<div><p>a</p><p>b</p></div>'],
  ['text under a white-space style keeps its spaces', '<p><span style="white-space: pre-wrap">a   b</span></p>', '<p>a   b</p>'],
  ['edges of the fragment are trimmed', '\n  <p>a</p>  \n', '<p>a</p>'],
  // Collapsing across inline edges: each pair shows one space in a browser.
  ['a space on both sides of an unwrapped span', '<p>a <span class="x"> b</span></p>', '<p>a b</p>'],
  ['a space on both sides of a removed comment', '<p>a <!-- c --> b</p>', '<p>a b</p>'],
  ['a space at the start of a line inside bold', '<p><b> a</b> b <i> </i></p>', '<p><b>a</b> b<i></i></p>'],
  ['a space after a picture stays', `<p><img src="${PNG}"> a</p>`, `<p><img src="${PNG}"> a</p>`],
  // A pasted inline fragment meets the document's text at its edges: the spaces there stay.
  ['edge spaces of an inline fragment stay (pasted text must not run into its neighbours)', '<i>new </i>', '<i>new </i>'],
  ['a leading space inside an inline fragment stays', '<b> word</b>', '<b> word</b>'],
  // Hostile addresses: read as the browser reads them.
  ['script scheme in mixed case after spaces', '<a href="  JaVaScRiPt:alert(1)">x</a>', '<a>x</a>'],
  ['script scheme split by a tab entity', '<a href="java&#9;script:alert(1)">x</a>', '<a>x</a>'],
  ['script scheme split by a line feed', '<a href="jav&#10;ascript:alert(1)">x</a>', '<a>x</a>'],
  ['script scheme split by a carriage return', '<a href="javas&#13;cript:alert(1)">x</a>', '<a>x</a>'],
  ['script scheme after control characters', '<a href="&#1;&#31; javascript:alert(1)">x</a>', '<a>x</a>'],
  ['script scheme with a colon entity', '<a href="javascript&colon;alert(1)">x</a>', '<a>x</a>'],
  ['vbscript scheme', '<a href="VBScript:msgbox(1)">x</a>', '<a>x</a>'],
  ['script scheme as a picture source', '<img src="javascript:alert(1)" alt="a">', '<img alt="a">'],
  ['vbscript scheme as a picture source behind a tab', '<img src="vb&#9;script:msgbox(1)" alt="a">', '<img alt="a">'],
  // Every other address stays, so a file opened and saved again keeps its links and
  // pictures: the window, not the cleaner, decides what is fetched or followed.
  ['relative picture sources are kept', '<img src="images/a.png" alt="r"><img src="../b%20c.png"><img src="/d.png">', '<img src="images/a.png" alt="r"><img src="../b%20c.png"><img src="/d.png">'],
  ['file picture sources are kept', '<img src="file:///home/a.png" alt="f">', '<img src="file:///home/a.png" alt="f">'],
  ['web, blob and data picture sources are kept', '<img src="https://example.com/a.png"><img src="blob:https://example.com/1"><img src="http://example.com/b.png">', '<img src="https://example.com/a.png"><img src="blob:https://example.com/1"><img src="http://example.com/b.png">'],
  ['telephone, file, data and the program\'s own links are kept', '<a href="tel:+441234567">t</a><a href="file:///etc/hosts">f</a><a href="data:text/plain,hi">d</a><a href="brinmorwrite://localhost/">b</a>', '<a href="tel:+441234567">t</a><a href="file:///etc/hosts">f</a><a href="data:text/plain,hi">d</a><a href="brinmorwrite://localhost/">b</a>'],
  ['mail, ftp, relative and fragment links are kept', '<a href="MAILTO:a@example.com">m</a><a href="ftp://example.com/f">f</a><a href="notes/a.html">r</a><a href="#s2">s</a>', '<a href="MAILTO:a@example.com">m</a><a href="ftp://example.com/f">f</a><a href="notes/a.html">r</a><a href="#s2">s</a>'],
  ['a scheme-like word after a slash is a relative link', '<a href="./javascript:x">r</a>', '<a href="./javascript:x">r</a>'],
  // Hostile markup.
  ['handlers on a picture', `<img src="${PNG}" onerror="alert(1)" OnLoad="alert(2)">`, `<img src="${PNG}">`],
  ['svg with script and handlers', '<p>a<svg onload="alert(1)"><script>alert(2)</script><a xlink:href="javascript:alert(3)"><text>t</text></a></svg>b</p>', '<p>ab</p>'],
  ['math with a link', '<p>a<math><mi xlink:href="javascript:alert(1)">x</mi><mtext><img src=x onerror=alert(1)></mtext></math>b</p>', '<p>ab</p>'],
  ['nested templates', '<template><template><img src=x onerror=alert(1)></template></template><p>ok</p>', '<p>ok</p>'],
  ['noscript that hides a tag in an attribute', '<div><noscript><p title="</noscript><img src=x onerror=alert(1)>"></p></noscript></div><p>ok</p>', '<div></div><p>ok</p>'],
  // Before the body the parser ends the noscript at the p: the hidden tag stays attribute text.
  ['noscript at the start of a fragment', '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></p></noscript><p>ok</p>', '<p title="&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;"></p><p>ok</p>'],
  ['style, link, meta and base', '<style>p{}</style><link rel="stylesheet" href="x.css"><meta http-equiv="refresh" content="0;url=https://example.com/"><base href="https://example.com/"><p>ok</p>', '<p>ok</p>'],
  ['object, embed, applet, video, audio, canvas', '<object data="x"></object><embed src="x"><applet code="x"></applet><video src="x"></video><audio src="x"></audio><canvas></canvas><p>ok</p>', '<p>ok</p>'],
  ['frameset', '<frameset><frame src="x"></frameset>', ''],
  // The editor's font markers cannot come from outside.
  ['marker font face', '<p><font face="daviridurodoviru0">x</font></p>', '<p>x</p>'],
  ['marker font face in another case, with a colour', '<p><font face="DaviriDurodoviru3" color="#ff0000">x</font></p>', '<p><font color="#ff0000">x</font></p>'],
  ['marker family in a style', '<p><span style="font-family: daviridurodoviru0; color: red">x</span><span style="font-family: daviridurodoviru1">y</span></p>', '<p><span style="color: red;">x</span>y</p>'],
  ['an ordinary font face stays', '<p><font face="Arial">x</font></p>', '<p><font face="Arial">x</font></p>'],
];

test('foreign fragments are cleaned', async ({ page }) => {
  const m = await loadSanitizer(page);
  const results = await m.evaluate((mod, list) => list.map(([, html]) => mod.sanitizeFragment(html)), FRAGMENTS);
  FRAGMENTS.forEach(([name, , expected], i) => expect.soft(results[i], name).toBe(expected));
});

test('cleaning twice changes nothing more', async ({ page }) => {
  const m = await loadSanitizer(page);
  // Text under a white-space style keeps its spaces only once: the style itself is removed.
  const inputs = FRAGMENTS.filter(([name]) => !name.includes('white-space style')).map(([, html]) => html);
  const pairs = await m.evaluate((mod, list) => {
    return list.map((html) => {
      const once = mod.sanitizeFragment(html);
      return [once, mod.sanitizeFragment(once)];
    });
  }, inputs);
  pairs.forEach(([once, twice], i) => expect.soft(twice, inputs[i]).toBe(once));
});

test('fragments copied in the editor keep their white space', async ({ page }) => {
  const m = await loadSanitizer(page);
  const [marked, foreign, marker] = await m.evaluate((mod) => {
    const body = '<p>a   b</p><p>  c </p>';
    return [mod.sanitizeFragment(mod.FRAGMENT_MARKER + body), mod.sanitizeFragment(body), mod.FRAGMENT_MARKER];
  });
  expect(marker).toBe('<span data-brinmorwrite-fragment></span>');
  expect(marked).toBe('<p>a   b</p><p>  c </p>');
  expect(foreign).toBe('<p>a b</p><p>c</p>');
});

test('cleaning happens in place, without running anything', async ({ page }) => {
  const m = await loadSanitizer(page);
  const outcome = await m.evaluate(async (mod) => {
    window.__fired = [];
    const doc = new DOMParser().parseFromString(
      '<div><p id="k"> a   b </p><img src="data:image/png;base64,AAAA" onerror="window.__fired.push(\'img\')"></div>',
      'text/html',
    );
    const root = doc.body.firstElementChild!;
    const same = mod.sanitizeHtml(root, { collapse: false }) === root;
    const fragment = mod.sanitizeFragment('<img src="data:image/png;base64,AAAA" onerror="window.__fired.push(\'fragment\')">');
    // Give a broken picture time to report its error, had it been loaded.
    await new Promise((resolve) => setTimeout(resolve, 200));
    return { same, html: root.outerHTML, fragment, fired: window.__fired };
  });
  expect(outcome).toEqual({
    same: true,
    html: '<div><p> a   b </p><img src="data:image/png;base64,AAAA"></div>',
    fragment: '<img src="data:image/png;base64,AAAA">',
    fired: [],
  });
});

test('text is escaped for HTML', async ({ page }) => {
  const m = await loadSanitizer(page);
  expect(await m.evaluate((mod) => mod.escapeHtml('&lt;<a>'))).toBe('&amp;lt;&lt;a&gt;');
});

test('the block element set', async ({ page }) => {
  const m = await loadSanitizer(page);
  const tags = await m.evaluate((mod) => Array.from(mod.BLOCK_TAGS).sort());
  expect(tags).toEqual(
    'ARTICLE ASIDE BLOCKQUOTE DD DIV DL DT FIGCAPTION FIGURE FOOTER H1 H2 H3 H4 H5 H6 HEADER HR LI MAIN NAV OL P PRE SECTION TABLE TBODY TD TFOOT TH THEAD TR UL'.split(' '),
  );
});
