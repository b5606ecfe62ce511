// The margin-top rules that push units to their pages.
//
// The "page-rules" sheet holds them, but in WebKitGTK any change to a sheet's
// contents rebuilds its rule sets and restyles the whole document (hundreds of
// milliseconds on a long one), while a newly appended style element is only
// matched against the elements its rules select. So writes go into small
// journal style elements appended after the sheet, where a later rule for the
// same selector wins; the journal is folded back into the sheet (one restyle)
// when the paginator finds it cheap or the page is idle.
//
// Measured in WebKitGTK: that cheap path holds only from a whole-page restyle
// that both changed a sheet's contents and added a style element. After the
// page loads, and after any other whole-page restyle (a cleared sheet, a
// change to the view rules), the next journal write therefore touches the
// sheet in the same task, before anything is laid out in between. A fold
// does that itself with an empty journal element, since it restyles the
// whole page anyway.
//
// A journal cannot delete a rule. Taking a rule off is written as a rule that
// gives the unit its own margin, read earlier from a unit of the same kind
// without a rule; when that margin is not known, the journal is folded and the
// rule deleted from the sheet itself.

export interface MarginRulesElements {
  styleEl: HTMLStyleElement;
  sheet: CSSStyleSheet;
}

interface Pin {
  margin: number;
  kind: string;
}

// Journal elements kept before they are folded regardless of cost.
const JOURNAL_LIMIT = 1024;

/** What decides a unit's own margin-top: its tag, class, inline style and those of its list. */
export function unitKind(el: Element): string {
  const own = `${el.localName}|${el.getAttribute('class') ?? ''}|${el.getAttribute('style') ?? ''}`;
  const parent = el.parentElement;
  if (parent && (parent.localName === 'ul' || parent.localName === 'ol')) {
    return `${own}|${parent.localName}|${parent.getAttribute('class') ?? ''}|${parent.getAttribute('style') ?? ''}`;
  }
  return own;
}

export class MarginRules {
  private readonly styleEl: HTMLStyleElement;
  private readonly sheet: CSSStyleSheet;
  /** The rules in the sheet itself, by selector, with the margin each was last given. */
  private readonly folded = new Map<string, { rule: CSSStyleRule; margin: number }>();
  /** The margin every selector with a rule in force gets, sheet and journal together. */
  private readonly inForce = new Map<string, number>();
  /** Selectors whose rule was taken off in the journal by giving the unit its own margin. */
  private readonly pins = new Map<string, Pin>();
  private readonly journal: HTMLStyleElement[] = [];
  /** Rules written into the journal since it was last dropped. */
  private journalRules = 0;
  /** Own margin-top by unit kind, read from units with no rule in force. */
  private readonly ownMargins = new Map<string, number>();
  private needsTouch = true;

  constructor({ styleEl, sheet }: MarginRulesElements) {
    this.styleEl = styleEl;
    this.sheet = sheet;
  }

  /** The margin of the selector's rule in force, or null without one. */
  margin(selector: string): number | null {
    return this.inForce.get(selector) ?? null;
  }

  /** True when the unit must have a rule taken off, or a pin for another kind mended, before it is measured. */
  needsLift(el: HTMLElement, selector: string): boolean {
    if (this.inForce.has(selector)) return true;
    const pin = this.pins.get(selector);
    return pin !== undefined && pin.kind !== unitKind(el);
  }

  /**
   * Notes a unit seen with no rule of its own in force, whose computed
   * margin-top is therefore its own, so the rule of a unit of that kind can be
   * taken off later without deleting it from the sheet.
   */
  learnOwnMargin(el: HTMLElement, selector: string, computed?: CSSStyleDeclaration): void {
    if (this.inForce.has(selector)) return;
    const kind = unitKind(el);
    const pin = this.pins.get(selector);
    // A pin for another kind holds the wrong margin; `lift` mends it first.
    if (pin && pin.kind !== kind) return;
    if (this.ownMargins.has(kind)) return;
    const m = Number.parseFloat((computed ?? getComputedStyle(el)).marginTop);
    if (Number.isFinite(m)) this.ownMargins.set(kind, m);
  }

  /** The own margin-top learnt for units of this one's kind, if any. */
  ownMargin(el: HTMLElement): number | undefined {
    return this.ownMargins.get(unitKind(el));
  }

  /** Puts rules with these margins in force. */
  write(entries: ReadonlyArray<readonly [string, number]>): void {
    this.replace(entries, []);
  }

  /**
   * Takes the rules of these units off, so each lies at its own margin, and
   * makes sure a pin left from an earlier unit of another kind gives way too.
   */
  lift(units: ReadonlyArray<{ el: HTMLElement; selector: string }>): void {
    this.replace([], units);
  }

