// The View menu's zoom entries of the action table.

import type { ZoomControls } from '../../layout/zoom';
import type { ActionTable } from './actions';

export interface ViewActionHost {
  zoom: Pick<ZoomControls, 'setZoom' | 'zoomStep' | 'pageWidthZoom' | 'onePageZoom'>;
}

export function viewActions({ zoom }: ViewActionHost): ActionTable {
  return {
    'zoom-in': () => zoom.setZoom(zoom.zoomStep(1)),
    'zoom-out': () => zoom.setZoom(zoom.zoomStep(-1)),
    'zoom-100': () => zoom.setZoom(1),
    'zoom-width': () => zoom.setZoom(zoom.pageWidthZoom()),
    'zoom-page': () => zoom.setZoom(zoom.onePageZoom()),
  };
}
