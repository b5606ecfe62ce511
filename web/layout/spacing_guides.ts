// Adjusting the page spacing directly: dashed guides on every page for the
// four margins, dragged or moved with the arrow keys, and millimetre fields
// for the margins and the header and footer distances. Every change goes to
// the whole document's page setup through `apply`.

import { pageSizeMm, resolveHeaderFooterDistances, resolveMargins, type Margins, type PageSetup } from '../document/page_setup';
import type { Paginator } from './paginator';
import type { SetSetupOptions } from './setup_apply';

export type GuideEdge = 'l' | 'r' | 't' | 'b';
type FieldKey = GuideEdge | 'header' | 'footer';

const EDGES: readonly GuideEdge[] = ['l', 'r', 't', 'b'];
const LABELS: Readonly<Record<GuideEdge, string>> = {
  l: 'Left margin',
  r: 'Right margin',
  t: 'Header space',
  b: 'Footer space',
};
const OPPOSITE: Readonly<Record<GuideEdge, GuideEdge>> = { l: 'r', r: 'l', t: 'b', b: 't' };
// Dragging a right or bottom guide outward makes its margin smaller.
const DRAG_SIGN: Readonly<Record<GuideEdge, 1 | -1>> = { l: 1, r: -1, t: 1, b: -1 };

/** Text width and height that every margin change must leave, in millimetres. */
const MIN_TEXT_MM = 20;
const PX_PER_MM = 96 / 25.4;
const GUIDE_THICKNESS_PX = 12;
/** A widened top or bottom margin counts only beyond this, so pixel rounding is not taken for widening. */
const WIDENED_SLACK_PX = 1;
/** Differences this small between millimetre values are binary rounding, not length. */
const ROUNDING_NOISE_MM = 1e-9;
const KEY_STEP_MM = 0.5;
const SHIFT_KEY_STEP_MM = 5;

/** Rounds to 0.1 mm, halves up. */
export function round1(value: number): number {
  return Math.round(value * 10) / 10;
}

const bits = new Float64Array(1);
const words = new BigUint64Array(bits.buffer);

/** The next binary64 value below a positive finite `value`. */
function nextBelow(value: number): number {
  bits[0] = value;
  words[0] = (words[0] ?? 1n) - 1n;
  return bits[0] ?? 0;
}

function isGuideEdge(key: string | undefined): key is GuideEdge {
  return key === 'l' || key === 'r' || key === 't' || key === 'b';
}

function isFieldKey(key: string | undefined): key is FieldKey {
  return isGuideEdge(key) || key === 'header' || key === 'footer';
}

function marginsOf(setup: PageSetup): Margins {
  const { t, b, l, r } = resolveMargins(setup);
  return { t, b, l, r };
}

function customPatch(margins: Margins, edge: GuideEdge, value: number): Partial<PageSetup> {
  return { margins: 'custom', customMargins: { ...margins, [edge]: value } };
}

/** What the guides need of the body editor. */
export interface SpacingEditor {
  readonly paginator: Pick<Paginator, 'geometry' | 'pages' | 'columns' | 'pagePosition' | 'stack'>;
  readonly zoom: number;
  readonly history: { readonly dirty: boolean };
  /** Keeps the selection to give back after the guide took the pointer. */
  readonly selection: { remember(): void };
  on(event: 'layout', callback: () => void): void;
}

export interface SpacingGuidesOptions {
  /** The Page panel section, uncollapsed when the guides open. */
  panel: HTMLElement;
  /** The container of the millimetre inputs, each naming what it sets in `data-spacing`. */
  fields: HTMLElement;
  done: HTMLElement;
  message: HTMLElement;
  getSetup: () => PageSetup;
  /** Applies a page setup patch; false when it was refused. */
  apply: (patch: Partial<PageSetup>, options?: SetSetupOptions) => boolean;
  onDone: () => void;
}

interface Drag {
  edge: GuideEdge;
  page: number;
  handle: HTMLButtonElement;
  pointerId: number;
  x: number;
  y: number;
  setup: PageSetup;
  dirty: boolean;
  value: number;
}

