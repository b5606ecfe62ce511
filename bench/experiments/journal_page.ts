// Journal experiment, the half that runs inside the page: what one journal
// style element (one margin rule, appended after the page-rules sheet) costs
// with its position read, on flows of different mixes of blocks, with and
// without standing rules in the sheet. Not shipped; bench/experiments/restyle.mjs
// drives it in both engines with --journal.

import { bookHtml } from '../book.mjs';
import { paragraphs } from '../paragraphs.mjs';
import { bareFlow } from './bare_flow';
import { median } from '../median.mjs';

export type FlowMix =
  | 'paragraphs'
  | 'headings'
  | 'lists'
  | 'tables'
  | 'divs'
  | 'bold'
  | 'links'
  | 'book'
  | 'book-without-headings'
  | 'book-without-lists'
  | 'book-without-tables'
  | 'book-without-inline';

export interface JournalOptions {
  blocks: number;
  mixes: FlowMix[];
  iterations: number;
  /** Page breaks only before paragraphs, so that no other kind of block has a rule. */
  paragraphBreaksOnly?: boolean;
  only?: string[];
}

/** Rules kept in the sheet through every write of a variant. */
interface Standing {
  name: string;
  rules: (units: readonly Unit[]) => string[];
}

interface Unit {
  el: HTMLElement;
  selector: string;
}

/** Paragraphs with one block of another kind after every 24. */
function mixedHtml(mix: FlowMix, blocks: number): string {
  if (mix === 'book') return bookHtml(blocks);
  if (mix.startsWith('book-without-')) {
    const book = bookHtml(blocks);
    if (mix === 'book-without-headings') return book.replace(/<h2>(.*?)<\/h2>/g, '<p>$1</p>');
    if (mix === 'book-without-lists') return book.replace(/<ol><li>(.*?)<\/li><li>(.*?)<\/li><\/ol>/g, '<p>$1</p><p>$2</p>');
    if (mix === 'book-without-tables') return book.replace(/<table>.*?<\/table>/g, '<p>Apples 3</p>');
    return book.replace(/<\/?(b|em|a)( [^>]*)?>/g, '');
  }
  const paras = paragraphs(blocks).split('</p>').filter(Boolean).map((p) => `${p}</p>`);
  if (mix === 'bold') return paras.map((p) => p.replace('Paragraph', '<b>Paragraph</b>')).join('');
  if (mix === 'links') return paras.map((p, i) => p.replace('Paragraph', `<a href="https://example.com/${i}">Paragraph</a>`)).join('');
  const other: Record<'paragraphs' | 'headings' | 'lists' | 'tables' | 'divs', string> = {
    paragraphs: '',
    headings: '<h2>A heading</h2>',
    lists: '<ol><li>Numbered point</li><li>Another point</li></ol>',
    tables: '<table><tbody><tr><td>Apples</td><td>3</td></tr></tbody></table>',
    divs: '<div>A division</div>',
  };
  const extra = other[mix as keyof typeof other];
  if (!extra) return paras.join('');
  return paras.map((p, i) => (i % 25 === 24 ? extra : p)).join('');
}

/** The layout units and their selectors, as the paginator addresses them. */
function unitsOf(flow: HTMLElement): Unit[] {
  const units: Unit[] = [];
  let i = 0;
  for (const child of flow.children) {
    i += 1;
    const selector = `#flow > ${child.localName}:nth-child(${i})`;
    if (child.localName === 'ol' || child.localName === 'ul') {
      let j = 0;
      for (const item of child.children) {
        j += 1;
        units.push({ el: item as HTMLElement, selector: `${selector} > ${item.localName}:nth-child(${j})` });
      }
    } else {
      units.push({ el: child as HTMLElement, selector });
    }
  }
  return units;
}

const tagsOf = (units: readonly Unit[]) => [...new Set(units.map((u) => u.el.parentElement!.id === 'flow' ? u.el.localName : u.el.parentElement!.localName))];

