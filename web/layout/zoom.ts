// The zoom of the page view. The body editor's `zoom` is the factor in force
// and only this module writes it; a zoom change keeps the point under the
// middle of the stage in place.

import type { PageView, Paginator } from './paginator';
import { byId } from '../page_elements';

export const ZOOM_STEPS: readonly number[] = Object.freeze([
  0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3,
]);
export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 3;
/** Each Ctrl+wheel notch multiplies or divides the zoom by this. */
export const WHEEL_ZOOM_FACTOR = 1.1;
/** The stage's padding on each side; pages fit inside it. */
export const STAGE_PADDING = 24;
// A zoom this close to a step counts as that step.
const STEP_TOLERANCE = 0.001;

/** The next larger (1) or smaller (-1) step from `zoom`; the ends hold. */
export function nextZoomStep(zoom: number, direction: 1 | -1): number {
  if (direction === 1) return ZOOM_STEPS.find((step) => step > zoom + STEP_TOLERANCE) ?? MAX_ZOOM;
  return [...ZOOM_STEPS].reverse().find((step) => step < zoom - STEP_TOLERANCE) ?? MIN_ZOOM;
}

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

export function zoomPercent(zoom: number): number {
  return Math.round(zoom * 100);
}

export interface ZoomEditor {
  zoom: number;
  plainText: boolean;
  paginator: Paginator;
  readonly pictures: { placeFrame(): void };
}

export interface ZoomHost {
  editor: ZoomEditor;
  stage: HTMLElement;
  zoomBox: HTMLElement;
  stack: HTMLElement;
  pageView: () => PageView;
  /** Redraws what is drawn over the pages for the new arrangement (header and footer boxes, spacing guides). */
  afterView?: () => void;
}

export interface ZoomControls {
  setZoom: (zoom: number) => void;
  zoomStep: (direction: 1 | -1) => number;
  pageWidthZoom: () => number;
  onePageZoom: () => number;
  applyZoomAndView: () => void;
}

export function installZoom(host: ZoomHost): ZoomControls {
  const { editor, stage, zoomBox, stack } = host;
  const statusZoom = byId('status-zoom');
  const slider = byId<HTMLInputElement>('zoom-slider');

  const innerWidth = (): number => stage.clientWidth - 2 * STAGE_PADDING;
  const innerHeight = (): number => stage.clientHeight - 2 * STAGE_PADDING;

  const pageWidthZoom = (): number => {
    const geometry = editor.paginator.geometry;
    return geometry ? innerWidth() / geometry.width : 1;
  };

  const onePageZoom = (): number => {
    const geometry = editor.paginator.geometry;
    return geometry ? Math.min(pageWidthZoom(), innerHeight() / geometry.height) : 1;
  };

  const applyZoomAndView = (): void => {
    if (editor.plainText) return;
    const zoom = editor.zoom;
    editor.paginator.setView(host.pageView(), innerWidth() / zoom);
    host.afterView?.();
    stack.style.transform = `scale(${zoom})`;
    // The stage scrolls over the scaled size, which the transform alone does not give it.
    zoomBox.style.width = `${stack.offsetWidth * zoom}px`;
    zoomBox.style.height = `${stack.offsetHeight * zoom}px`;
  };

  const setZoom = (requested: number): void => {
    const zoom = clampZoom(requested);
    const paginator = editor.paginator;
    // Without pages on screen there is no point to keep in place.
    const keepCentre = !editor.plainText && paginator.geometry !== null;
    const old = editor.zoom;
    const stageBox = stage.getBoundingClientRect();
    const halfWidth = stage.clientWidth / 2;
    const halfHeight = stage.clientHeight / 2;
    let anchor: { page: number; x: number; y: number; pageX: number; pageY: number } | null = null;
    if (keepCentre) {
      const stackBox = stack.getBoundingClientRect();
      const x = (stageBox.left + halfWidth - stackBox.left) / old;
      const y = (stageBox.top + halfHeight - stackBox.top) / old;
      const page = paginator.pageAtPoint(x, y);
      const at = paginator.pagePosition(page);
      anchor = { page, x, y, pageX: at.x, pageY: at.y };
    }

    editor.zoom = zoom;
    applyZoomAndView();

    if (anchor) {
      const at = paginator.pagePosition(anchor.page);
      const stackBox = stack.getBoundingClientRect();
      stage.scrollLeft += stackBox.left + (at.x + anchor.x - anchor.pageX) * zoom - stageBox.left - halfWidth;
      stage.scrollTop += stackBox.top + (at.y + anchor.y - anchor.pageY) * zoom - stageBox.top - halfHeight;
    }

    editor.pictures.placeFrame();
    const percent = zoomPercent(zoom);
    statusZoom.textContent = `${percent}%`;
    slider.value = String(percent);
  };

  const zoomStep = (direction: 1 | -1): number => nextZoomStep(editor.zoom, direction);

  byId('zoom-in-btn').addEventListener('click', () => setZoom(zoomStep(1)));
  byId('zoom-out-btn').addEventListener('click', () => setZoom(zoomStep(-1)));
  slider.addEventListener('input', () => setZoom(Number(slider.value) / 100));
  stage.addEventListener(
    'wheel',
    (event) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      setZoom(event.deltaY < 0 ? editor.zoom * WHEEL_ZOOM_FACTOR : editor.zoom / WHEEL_ZOOM_FACTOR);
    },
    { passive: false },
  );

  return { setZoom, zoomStep, pageWidthZoom, onePageZoom, applyZoomAndView };
}