export class PageSpacingGuides {
  readonly editor: SpacingEditor;
  readonly panel: HTMLElement;
  readonly fields: HTMLElement;
  readonly message: HTMLElement;
  readonly getSetup: () => PageSetup;
  readonly apply: SpacingGuidesOptions['apply'];
  readonly onDone: () => void;
  readonly views = new Map<string, HTMLButtonElement>();
  /** What the guides were last drawn for; a drawing for the same leaves them as they are. */
  private drawnFor: string | null = null;
  readonly layer: HTMLDivElement;
  open = false;
  drag: Drag | null = null;

  private readonly inputs: HTMLInputElement[];

  constructor(editor: SpacingEditor, options: SpacingGuidesOptions) {
    this.editor = editor;
    this.panel = options.panel;
    this.fields = options.fields;
    this.message = options.message;
    this.getSetup = options.getSetup;
    this.apply = options.apply;
    this.onDone = options.onDone;

    this.layer = document.createElement('div');
    this.layer.id = 'page-spacing-guides';
    this.layer.hidden = true;
    editor.paginator.stack.append(this.layer);
    editor.on('layout', () => this.render());

    options.done.addEventListener('click', () => this.close());
    this.inputs = Array.from(this.fields.querySelectorAll<HTMLInputElement>('input[data-spacing]'));
    for (const input of this.inputs) {
      input.addEventListener('change', () => this.changeField(input));
      input.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter') return;
        event.preventDefault();
        this.changeField(input);
      });
    }

    document.addEventListener(
      'keydown',
      (event) => {
        if (!this.open || event.key !== 'Escape' || document.querySelector('dialog[open]')) return;
        event.preventDefault();
        event.stopPropagation();
        if (this.drag) this.finishDrag(false);
        else this.close();
      },
      true,
    );
    window.addEventListener('blur', () => {
      if (this.drag) this.finishDrag(false);
    });
  }

  show(): void {
    this.open = true;
    this.panel.classList.remove('collapsed');
    this.fields.hidden = false;
    this.layer.hidden = false;
    this.message.textContent = '';
    for (const input of this.inputs) input.removeAttribute('aria-invalid');
    this.render();
  }

  close(): void {
    if (this.drag) this.finishDrag(false);
    this.open = false;
    this.fields.hidden = true;
    this.layer.hidden = true;
    this.onDone();
  }

  /**
   * The largest margin allowed for the edge: the page's width or height less
   * the opposite margin and the least text area. The difference carries
   * binary rounding noise, which can put it beyond what the setup's own test
   * of the sum accepts; the limit is always a value that test takes, so a
   * guide moved to its limit is never refused.
   */
  limit(edge: GuideEdge): number {
    const setup = this.getSetup();
    const margins = marginsOf(setup);
    const size = pageSizeMm(setup);
    const span = edge === 'l' || edge === 'r' ? size.width : size.height;
    const fits = (candidate: number): boolean => !('name' in resolveMargins({ ...setup, ...customPatch(margins, edge, candidate) }));
    let value = Math.max(0, span - margins[OPPOSITE[edge]] - MIN_TEXT_MM);
    // The tenth the noisy difference stands for, when the test takes it, keeps setups tidy (145.1, not 145.10000000000002).
    const tenth = round1(value);
    if (Math.abs(tenth - value) < ROUNDING_NOISE_MM && fits(tenth)) return tenth;
    while (value > 0 && !fits(value)) value = nextBelow(value);
    return value;
  }

  changeField(input: HTMLInputElement): void {
    const key = input.dataset.spacing;
    if (!isFieldKey(key)) return;
    const value = input.valueAsNumber;
    const setup = this.getSetup();
    const margins = marginsOf(setup);
    const maximum = this.maximum(key, margins);
    if (!Number.isFinite(value) || value < 0 || value > maximum + ROUNDING_NOISE_MM) {
      this.message.textContent = `Enter a value from 0 to ${round1(maximum)} mm.`;
      input.setAttribute('aria-invalid', 'true');
      return;
    }
    input.removeAttribute('aria-invalid');
    this.message.textContent = '';
    const accepted = Math.min(value, maximum);
    if (key === 'header') this.apply({ headerDistance: accepted });
    else if (key === 'footer') this.apply({ footerDistance: accepted });
    else this.apply(customPatch(margins, key, accepted));
  }

  startDrag(event: PointerEvent, edge: GuideEdge, page: number, handle: HTMLButtonElement): void {
    if (event.button !== 0) return;
    event.preventDefault();
    this.editor.selection.remember();
    const setup = structuredClone(this.getSetup());
    this.drag = {
      edge,
      page,
      handle,
      pointerId: event.pointerId,
      x: event.clientX,
      y: event.clientY,
      setup,
      dirty: this.editor.history.dirty,
      value: this.dragStart(edge, setup),
    };
    handle.setPointerCapture(event.pointerId);
    handle.classList.add('dragging');
  }

  moveDrag(event: PointerEvent): void {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointerId) return;
    const { edge } = drag;
    const delta = edge === 'l' || edge === 'r' ? event.clientX - drag.x : event.clientY - drag.y;
    const moved = round1(drag.value + (delta / this.editor.zoom / PX_PER_MM) * DRAG_SIGN[edge]);
    const value = Math.max(0, Math.min(this.limit(edge), moved));
    const start = marginsOf(drag.setup);
    // The page follows the pointer; only the release marks the document changed.
    // Back at the setup's own margin the setup itself returns, preset and all,
    // so a drag that ends where it started changes nothing.
    if (value === start[edge]) this.apply(drag.setup, { replace: true, dirty: false });
    else this.apply(customPatch(start, edge, value), { dirty: false });
  }

  finishDrag(commit: boolean): void {
    const drag = this.drag;
    if (!drag) return;
    this.drag = null;
    drag.handle.classList.remove('dragging');
    if (drag.handle.hasPointerCapture(drag.pointerId)) drag.handle.releasePointerCapture(drag.pointerId);
    if (commit) {
      if (JSON.stringify(this.getSetup()) !== JSON.stringify(drag.setup)) this.apply({}, { dirty: true });
    } else {
      this.apply(drag.setup, { replace: true, dirty: drag.dirty });
    }
    // A guide kept for the drag may belong to a page that is gone.
    this.render();
  }

  render(): void {
    const paginator = this.editor.paginator;
    const geometry = paginator.geometry;
    if (!this.open || !geometry) return;
    const setup = this.getSetup();
    const margins = marginsOf(setup);
    const distances = resolveHeaderFooterDistances(setup);

    const limits = Object.fromEntries(EDGES.map((edge) => [edge, this.limit(edge)])) as Record<GuideEdge, number>;
    for (const input of this.inputs) {
      const key = input.dataset.spacing;
      if (!isFieldKey(key)) continue;
      if (document.activeElement !== input) {
        input.value = String(round1(key === 'header' ? distances.header : key === 'footer' ? distances.footer : margins[key]));
        input.removeAttribute('aria-invalid');
      }
      input.max = String(key === 'header' ? margins.t : key === 'footer' ? margins.b : limits[key]);
    }
    if (!this.inputs.some((input) => input.getAttribute('aria-invalid') === 'true')) this.message.textContent = '';

    // Typing relays the pages on every keystroke; the guides move only with the pages or the margins.
    const drawing = JSON.stringify([paginator.pages, paginator.columns, geometry, margins, limits, this.drag !== null]);
    if (drawing === this.drawnFor) return;
    const seen = new Set<string>();
    for (let page = 0; page < paginator.pages; page++) {
      const at = paginator.pagePosition(page);
      for (const edge of EDGES) {
        const key = `${page}:${edge}`;
        seen.add(key);
        const handle = this.views.get(key) ?? this.createGuide(key, edge, page);
        const vertical = edge === 'l' || edge === 'r';
        const left = at.x + (edge === 'r' ? geometry.width - geometry.right : geometry.left);
        const top = at.y + (edge === 'b' ? geometry.height - geometry.bottom : geometry.top);
        handle.style.left = `${left}px`;
        handle.style.top = `${top}px`;
        handle.style.width = `${vertical ? GUIDE_THICKNESS_PX : geometry.contentWidth}px`;
        handle.style.height = `${vertical ? geometry.contentHeight : GUIDE_THICKNESS_PX}px`;
        const value = round1(margins[edge]);
        const text = handle.firstElementChild;
        if (text) text.textContent = `${LABELS[edge]} ${value} mm`;
        handle.setAttribute('aria-valuemin', '0');
        handle.setAttribute('aria-valuemax', String(round1(limits[edge])));
        handle.setAttribute('aria-valuenow', String(value));
        handle.setAttribute('aria-valuetext', `${value} millimetres`);
      }
    }
    for (const [key, handle] of this.views) {
      if (seen.has(key) || handle === this.drag?.handle) continue;
      handle.remove();
      this.views.delete(key);
    }
    this.drawnFor = drawing;
  }

  private maximum(key: FieldKey, margins: Margins): number {
    if (key === 'header') return margins.t;
    if (key === 'footer') return margins.b;
    return this.limit(key);
  }

  /**
   * The margin a drag starts from. A header or footer taller than its margin
   * has pushed the text area further in; the guide sits there, so the drag
   * starts there rather than jumping back to the setup's value.
   */
  private dragStart(edge: GuideEdge, setup: PageSetup): number {
    const margin = marginsOf(setup)[edge];
    const geometry = this.editor.paginator.geometry;
    if (!geometry || edge === 'l' || edge === 'r') return margin;
    const current = edge === 't' ? geometry.top : geometry.bottom;
    return current - margin * PX_PER_MM > WIDENED_SLACK_PX ? current / PX_PER_MM : margin;
  }

  private createGuide(key: string, edge: GuideEdge, page: number): HTMLButtonElement {
    const handle = document.createElement('button');
    handle.type = 'button';
    handle.className = `spacing-handle spacing-${edge}`;
    handle.dataset.edge = edge;
    handle.dataset.page = String(page);
    handle.setAttribute('role', 'slider');
    handle.setAttribute('aria-label', `${LABELS[edge]}, page ${page + 1}`);
    handle.setAttribute('aria-orientation', edge === 'l' || edge === 'r' ? 'horizontal' : 'vertical');
    handle.append(document.createElement('span'));
    handle.addEventListener('pointerdown', (event) => this.startDrag(event, edge, page, handle));
    handle.addEventListener('pointermove', (event) => this.moveDrag(event));
    handle.addEventListener('pointerup', (event) => {
      if (this.drag?.pointerId === event.pointerId) this.finishDrag(true);
    });
    handle.addEventListener('pointercancel', (event) => {
      if (this.drag?.pointerId === event.pointerId) this.finishDrag(false);
    });
    handle.addEventListener('lostpointercapture', () => {
      if (this.drag?.handle === handle) this.finishDrag(false);
    });
    handle.addEventListener('keydown', (event) => this.nudge(event, edge));
    this.layer.append(handle);
    this.views.set(key, handle);
    return handle;
  }

  private nudge(event: KeyboardEvent, edge: GuideEdge): void {
    const direction =
      event.key === 'ArrowRight' || event.key === 'ArrowUp' ? 1 : event.key === 'ArrowLeft' || event.key === 'ArrowDown' ? -1 : 0;
    if (direction === 0) return;
    event.preventDefault();
    const margins = marginsOf(this.getSetup());
    const step = event.shiftKey ? SHIFT_KEY_STEP_MM : KEY_STEP_MM;
    const value = Math.max(0, Math.min(this.limit(edge), round1(margins[edge] + direction * step)));
    this.apply(customPatch(margins, edge, value));
  }
}
