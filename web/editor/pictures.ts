// Pictures in the flow: inserting image files as data addresses no wider than
// the text column, the frame drawn over the picture a click selected, how text
// wraps around it, and its width, reset or dragged by the frame's handle.

import type { DocumentSize } from '../document/document_limits';
import { setStyleProperty } from './inline_marks';

export type PictureWrap = 'inline' | 'left' | 'right';

/** What pictures need of their editor. */
export interface PictureHost {
  readonly flow: HTMLElement;
  /** The frame drawn over the selected picture; its `.handle` resizes it. */
  readonly overlay: HTMLElement;
  readonly zoom: number;
  /** The width of the text column, 0 before the page geometry is known. */
  contentWidth(): number;
  readonly selection: { select(range: Range): void };
  edit<T>(label: string, change: () => T): T | undefined;
  commit(label: string): void;
  insertHtml(content: string | readonly Node[]): void;
  /** Throws when the flow with `added` would be past the size limits. */
  requireRoomFor(added: DocumentSize): void;
  /** Tells the person why an input was refused. */
  refuse(error: unknown): void;
}

// A dragged picture never gets narrower than this.
const MIN_PICTURE_WIDTH = 16;

const WRAP_STYLES: Readonly<Record<PictureWrap, { float: string; margin: string }>> = {
  inline: { float: '', margin: '' },
  left: { float: 'left', margin: '0 12px 6px 0' },
  right: { float: 'right', margin: '0 0 6px 12px' },
};

/** The attributes a resize touches, as they were at the press. */
interface PictureSize {
  width: string | null;
  height: string | null;
  style: string | null;
}

function restoreAttribute(el: Element, name: string, value: string | null): void {
  if (value === null) el.removeAttribute(name);
  else el.setAttribute(name, value);
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${file.name}`));
    reader.readAsDataURL(file);
  });
}

/** Loads the picture into `img` itself and answers its natural width, 0 when it does not load. */
function loadedWidth(img: HTMLImageElement, src: string): Promise<number> {
  return new Promise<number>((resolve) => {
    img.onload = () => resolve(img.naturalWidth);
    img.onerror = () => resolve(0);
    img.src = src;
  }).finally(() => {
    img.onload = null;
    img.onerror = null;
  });
}

export class Pictures {
  /** The picture a click selected, framed by the overlay. */
  selected: HTMLImageElement | null = null;
  private readonly host: PictureHost;

  constructor(host: PictureHost) {
    this.host = host;
  }

  /** Inserts the files as pictures; pictures past the size limits are refused, the document left as it was. */
  async insert(files: readonly File[], label = 'Insert picture'): Promise<void> {
    if (files.length === 0) return;
    // Each file is a picture whose data address holds its bytes: refused before any is read or decoded.
    const added: DocumentSize = { blocks: files.length, elements: files.length, pictureBytes: 0 };
    for (const file of files) added.pictureBytes += file.size;
    try {
      this.host.requireRoomFor(added);
    } catch (error) {
      this.host.refuse(error);
      return;
    }
    const width = Math.round(this.host.contentWidth());
    // The elements measured are the ones inserted: the picture is decoded once and
    // its data address is one string, not copied into HTML text and parsed again.
    const pictures: HTMLImageElement[] = [];
    for (const file of files) {
      const img = document.createElement('img');
      const natural = await loadedWidth(img, await readAsDataUrl(file));
      if (natural !== 0) img.setAttribute('width', String(Math.min(natural, width)));
      img.setAttribute('alt', '');
      pictures.push(img);
    }
    this.host.edit(label, () => this.host.insertHtml(pictures));
  }

  select(img: HTMLImageElement): void {
    this.host.flow.focus({ preventScroll: true });
    const range = document.createRange();
    range.selectNode(img);
    this.host.selection.select(range);
    this.selected = img;
    this.placeFrame();
  }

  hide(): void {
    this.selected = null;
    this.host.overlay.hidden = true;
  }

  placeFrame(): void {
    const img = this.selected;
    const { flow, overlay, zoom } = this.host;
    if (!img || !flow.contains(img)) {
      this.hide();
      return;
    }
    const parent = overlay.parentElement;
    if (!parent) return;
    const box = img.getBoundingClientRect();
    const origin = parent.getBoundingClientRect();
    const style = overlay.style;
    style.left = `${(box.left - origin.left) / zoom}px`;
    style.top = `${(box.top - origin.top) / zoom}px`;
    style.width = `${box.width / zoom}px`;
    style.height = `${box.height / zoom}px`;
    overlay.hidden = false;
  }

  setWrap(mode: PictureWrap): void {
    const img = this.selected;
    if (!img) return;
    const { float, margin } = WRAP_STYLES[mode] ?? WRAP_STYLES.inline;
    this.host.edit('Picture layout', () => {
      setStyleProperty(img, 'float', float);
      setStyleProperty(img, 'margin', margin);
    });
    this.select(img);
  }

  resetSize(): void {
    const img = this.selected;
    if (!img) return;
    const natural = img.naturalWidth || img.getBoundingClientRect().width / this.host.zoom;
    const width = Math.round(Math.min(natural, Math.round(this.host.contentWidth())));
    this.host.edit('Reset picture size', () => {
      img.setAttribute('width', String(width));
      img.removeAttribute('height');
    });
    this.select(img);
  }

  /** Follows the handle pressed by `event` until its release; a lost pointer puts the size back. */
  resize(event: PointerEvent): void {
    const img = this.selected;
    const handle = event.currentTarget;
    if (!img || !(handle instanceof Element)) return;
    event.preventDefault();
    handle.setPointerCapture(event.pointerId);
    const { zoom } = this.host;
    const startX = event.clientX;
    const startWidth = img.getBoundingClientRect().width / zoom;
    const contentWidth = this.host.contentWidth();
    const before: PictureSize = {
      width: img.getAttribute('width'),
      height: img.getAttribute('height'),
      style: img.getAttribute('style'),
    };
    const listening = new AbortController();
    const samePointer = (e: PointerEvent): boolean => e.pointerId === event.pointerId;

    const end = (keep: boolean): void => {
      listening.abort();
      if (handle.hasPointerCapture(event.pointerId)) handle.releasePointerCapture(event.pointerId);
      if (keep) {
        this.host.commit('Resize picture');
      } else {
        restoreAttribute(img, 'width', before.width);
        restoreAttribute(img, 'height', before.height);
        restoreAttribute(img, 'style', before.style);
      }
      this.select(img);
    };
    const options = { signal: listening.signal };
    handle.addEventListener(
      'pointermove',
      (e) => {
        if (!samePointer(e as PointerEvent)) return;
        const dx = ((e as PointerEvent).clientX - startX) / zoom;
        const width = Math.round(Math.max(MIN_PICTURE_WIDTH, Math.min(contentWidth, startWidth + dx)));
        img.setAttribute('width', String(width));
        img.removeAttribute('height');
        setStyleProperty(img, 'width', '');
        setStyleProperty(img, 'height', '');
        this.placeFrame();
      },
      options,
    );
    handle.addEventListener('pointerup', (e) => samePointer(e as PointerEvent) && end(true), options);
    for (const type of ['pointercancel', 'lostpointercapture']) {
      handle.addEventListener(type, (e) => samePointer(e as PointerEvent) && end(false), options);
    }
  }
}
