// Joining a Word part's neighbouring runs of one look. It once moved each run's
// text into the first run and then called normalize(), which WebKit does in time
// quadratic in the runs (a paragraph of 100,000 runs took minutes); the join
// that sets each element's children once must give exactly what that did.
import { test, expect, pageModule } from './fixtures';

type CleanupModule = typeof import('../../web/formats/docx_read/docx_cleanup');

test('joining runs gives what joining them one by one and normalising gave, on random parts', async ({ page }) => {
  await page.goto('/');
  const cleanup = await pageModule<CleanupModule>(page, 'web/formats/docx_read/docx_cleanup.ts');
  const differences = await cleanup.evaluate((m) => {
    // The join as it was: each follower's children moved into the first of a run, then normalize().
    const MERGEABLE = new Set(['span', 'b', 'i', 'u', 's', 'sup', 'sub']);
    const mergeable = (a: Node, b: Node | null): b is Element =>
      a instanceof Element &&
      b instanceof Element &&
      a.localName === b.localName &&
      MERGEABLE.has(a.localName) &&
      a.getAttribute('style') === b.getAttribute('style');
    const mergeSiblings = (element: Element): void => {
      for (let child = element.firstChild; child; child = child.nextSibling) {
        if (!(child instanceof Element)) continue;
        for (let next = child.nextSibling; mergeable(child, next); next = child.nextSibling) {
          child.append(...Array.from(next.childNodes));
          next.remove();
        }
        mergeSiblings(child);
      }
    };
    const oneByOne = (element: Element): void => {
      mergeSiblings(element);
      element.normalize();
    };

    let seed = 7;
    const random = (n: number): number => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const TAGS = ['span', 'b', 'i', 'u', 's', 'sup', 'sub', 'a', 'p'];
    const STYLES = [null, null, 'color: red', 'color: blue'];
    const TEXTS = ['', 'x', ' y', 'zz'];
    const fill = (doc: Document, parent: Node, depth: number): void => {
      const count = random(7);
      for (let i = 0; i < count; i++) {
        if (depth === 0 || random(3) === 0) {
          parent.appendChild(doc.createTextNode(TEXTS[random(TEXTS.length)]!));
          continue;
        }
        const element = doc.createElement(TAGS[random(TAGS.length)]!);
        const style = STYLES[random(STYLES.length)];
        if (style) element.setAttribute('style', style);
        fill(doc, element, depth - 1);
        parent.appendChild(element);
      }
    };
    const serialised = (body: HTMLElement): string =>
      // Text node boundaries count too: innerHTML alone would hide them.
      JSON.stringify(Array.from(body.querySelectorAll('*')).map((el) => Array.from(el.childNodes).map((n) => n.nodeName + (n instanceof Text ? n.data : ''))));

    const found: string[] = [];
    for (let round = 0; round < 400; round++) {
      const doc = document.implementation.createHTMLDocument('');
      fill(doc, doc.body, 4);
      const before = doc.body.innerHTML;
      const old = doc.body.cloneNode(true) as HTMLElement;
      oneByOne(old);
      m.mergeAdjacentInlines(doc.body);
      if (doc.body.innerHTML !== old.innerHTML || serialised(doc.body) !== serialised(old)) found.push(before);
    }
    return found;
  });
  expect(differences).toEqual([]);
});

test('a paragraph of 100,000 runs of one look becomes one run of one text', async ({ page }) => {
  await page.goto('/');
  const cleanup = await pageModule<CleanupModule>(page, 'web/formats/docx_read/docx_cleanup.ts');
  const children = await cleanup.evaluate((m) => {
    const doc = document.implementation.createHTMLDocument('');
    const p = doc.createElement('p');
    for (let i = 0; i < 100_000; i++) p.append(Object.assign(doc.createElement('b'), { textContent: 'x' }));
    doc.body.append(p);
    m.mergeAdjacentInlines(doc.body);
    return Array.from(p.childNodes).map((node) => [node.nodeName, node.childNodes.length, node.textContent?.length]);
  });
  expect(children).toEqual([['B', 1, 100_000]]);
});