  /**
   * Takes the rules of `lifted` off and puts rules with these margins in
   * force, in one write when every lifted unit's own margin is known.
   */
  replace(
    entries: ReadonlyArray<readonly [string, number]>,
    lifted: ReadonlyArray<{ el: HTMLElement; selector: string }>,
  ): void {
    const pins: [string, number, string][] = [];
    let unknown = false;
    for (const { el, selector } of lifted) {
      const pin = this.pins.get(selector);
      const kind = unitKind(el);
      if (!this.inForce.has(selector) && (!pin || pin.kind === kind)) continue;
      const own = this.ownMargins.get(kind);
      if (own === undefined) unknown = true;
      else pins.push([selector, own, kind]);
    }
    if (unknown) {
      this.deleteFromSheet(lifted);
      pins.length = 0;
    }
    if (pins.length + entries.length === 0) return;
    this.append([
      ...pins.map(([selector, own]) => ruleText(selector, own)),
      ...entries.map(([selector, margin]) => ruleText(selector, margin)),
    ]);
    for (const [selector, margin, kind] of pins) {
      this.inForce.delete(selector);
      this.pins.set(selector, { margin, kind });
    }
    for (const [selector, margin] of entries) {
      this.inForce.set(selector, margin);
      this.pins.delete(selector);
    }
  }

  /** No unit of a lifted kind was seen without a rule: deletes their rules from the sheet itself. */
  private deleteFromSheet(units: ReadonlyArray<{ selector: string }>): void {
    this.fold();
    const doomed = new Set<CSSRule>();
    for (const { selector } of units) {
      const rule = this.folded.get(selector)?.rule;
      if (!rule) continue;
      doomed.add(rule);
      this.folded.delete(selector);
      this.inForce.delete(selector);
    }
    deleteRules(this.sheet, doomed);
    this.needsTouch = true;
  }

  /**
   * Folds the journal into the sheet: one restyle of the whole document.
   * With `keep`, rules for other selectors are dropped; the caller passes it
   * only when no unit it does not claim can be addressed by such a rule.
   */
  fold(keep?: ReadonlySet<string>): void {
    if (keep) for (const selector of [...this.inForce.keys()]) if (!keep.has(selector)) this.inForce.delete(selector);
    const doomed = new Set<CSSRule>();
    for (const [selector, { rule }] of this.folded) {
      if (!this.inForce.has(selector)) {
        doomed.add(rule);
        this.folded.delete(selector);
      }
    }
    let restyled = doomed.size > 0 || this.journalRules > 0;
    deleteRules(this.sheet, doomed);
    for (const [selector, margin] of this.inForce) {
      const known = this.folded.get(selector);
      if (!known) {
        const index = this.sheet.insertRule(ruleText(selector, margin), this.sheet.cssRules.length);
        this.folded.set(selector, { rule: this.sheet.cssRules[index] as CSSStyleRule, margin });
        restyled = true;
      } else if (known.margin !== margin) {
        known.rule.style.setProperty('margin-top', `${margin}px`, 'important');
        known.margin = margin;
        restyled = true;
      }
    }
    // A journal that holds no rule (only the element a fold leaves) leaves the page's style as it is.
    if (!restyled) {
      if (this.journal.length === 0) this.needsTouch = true;
      return;
    }
    this.dropJournal();
    this.pins.clear();
    // Otherwise the first write after an idle fold, the line a person's
    // typing adds, would pay for a whole restyle of its own.
    this.rideWholeRestyle();
  }

  /** Drops every rule and everything learnt; the units lie as one plain column. */
  clear(): void {
    this.dropJournal();
    for (let i = this.sheet.cssRules.length - 1; i >= 0; i--) this.sheet.deleteRule(i);
    this.folded.clear();
    this.inForce.clear();
    this.pins.clear();
    this.ownMargins.clear();
    this.needsTouch = true;
  }

  /** Another sheet of the page changed its contents: the page was restyled whole. */
  noteRestyle(): void {
    this.needsTouch = true;
  }

  /**
   * The whole page is restyled before its next layout anyway: the sheet is
   * touched and an empty journal element appended now, in the same task, so
   * that the journal's later writes take the cheap path.
   */
  rideWholeRestyle(): void {
    this.needsTouch = true;
    this.append([]);
  }

  private append(rules: string[]): void {
    if (this.journal.length >= JOURNAL_LIMIT) this.fold();
    if (this.needsTouch) this.touchSheet();
    const el = document.createElement('style');
    el.className = 'page-rules-journal';
    el.textContent = rules.join('\n');
    const parent = this.styleEl.parentNode ?? document.head;
    parent.append(el);
    this.journal.push(el);
    this.journalRules += rules.length;
  }

  private dropJournal(): void {
    for (const el of this.journal) el.remove();
    this.journal.length = 0;
    this.journalRules = 0;
  }

  /** A change to the sheet's contents that leaves its rules as they were. */
  private touchSheet(): void {
    const at = this.sheet.cssRules.length;
    this.sheet.insertRule('#flow { }', at);
    this.sheet.deleteRule(at);
    this.needsTouch = false;
  }
}

function ruleText(selector: string, margin: number): string {
  return `${selector} { margin-top: ${margin}px !important; }`;
}

export function deleteRules(sheet: CSSStyleSheet, doomed: ReadonlySet<CSSRule>): void {
  if (doomed.size === 0) return;
  for (let i = sheet.cssRules.length - 1; i >= 0; i--) {
    if (doomed.has(sheet.cssRules[i]!)) sheet.deleteRule(i);
  }
}
