// History snapshots kept per top-level child: every entry's HTML, the
// editor's answer and the flow after an undo, redo or jump must equal what
// serialising the whole flow gives (`flow.innerHTML`, the reference), over
// random documents and random steps, pictures with large data addresses
// among them; a restore keeps the children it need not replace; entries
// share a picture's address.
import { test, expect, pageModule } from './fixtures';
import { openEditor } from './editor_harness';

test.describe('history snapshots per child', () => {
  for (const seed of [1, 2, 3, 4]) {
    test(`entries, answers and restored flows equal whole-flow serialisation (seed ${seed})`, async ({ page }) => {
      test.setTimeout(120_000);
      await openEditor(page);
      const problems = await page.evaluate(async (seed) => {
        const { editor, clock } = window.bench;
        const flow = editor.flow;
        const history = editor.history;
        let state = seed * 7919;
        const random = (n: number) => {
          state = (state * 1103515245 + 12345) % 2147483648;
          // The low bits of this generator repeat quickly.
          return Math.floor(state / 65536) % n;
        };
        // Characters the serialiser must escape as innerHTML does.
        const words = 'a b&c <tag> x\u00a0y "quoted" it\'s run on'.split(' ');
        const text = () => {
          const parts: string[] = [];
          for (let i = 0, n = 1 + random(12); i < n; i++) parts.push(words[random(words.length)]!);
          return parts.join(' ');
        };
        // Large data addresses, one of them with characters an attribute escapes, and small ones; the
        // control character of the mark stands in the serialiser's way.
        const filler = (n: number) => Array.from({ length: n }, (_, i) => 'QUJD'[(i * 7 + n) % 4]).join('');
        const addresses = [
          `data:image/png;base64,${filler(1500)}`,
          `data:image/gif;base64,${filler(2400)}=`,
          `data:text/plain,a&b"c<d>\u00a0${filler(1200)}`,
          'data:image/png;base64,QUJD',
          'data:image/png;base64,QU\u0001JD',
          `data:image/png;base64,${filler(1100)}\u0001${filler(100)}`,
        ];
        const picture = () => {
          const img = document.createElement('img');
          img.setAttribute('src', addresses[random(addresses.length)]!);
          if (random(2)) img.setAttribute('width', String(10 + random(90)));
          img.setAttribute('alt', random(2) ? '' : text());
          return img;
        };
        const makeBlock = (): Node => {
          const kind = random(17);
          if (kind >= 14) {
            // A paragraph with pictures among its words, or a bare picture.
            if (kind === 16) return picture();
            const p = document.createElement('p');
            p.append(text(), picture());
            if (random(2)) p.append(text(), picture());
            return p;
          }
          const make = (tag: string) => {
            const el = document.createElement(tag);
            el.textContent = text();
            return el;
          };
          if (kind === 0) return document.createElement('hr');
          if (kind === 1) {
            const list = document.createElement(random(2) ? 'ul' : 'ol');
            for (let i = 0, n = 1 + random(4); i < n; i++) list.append(make('li'));
            return list;
          }
          if (kind === 2) {
            const table = document.createElement('table');
            for (let r = 0, n = 1 + random(3); r < n; r++) {
              const row = table.insertRow();
              for (let c = 0; c < 2; c++) row.insertCell().textContent = text();
            }
            return table;
          }
          if (kind === 3) return document.createTextNode(text());
          if (kind === 4) return document.createComment(text());
          if (kind === 5) return make('h2');
          const p = make('p');
          if (random(3) === 0) {
            const b = document.createElement('b');
            b.textContent = text();
            p.append(b);
          }
          return p;
        };
        // A child removed by one step, which a later step may change and put back.
        let away: ChildNode | null = null;
        const change = () => {
          const children = [...flow.childNodes];
          const target = children[random(children.length)]!;
          const element = target instanceof HTMLElement ? target : null;
          switch (random(8)) {
            case 0:
              target.before(makeBlock());
              break;
            case 1:
              if (children.length > 1) {
                target.remove();
                away = target;
              }
              break;
            case 2: {
              // Deep inside a child: its text, or an item of a list.
              const inner = element?.querySelector('li, td, b') ?? element;
              const img = element?.querySelector('img') ?? (element instanceof HTMLImageElement ? element : null);
              // A picture resized, or given another address, keeps its place among the words.
              if (img && random(2)) img.setAttribute(random(2) ? 'width' : 'src', random(2) ? String(random(200)) : addresses[random(addresses.length)]!);
              else if (inner) inner.textContent = text();
              break;
            }
            case 3:
              element?.setAttribute('style', `margin-top:${random(30)}px`);
              break;
            case 4:
              // Two children swap places: the moved one keeps its nodes.
              target.nextSibling?.after(target);
              break;
            case 5: {
              // A child taken out, changed while away, and put back.
              const back = away ?? target;
              const next = target.nextSibling;
              back.remove();
              if (back instanceof Element) back.append(text());
              else back.textContent += text();
              flow.insertBefore(back, back === target ? next : target);
              away = null;
              break;
            }
            case 6:
              // No change at all: the step only moves the selection.
              break;
            default:
              target.after(makeBlock());
          }
        };

        editor.load(Array.from({ length: 40 }, () => '<p>start</p>').join(''), 'Open');
        for (let i = 0; i < 40; i++) flow.append(makeBlock());
        editor.commit('Edit');

        // What each entry would hold had the whole flow been serialised at its step.
        const expected = new Map<object, string>();
        expected.set(history.states[0]!, history.states[0]!.html);
        expected.set(history.current!, flow.innerHTML);
        const problems: string[] = [];
        const check = (step: string) => {
          if (editor.html !== flow.innerHTML) problems.push(`${step}: the editor's html differs from the flow`);
          for (const [i, entry] of history.states.entries()) {
            if (entry.html !== expected.get(entry)) problems.push(`${step}: entry ${i} differs`);
          }
          if (flow.innerHTML !== expected.get(history.current!)) problems.push(`${step}: the flow differs from its entry`);
        };
        for (let step = 0; step < 150 && problems.length === 0; step++) {
          const action = random(11);
          if (action === 10) {
            // A change made outside `edit`, so nothing tidies the flow before it is recorded.
            change();
            if (editor.html !== flow.innerHTML) problems.push(`step ${step}: the editor's html differs before the step`);
            editor.commit('Edit');
            expected.set(history.current!, flow.innerHTML);
          } else if (action < 6) {
            clock.now += random(2) ? 500 : 3000;
            editor.edit('Edit', () => change(), { coalesce: random(2) ? 'typing' : null });
            expected.set(history.current!, flow.innerHTML);
          } else if (action === 6) {
            history.undo();
          } else if (action === 7) {
            history.redo();
          } else if (action === 8) {
            history.jumpTo(random(history.states.length));
          } else {
            // A change that fails is rolled back to the flow before it.
            const before = flow.innerHTML;
            try {
              editor.edit('Edit', () => {
                change();
                throw new Error('no');
              });
            } catch {
              // expected
            }
            if (flow.innerHTML !== before) problems.push(`step ${step}: a failed change was not rolled back`);
          }
          check(`step ${step} (${action})`);
          if (step % 10 === 0) await new Promise((resolve) => setTimeout(resolve, 0));
        }
        return problems;
      }, seed);
      expect(problems).toEqual([]);
    });
  }

  test('the parts stay the same list while the flow stays, and a change takes new parts for the changed children alone', async ({ page }) => {
    await openEditor(page);
    const parts = await pageModule<typeof import('../../web/editor/flow_parts')>(page, 'web/editor/flow_parts.ts');
    const childChanges = await pageModule<typeof import('../../web/editor/flow_child_changes')>(page, 'web/editor/flow_child_changes.ts');
    const seen = await page.evaluate(([m, c]) => {
      const flow = document.createElement('div');
      flow.innerHTML = '<p>zero</p><p>one <b>bold</b></p><p>two</p><p>three</p><ul><li>four</li></ul>';
      document.body.append(flow);
      const serializer = new m.FlowSerializer(new c.FlowChildChanges(flow));
      let last = serializer.parts();
      const steps: [string, () => void][] = [
        ['nothing', () => {}],
        ['text typed into the third child', () => ((flow.children[2]!.firstChild as Text).data += '!')],
        ['a style on the fourth, a word in the second', () => {
          flow.children[3]!.setAttribute('style', 'color: red');
          flow.children[1]!.querySelector('b')!.textContent = 'bolder';
        }],
        ['an item added to the list', () => flow.children[4]!.append(Object.assign(document.createElement('li'), { textContent: 'five' }))],
        ['a child changed, then taken out', () => {
          (flow.children[0]!.firstChild as Text).data = 'gone';
          flow.children[0]!.remove();
        }],
        ['a child moved to the end', () => flow.append(flow.children[0]!)],
      ];
      return steps.map(([name, step]) => {
        const before = last;
        step();
        last = serializer.parts();
        return {
          name,
          sameList: last === before,
          joined: m.joinParts(last) === flow.innerHTML,
          // Parts of the children that kept their place and contents are the very strings taken before.
          kept: last.filter((part, i) => part === before[i]).length,
        };
      });
    }, [parts, childChanges] as const);
    expect(seen).toEqual([
      { name: 'nothing', sameList: true, joined: true, kept: 5 },
      { name: 'text typed into the third child', sameList: false, joined: true, kept: 4 },
      { name: 'a style on the fourth, a word in the second', sameList: false, joined: true, kept: 3 },
      { name: 'an item added to the list', sameList: false, joined: true, kept: 4 },
      { name: 'a child changed, then taken out', sameList: false, joined: true, kept: 0 },
      { name: 'a child moved to the end', sameList: false, joined: true, kept: 0 },
    ]);
  });

  // A child that differs only inside takes its old contents back; one whose own attributes differ is replaced.
  const restores: { name: string; change: string; replaced: number[] }[] = [
    { name: 'typing', change: 'text', replaced: [] },
    { name: 'a style of the paragraph', change: 'style', replaced: [250] },
  ];
  for (const { name, change, replaced } of restores) {
    test(`undoing ${name} keeps the other paragraphs' nodes and the page count`, async ({ page }) => {
      await openEditor(page);
      const outcome = await page.evaluate((change) => {
        const { editor } = window.bench;
        editor.load(Array.from({ length: 300 }, (_, i) => `<p>paragraph ${i}</p>`).join(''), 'Open');
        editor.paginator.flush();
        const before = [...editor.flow.children];
        const pages = editor.paginator.pages;
        const target = editor.flow.children[250]!;
        editor.edit('Edit', () => (change === 'text' ? target.append('x') : target.setAttribute('style', 'color: red')));
        editor.history.undo();
        const after = [...editor.flow.children];
        editor.paginator.flush();
        return {
          replaced: after.flatMap((child, i) => (child === before[i] ? [] : [i])),
          html: after[250]!.outerHTML,
          pages: editor.paginator.pages === pages,
        };
      }, change);
      expect(outcome).toEqual({ replaced, html: '<p>paragraph 250</p>', pages: true });
    });
  }

  test('every entry that serialised a picture\'s paragraph held its own copy of the data address: they share it as a piece of its own', async ({ page }) => {
    await openEditor(page);
    const entries = await page.evaluate(() => {
      const { editor, clock } = window.bench;
      editor.load('<p>before</p><p>words</p><p>after</p>', 'Open');
      const src = `data:image/png;base64,${'QUJD'.repeat(4096)}`;
      const paragraph = editor.flow.children[1]!;
      editor.edit('Insert picture', () => {
        const img = document.createElement('img');
        img.setAttribute('src', src);
        paragraph.append(img);
      });
      for (const typed of [' one', ' two']) {
        clock.now += 3000;
        editor.edit('Typing', () => paragraph.append(typed), { coalesce: 'typing' });
      }
      return editor.history.states.slice(1).map((entry) => {
        const part = entry.parts[1]!;
        return { label: entry.label, pieces: Array.isArray(part) ? part.filter((piece) => piece === src).length : 0, html: entry.html.includes(src) };
      });
    });
    expect(entries).toEqual(['Insert picture', 'Typing', 'Typing'].map((label) => ({ label, pieces: 1, html: true })));
  });
});