const STANDING: Standing[] = [
  { name: 'page breaks only', rules: () => [] },
  // A rule whose declarations are empty is dropped, and :nth-child(n+1) is never counted: neither caches an index.
  { name: '+ #flow > TAG:nth-child(2n) {} per tag', rules: (units) => tagsOf(units).map((t) => `#flow > ${t}:nth-child(2n) { }`) },
  { name: '+ #flow > :nth-child(n+1) { --i: 0 }', rules: () => ['#flow > :nth-child(n+1) { --i: 0; }'] },
  { name: '+ #flow > :nth-child(n+2) { --i: 0 }', rules: () => ['#flow > :nth-child(n+2) { --i: 0; }'] },
  { name: '+ #flow > TAG:nth-child(n+2) { --i: 0 } per tag', rules: (units) => tagsOf(units).map((t) => `#flow > ${t}:nth-child(n+2) { --i: 0; }`) },
];

export async function runJournal(options: JournalOptions): Promise<Record<string, unknown>> {
  const { blocks, iterations } = options;
  const { flow, sheet } = bareFlow();
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const results: Record<string, unknown> = {};

  for (const mix of options.mixes) {
    flow.innerHTML = mixedHtml(mix, blocks);
    const units = unitsOf(flow);
    const middle = Math.floor(units.length / 2);
    const unitOfTag = (tag: string) => {
      for (let k = middle; k < units.length; k++) if (units[k]!.el.localName === tag) return k;
      return -1;
    };
    // The rules a placed document holds: one every 15 units, as its page tops.
    const pageBreaks = units
      .filter((u, k) => k % 15 === 14 && (!options.paragraphBreaksOnly || u.el.localName === 'p'))
      .map((u) => `${u.selector} { margin-top: 30px !important; }`);
    const writes: { name: string; rule: (i: number) => string }[] = [
      { name: 'rule matching nothing', rule: (i) => `#flow > p:nth-child(${10_000_000 + i}) { margin-top: 40px !important; }` },
      { name: 'nothing: h2:nth-child', rule: (i) => `#flow > h2:nth-child(${10_000_000 + i}) { margin-top: 40px !important; }` },
      { name: 'nothing: other parent > p', rule: (i) => `#nowhere${i} > p { margin-top: 40px !important; }` },
      { name: 'nothing: p[data-none]', rule: (i) => `#flow > p[data-none${i}] { margin-top: 40px !important; }` },
      { name: 'nothing: .class', rule: (i) => `.none${i} { margin-top: 40px !important; }` },
      ...['p', 'h2', 'li']
        .map((tag) => ({ tag, k: unitOfTag(tag) }))
        .filter(({ k }) => k >= 0)
        .map(({ tag, k }) => ({
          name: `rule for a ${tag}`,
          rule: (i: number) => `${units[k + 30 * i]?.selector ?? units[k]!.selector} { margin-top: ${40 + i}px !important; }`,
        })),
    ];
    for (const standing of STANDING) {
      for (const write of writes) {
        const name = `${mix} | ${standing.name} | ${write.name}`;
        if (options.only && !options.only.some((o) => name.includes(o))) continue;
        for (let i = sheet.cssRules.length - 1; i >= 0; i--) sheet.deleteRule(i);
        for (const rule of [...pageBreaks, ...standing.rules(units)]) sheet.insertRule(rule, sheet.cssRules.length);
        // The journal's cheap path starts from a restyle that changed the sheet and appended an element.
        const journal: HTMLStyleElement[] = [];
        const append = (text: string) => {
          const el = document.createElement('style');
          el.textContent = text;
          document.head.append(el);
          journal.push(el);
        };
        const restyleStart = performance.now();
        append('');
        void flow.offsetHeight;
        const restyleMs = performance.now() - restyleStart;
        await settle();
        const times: number[] = [];
        const probe = units[middle]!.el;
        for (let i = 0; i < iterations; i++) {
          const start = performance.now();
          append(write.rule(i));
          void probe.offsetTop;
          times.push(performance.now() - start);
        }
        results[name] = { medianMs: median(times), minMs: Math.min(...times), maxMs: Math.max(...times), restyleMs };
        for (const el of journal) el.remove();
        void flow.offsetHeight;
        await settle();
      }
    }
  }
  return { engine: navigator.userAgent, blocks, results };
}

globalThis.brinmorJournal = runJournal;
