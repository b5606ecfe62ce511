// The page's own pointer images, drawn at the size chosen in the View menu:
// the system pointers inside a web view cannot be made larger.

const CURSOR_SCALE_KEY = 'brinmorwrite:cursor-scale';

export interface CursorShape {
  /** The root custom property is "--cursor-" followed by this. */
  key: string;
  /** The standard cursor used where the image cannot be. */
  fallback: string;
  hotSpot: readonly [number, number];
  /** A line gets a white outline around a black stroke; a hand is a white shape with a black edge. */
  style: 'line' | 'hand';
  path: string;
}

export const CURSOR_SHAPES: readonly CursorShape[] = [
  {
    key: 'text',
    fallback: 'text',
    hotSpot: [16, 16],
    style: 'line',
    path: 'M11 5h3q2 0 2 3v16q0 3-2 3h-3m10-22h-3q-2 0-2 3m0 16q0 3 2 3h3',
  },
  {
    key: 'column',
    fallback: 'col-resize',
    hotSpot: [16, 16],
    style: 'line',
    path: 'M13 4v24m6-24v24M3 16h8m-5-4-4 4 4 4m15-4h8m-3-4 4 4-4 4',
  },
  {
    key: 'resize',
    fallback: 'nwse-resize',
    hotSpot: [16, 16],
    style: 'line',
    path: 'M6 6h8M6 6v8m0-8 20 20m0-8v8h-8',
  },
  {
    key: 'grab',
    fallback: 'grab',
    hotSpot: [15, 13],
    style: 'hand',
    path:
      'M10 15V8.5a1.8 1.8 0 0 1 3.6 0V13m0 0V6.5a1.8 1.8 0 0 1 3.6 0V13m0 0V7.5a1.8 1.8 0 0 1 3.6 0V14m0 0V9.5a1.7 1.7 0 0 1 ' +
      '3.4 0V18c0 5-2.5 9-7.5 9h-3c-2.5 0-4.5-1.2-5.8-3.4L5.6 19.2a1.9 1.9 0 0 1 3.2-2l1.2 1.8Z',
  },
  {
    key: 'grabbing',
    fallback: 'grabbing',
    hotSpot: [15, 13],
    style: 'hand',
    path:
      'M9.5 17V14a1.7 1.7 0 0 1 3.4 0v-1.5a1.7 1.7 0 0 1 3.4 0V14a1.7 1.7 0 0 1 3.4 0v.8a1.7 1.7 0 0 1 3.4 0V19c0 4.5-2.2 8-6.8 ' +
      '8h-2.6c-2.3 0-4.1-1.1-5.3-3.1l-1.6-2.7a1.8 1.8 0 0 1 3-1.9l.7 1Z',
  },
];

const SCALES: readonly number[] = [1, 2, 3];

function readScale(): number {
  try {
    const stored = Number(localStorage.getItem(CURSOR_SCALE_KEY));
    return SCALES.includes(stored) ? stored : 1;
  } catch {
    return 1;
  }
}

function cursorSvg(shape: CursorShape, scale: number): string {
  const size = 32 * scale;
  const group =
    shape.style === 'hand'
      ? `<g fill="#fff" stroke="#000" stroke-width="1.5"><path d="${shape.path}"/></g>`
      : `<g fill="none"><path d="${shape.path}" stroke="#fff" stroke-width="4"/>` +
        `<path d="${shape.path}" stroke="#000" stroke-width="1.5"/></g>`;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 32 32" ` +
    `stroke-linecap="round" stroke-linejoin="round">${group}</svg>`
  );
}

/** The CSS cursor value of one shape at one scale. */
function cursorValue(shape: CursorShape, scale: number): string {
  const url = `data:image/svg+xml,${encodeURIComponent(cursorSvg(shape, scale))}`;
  const [x, y] = shape.hotSpot;
  return `url("${url}") ${x * scale} ${y * scale}, ${shape.fallback}`;
}

function apply(scale: number): void {
  const root = document.documentElement.style;
  for (const shape of CURSOR_SHAPES) root.setProperty(`--cursor-${shape.key}`, cursorValue(shape, scale));
  for (const button of document.querySelectorAll<HTMLElement>('[data-cursor-scale]')) {
    const current = Number(button.dataset.cursorScale) === scale;
    button.classList.toggle('checked', current);
    button.setAttribute('aria-pressed', String(current));
  }
}

/** Draws the pointers at the stored size and lets the View menu change it. */
export function installCursors(): void {
  apply(readScale());
  for (const button of document.querySelectorAll<HTMLElement>('[data-cursor-scale]')) {
    button.addEventListener('click', () => {
      const scale = Number(button.dataset.cursorScale);
      try {
        localStorage.setItem(CURSOR_SCALE_KEY, String(scale));
      } catch {
        // The new size still holds until the page is reloaded.
      }
      apply(scale);
    });
  }
}
