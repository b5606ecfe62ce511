// Restyle experiment, the half that runs inside the page: what one margin
// write followed by one position read costs, for several ways of keeping the
// margins in the rules sheet, on a long flow of ordinary paragraphs. Not
// shipped; bench/experiments/restyle.mjs drives it in both engines.

import { paragraphs } from '../paragraphs.mjs';
import { bareFlow } from './bare_flow';
import { median } from '../median.mjs';

export interface RestyleOptions {
  paragraphs: number;
  /** Rules already in the sheet, spread over the flow, as a long document's page breaks would be. */
  background: number;
  iterations: number;
  only?: string[];
}

interface Variant {
  name: string;
  /** Flow-children CSS this variant lays out with (in the document's own sheet). */
  childCss?: string;
  prepare(ks: number[]): void;
  write(k: number, px: number, i: number): void;
  cleanup(): void;
}

export async function runRestyle(options: RestyleOptions): Promise<Record<string, unknown>> {
  const { paragraphs: n, background, iterations } = options;
  // The variants' own look of the flow's children, before the rules sheet.
  const extra = document.createElement('style');
  const { flow, sheet } = bareFlow([extra]);
  flow.innerHTML = paragraphs(n);
  const children = flow.children;
  const sel = (k: number) => `#flow > p:nth-child(${k + 1})`;
  const tops = () => Array.from(children, (c) => (c as HTMLElement).offsetTop);

  // Rules that stand for page breaks elsewhere in the document.
  const step = background > 0 ? Math.floor(n / background) : 0;
  for (let j = 0; j < background; j++) {
    sheet.insertRule(`${sel(j * step + 3)} { margin-top: 30px !important; }`, sheet.cssRules.length);
  }

  const ruleFor = new Map<number, CSSStyleRule>();
  const inserted: CSSRule[] = [];
  const dropInserted = () => {
    for (let i = sheet.cssRules.length - 1; i >= 0; i--) if (inserted.includes(sheet.cssRules[i]!)) sheet.deleteRule(i);
    inserted.length = 0;
    ruleFor.clear();
  };
  const add = (text: string): CSSRule => {
    const rule = sheet.cssRules[sheet.insertRule(text, sheet.cssRules.length)]!;
    inserted.push(rule);
    return rule;
  };
  let flowRule: CSSStyleRule | null = null;

  const setPropWith = (name: string, selector: (k: number) => string, childCss?: string): Variant => ({
    name,
    childCss,
    prepare: (ks) => ks.forEach((k) => ruleFor.set(k, add(`${selector(k)} { }`) as CSSStyleRule)),
    write: (k, px) => ruleFor.get(k)!.style.setProperty('margin-top', `${px}px`, 'important'),
    cleanup: dropInserted,
  });

  const variants: Variant[] = [
    {
      name: 'inline style (reference: layout only, not allowed)',
      prepare: () => {},
      write: (k, px) => ((children[k] as HTMLElement).style.marginTop = `${px}px`),
      cleanup: () => Array.from(children, (c) => (c as HTMLElement).style.removeProperty('margin-top')),
    },
    setPropWith('setProperty on existing rule (today)', sel),
    {
      name: 'insertRule per write',
      prepare: () => {},
      write: (k, px) => void add(`${sel(k)} { margin-top: ${px}px !important; }`),
      cleanup: dropInserted,
    },
    {
      name: 'deleteRule + insertRule per write',
      prepare: () => {},
      write: (k, px) => {
        const old = ruleFor.get(k);
        if (old) {
          const at = Array.prototype.indexOf.call(sheet.cssRules, old);
          sheet.deleteRule(at);
        }
        ruleFor.set(k, add(`${sel(k)} { margin-top: ${px}px !important; }`) as CSSStyleRule);
      },
      cleanup: dropInserted,
    },
    {
      name: 'new adopted sheet per write',
      prepare: () => {},
      write: (k, px) => {
        const s = new CSSStyleSheet();
        s.insertRule(`${sel(k)} { margin-top: ${px}px !important; }`);
        document.adoptedStyleSheets = [...document.adoptedStyleSheets, s];
      },
      cleanup: () => void (document.adoptedStyleSheets = []),
    },
    {
      name: 'new style element per write',
      prepare: () => {},
      write: (k, px) => {
        const e = document.createElement('style');
        e.className = 'restyle-extra';
        e.textContent = `${sel(k)} { margin-top: ${px}px !important; }`;
        document.head.append(e);
      },
      cleanup: () => document.querySelectorAll('style.restyle-extra').forEach((e) => e.remove()),
    },
    setPropWith('selector #flow > :nth-child(k)', (k) => `#flow > :nth-child(${k + 1})`),
    setPropWith('selector #flow > p:nth-child(k of p)', (k) => `#flow > p:nth-child(${k + 1} of p)`),
    setPropWith('selector #flow > p:nth-child(k):not(.x)', (k) => `#flow > p:nth-child(${k + 1}):not(.x)`),
    setPropWith('selector p:nth-child(k) (no parent)', (k) => `p:nth-child(${k + 1})`),
    {
      name: 'inherited custom property on #flow rule',
      prepare: (ks) => {
        flowRule = add('#flow { }') as CSSStyleRule;
        ks.forEach((k) => add(`${sel(k)} { margin-top: var(--b${k}, 0px) !important; }`));
      },
      write: (k, px) => flowRule!.style.setProperty(`--b${k}`, `${px}px`),
      cleanup: () => {
        flowRule = null;
        dropInserted();
      },
    },
    {
      name: 'registered non-inherited property, child inherits explicitly',
      prepare: (ks) => {
        ks.forEach((k) => add(`@property --r${k} { syntax: '<length>'; inherits: false; initial-value: 0px; }`));
        flowRule = add('#flow { }') as CSSStyleRule;
        ks.forEach((k) => add(`${sel(k)} { --r${k}: inherit; margin-top: var(--r${k}) !important; }`));
      },
      write: (k, px) => flowRule!.style.setProperty(`--r${k}`, `${px}px`),
      cleanup: () => {
        flowRule = null;
        dropInserted();
      },
    },
    setPropWith('setProperty, children contain: layout style', sel, 'contain: layout style'),
    setPropWith('setProperty, children contain: layout', sel, 'contain: layout'),
    {
      name: 'inline style, children contain: layout (reference)',
      childCss: 'contain: layout',
      prepare: () => {},
      write: (k, px) => ((children[k] as HTMLElement).style.marginTop = `${px}px`),
      cleanup: () => Array.from(children, (c) => (c as HTMLElement).style.removeProperty('margin-top')),
    },
  ];

  const ks = Array.from({ length: iterations }, (_, i) => (Math.floor(n / 2) + 37 * i) % n);
  const results: Record<string, unknown> = {};
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  // Positions with every target carrying a margin, to check that a variant lays out the same.
  const reference = (() => {
    ks.forEach((k, i) => add(`${sel(k)} { margin-top: ${40 + i}px !important; }`));
    const t = tops();
    dropInserted();
    return t;
  })();
  flow.offsetTop;

  for (const v of variants) {
    if (options.only && !options.only.some((o) => v.name.includes(o))) continue;
    extra.textContent = v.childCss ? `#flow > * { ${v.childCss}; }` : '';
    v.prepare(ks);
    void flow.offsetHeight;
    await settle();
    const times: number[] = [];
    ks.forEach((k, i) => {
      const start = performance.now();
      v.write(k, 40 + i, i);
      void (children[k] as HTMLElement).offsetTop;
      times.push(performance.now() - start);
    });
    const after = tops();
    let differing = 0;
    for (let i = 0; i < after.length; i++) if (after[i] !== reference[i]) differing += 1;
    const tenth = Math.max(1, Math.floor(times.length / 10));
    results[v.name] = {
      medianMs: median(times),
      maxMs: Math.max(...times),
      minMs: Math.min(...times),
      firstTenthMs: median(times.slice(0, tenth)),
      lastTenthMs: median(times.slice(-tenth)),
      differing,
    };
    v.cleanup();
    extra.textContent = '';
    void flow.offsetHeight;
    await settle();
  }
  return { engine: navigator.userAgent, paragraphs: n, background, rules: sheet.cssRules.length, results };
}

globalThis.brinmorRestyle = runRestyle;
