// What changed in the flow since the last pass, from a mutation observer: the
// units touched, the lists whose children changed, where children came and
// went at the top, and whether the flow's own layout attributes did. The
// layout units are built again only after the flow or one of its lists
// gained or lost children.
//
// Some changes move units without a mutation: a picture that finishes
// loading (its load or error event names its unit), and a window resize,
// which moves whatever is sized by the viewport. Content that does not stack
// (./unstacked) lets a change move units that nothing names. Then, and after
// a resize, only reading every unit's layout tells what moved. A change to a
// style sheet the flow uses must be followed by the paginator's invalidate().

import { UnitBoxes } from './unit_boxes';
import { isList, UnstackedContent } from './unstacked';

/** A block the paginator places: a child of the flow, or an item of a list there. */
export interface LayoutUnit {
  el: HTMLElement;
  selector: string;
}

/** The units the changes name, as spans of unit indexes, and whether children came or went. */
export interface TouchedUnits {
  spans: readonly (readonly [first: number, last: number])[];
  reshaped: boolean;
}

// Attributes of the flow itself that do not touch its layout: its classes only
// mark what the pointer is over.
const INERT_FLOW_ATTRIBUTES = new Set(['contenteditable', 'spellcheck', 'class']);

export class FlowChanges {
  readonly boxes = new UnitBoxes();
  private readonly flow: HTMLElement;
  private readonly observer: MutationObserver;
  private readonly changedUnits = new Set<Element>();
  private readonly changedLists = new Set<Element>();
  /** Nodes at the top before which children came or went. */
  private readonly changedAt = new Set<Node>();
  private readonly unstacked: UnstackedContent;
  private changedFlow = false;
  private resized = false;
  /** The flow held content that does not stack when the last pass was planned. */
  private wasUnstacked = false;
  private unitCache: LayoutUnit[] | null = null;
  /** The units were built again since the last pass. */
  private rebuilt = false;
  /** Per child of the flow, and per item of a list there: the index of the first unit at or after it. */
  private unitIndex = new Map<Element, number>();
  /** Per list at the top: the index past its last item. */
  private listEnd = new Map<Element, number>();

  constructor(flow: HTMLElement) {
    this.flow = flow;
    this.unstacked = new UnstackedContent(flow);
    this.observer = new MutationObserver((records) => this.note(records));
    this.observer.observe(flow, { childList: true, subtree: true, characterData: true, attributes: true });
    const loaded = (event: Event): void => {
      if (event.target instanceof Node) this.mark(event.target, false);
    };
    flow.addEventListener('load', loaded, true);
    flow.addEventListener('error', loaded, true);
    flow.addEventListener('beforeinput', (event) => this.keepBoxesBefore(event));
    window.addEventListener('resize', () => (this.resized = true));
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
    return (
      this.changedFlow ||
      this.resized ||
      this.changedUnits.size > 0 ||
      this.changedLists.size > 0 ||
      this.changedAt.size > 0
    );
  }

  changed(el: HTMLElement): boolean {
    if (this.changedUnits.has(el)) return true;
    const parent = el.parentElement;
    return parent !== null && parent !== this.flow && this.changedLists.has(parent);
  }

  /**
   * The units the changes name, or null when only reading every unit's
   * layout can tell what moved. Units before the first of them lie where
   * they were; those after it are placed again until one lands unmoved.
   */
  touched(): TouchedUnits | null {
    // Content that did not stack at the last pass may have moved units as it went.
    if (this.resized || this.wasUnstacked || this.unstacked.any()) return null;
    const units = this.units();
    const m = units.length;
    const spans: [number, number][] = [];
    for (const el of this.changedUnits) {
      // Elements that are no unit map to the unit after them.
      const k = this.unitIndex.get(el);
      if (k !== undefined && units[k]?.el === el) spans.push([k, k]);
    }
    for (const list of this.changedLists) {
      const start = this.unitIndex.get(list);
      const end = this.listEnd.get(list);
      if (start !== undefined && end !== undefined && end > start) spans.push([start, end - 1]);
    }
    for (const node of this.changedAt) {
      // Gone from the top since: where it was is not known any more.
      if (node.parentNode !== this.flow) return null;
      let next: Node | null = node;
      while (next && !(next instanceof Element)) next = next.nextSibling;
      const k = next ? this.unitIndex.get(next as Element) : m;
      if (k === undefined) return null;
      if (k < m) spans.push([k, k]);
    }
    return { spans, reshaped: this.rebuilt || this.changedAt.size > 0 };
  }

