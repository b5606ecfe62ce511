// Pictures in the flow: inserting image files as data addresses no wider than
// the text column, and the frame drawn over the picture a click selected.

/** What pictures need of their editor. */
export interface PictureHost {
  readonly flow: HTMLElement;
  /** The frame drawn over the selected picture. */
  readonly overlay: HTMLElement;
  readonly zoom: number;
  /** The width of the text column, 0 before the page geometry is known. */
  contentWidth(): number;
  select(range: Range): void;
  edit<T>(label: string, change: () => T): T | undefined;
  insertHtml(html: string): void;
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${file.name}`));
    reader.readAsDataURL(file);
  });
}

function naturalWidth(src: string): Promise<number> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth);
    img.onerror = () => resolve(0);
    img.src = src;
  });
}

export class Pictures {
  /** The picture a click selected, framed by the overlay. */
  selected: HTMLImageElement | null = null;
  private readonly host: PictureHost;

  constructor(host: PictureHost) {
    this.host = host;
  }

  async insert(files: readonly File[], label: string): Promise<void> {
    const width = Math.round(this.host.contentWidth());
    const pictures: string[] = [];
    for (const file of files) {
      const src = await readAsDataUrl(file);
      const natural = await naturalWidth(src);
      const img = document.createElement('img');
      img.src = src;
      if (natural !== 0) img.setAttribute('width', String(Math.min(natural, width)));
      img.setAttribute('alt', '');
      pictures.push(img.outerHTML);
    }
    if (pictures.length > 0) this.host.edit(label, () => this.host.insertHtml(pictures.join('')));
  }

  select(img: HTMLImageElement): void {
    this.host.flow.focus({ preventScroll: true });
    const range = document.createRange();
    range.selectNode(img);
    this.host.select(range);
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
}
