// What changed in the flow since the last pass, from a mutation observer: the
// units touched, the lists whose children changed, and whether the flow's own
// layout attributes did. The layout units are built again only after the flow
// or one of its lists gained or lost children.

/** A block the paginator places: a child of the flow, or an item of a list there. */
export interface LayoutUnit {
  el: HTMLElement;
  selector: string;
}

// Attributes of the flow itself that do not touch its layout.
const INERT_FLOW_ATTRIBUTES = new Set(['contenteditable', 'spellcheck']);

export function isList(el: Element): boolean {
  return el.localName === 'ul' || el.localName === 'ol';
}

export class FlowChanges {
  private readonly flow: HTMLElement;
  private readonly observer: MutationObserver;
  private readonly changedUnits = new Set<Element>();
  private readonly changedLists = new Set<Element>();
  private changedFlow = false;
  private unitCache: LayoutUnit[] | null = null;

  constructor(flow: HTMLElement) {
    this.flow = flow;
    this.observer = new MutationObserver((records) => this.note(records));
    this.observer.observe(flow, { childList: true, subtree: true, characterData: true, attributes: true });
  }

  /** True when an attribute of the flow itself changed: no earlier placement can be trusted. */
  get flowChanged(): boolean {
    return this.changedFlow;
  }

  /** Takes in the mutations not yet delivered. */
  collect(): void {
    this.note(this.observer.takeRecords());
  }

  /** Drops the mutations not yet delivered: they were the paginator's own. */
  discard(): void {
    this.observer.takeRecords();
  }

  any(): boolean {
    return this.changedFlow || this.changedUnits.size > 0 || this.changedLists.size > 0;
  }

  changed(el: HTMLElement): boolean {
    if (this.changedUnits.has(el)) return true;
    const parent = el.parentElement;
    return parent !== null && parent !== this.flow && this.changedLists.has(parent);
  }

  /** A pass has taken in every change so far. */
  clear(): void {
    this.changedUnits.clear();
    this.changedLists.clear();
    this.changedFlow = false;
  }

  /** The units, built again only after the flow or one of its lists gained or lost children. */
  units(): readonly LayoutUnit[] {
    this.collect();
    if (this.unitCache) return this.unitCache;
    const root = `#${CSS.escape(this.flow.id || 'flow')}`;
    const units: LayoutUnit[] = [];
    let i = 0;
    for (const child of this.flow.children) {
      i += 1;
      const selector = `${root} > ${CSS.escape(child.localName)}:nth-child(${i})`;
      if (isList(child)) {
        let j = 0;
        for (const item of child.children) {
          j += 1;
          if (item instanceof HTMLElement) {
            units.push({ el: item, selector: `${selector} > ${CSS.escape(item.localName)}:nth-child(${j})` });
          }
        }
      } else if (child instanceof HTMLElement) {
        units.push({ el: child, selector });
      }
    }
    this.unitCache = units;
    return units;
  }

  private note(records: MutationRecord[]): void {
    for (const record of records) {
      const target = record.target;
      if (
        record.type === 'childList' &&
        (target === this.flow || (target.parentNode === this.flow && target instanceof Element && isList(target)))
      ) {
        this.unitCache = null;
      }
      if (record.target === this.flow) {
        if (record.type === 'attributes' && !INERT_FLOW_ATTRIBUTES.has(record.attributeName ?? '')) {
          this.changedFlow = true;
        }
        // Children added to or removed from the flow show when units are matched up.
        continue;
      }
      let item: Element | null = null;
      let top: Element | null =
        record.target instanceof Element ? record.target : record.target.parentElement;
      while (top && top.parentElement !== this.flow) {
        item = top;
        top = top.parentElement;
      }
      if (!top) continue;
      if (isList(top)) {
        if (item) this.changedUnits.add(item);
        else this.changedLists.add(top);
      } else {
        this.changedUnits.add(top);
      }
    }
  }
}