  /** A pass has taken in every change so far. */
  clear(): void {
    this.changedUnits.clear();
    this.changedLists.clear();
    this.changedAt.clear();
    this.changedFlow = false;
    this.resized = false;
    this.rebuilt = false;
    this.wasUnstacked = this.unstacked.any();
  }

  /** True while the flow holds content that does not stack. */
  holdsUnstacked(): boolean {
    return this.unstacked.any();
  }

  /** The units, built again only after the flow or one of its lists gained or lost children. */
  units(): readonly LayoutUnit[] {
    this.collect();
    if (this.unitCache) return this.unitCache;
    const root = `#${CSS.escape(this.flow.id || 'flow')}`;
    const units: LayoutUnit[] = [];
    const unitIndex = new Map<Element, number>();
    const listEnd = new Map<Element, number>();
    let i = 0;
    for (const child of this.flow.children) {
      i += 1;
      unitIndex.set(child, units.length);
      const selector = `${root} > ${CSS.escape(child.localName)}:nth-child(${i})`;
      if (isList(child)) {
        let j = 0;
        for (const item of child.children) {
          j += 1;
          unitIndex.set(item, units.length);
          if (item instanceof HTMLElement) {
            units.push({ el: item, selector: `${selector} > ${CSS.escape(item.localName)}:nth-child(${j})` });
          }
        }
        listEnd.set(child, units.length);
      } else if (child instanceof HTMLElement) {
        units.push({ el: child, selector });
      }
    }
    this.unitCache = units;
    this.rebuilt = true;
    this.unitIndex = unitIndex;
    this.listEnd = listEnd;
    return units;
  }

  private note(records: MutationRecord[]): void {
    for (const record of records) {
      const target = record.target;
      if (record.type === 'childList') {
        for (const node of record.addedNodes) this.unstacked.added(node);
        if (target === this.flow || (target.parentNode === this.flow && target instanceof Element && isList(target))) {
          this.unitCache = null;
        }
      } else if (record.type === 'attributes' && target instanceof Element) {
        this.unstacked.restyled(target);
      }
      if (target === this.flow) {
        if (record.type === 'attributes' && !INERT_FLOW_ATTRIBUTES.has(record.attributeName ?? '')) {
          this.changedFlow = true;
        }
        if (record.type === 'childList') {
          // What follows the change moved; what came in is new or changed while away.
          if (record.nextSibling) this.changedAt.add(record.nextSibling);
          for (const node of record.addedNodes) if (node instanceof Element) this.mark(node, false);
        }
        continue;
      }
      // A list item's attributes may renumber the items after it.
      this.mark(target, record.type === 'attributes');
    }
  }

  /**
   * A person's input is about to change the units at its target. With no
   * change since the last pass, their boxes are still the ones it left:
   * kept now, they tell the next pass whether the change moved the units
   * after them, which otherwise only reading every unit's layout could.
   */
  private keepBoxesBefore(event: InputEvent): void {
    this.collect();
    if (this.any()) return;
    const ranges: AbstractRange[] = event.getTargetRanges();
    const selection = document.getSelection();
    if (ranges.length === 0 && selection) {
      for (let i = 0; i < selection.rangeCount; i++) ranges.push(selection.getRangeAt(i));
    }
    for (const range of ranges) {
      for (const node of [range.startContainer, range.endContainer]) {
        const { top, item } = this.placeOf(node);
        const unit = top && isList(top) ? item : top;
        if (unit instanceof HTMLElement) this.boxes.keep(unit);
      }
    }
  }

  /** The child of the flow that holds `node`, and the child of that one on the way, if any. */
  private placeOf(node: Node): { top: Element | null; item: Element | null } {
    let item: Element | null = null;
    let top: Element | null = node instanceof Element ? node : node.parentElement;
    while (top && top.parentElement !== this.flow) {
      item = top;
      top = top.parentElement;
    }
    return { top, item };
  }

  /** Notes the unit that holds `node`, or its whole list. */
  private mark(node: Node, wholeList: boolean): void {
    const { top, item } = this.placeOf(node);
    if (!top) return;
    if (isList(top)) {
      if (item && !(wholeList && item === node)) this.changedUnits.add(item);
      else this.changedLists.add(top);
    } else {
      this.changedUnits.add(top);
    }
  }
}
