// The methods agents call about the page: its setup and the zoom.

import { requireOneOf, type AutomationMethod } from './args';
import type { AutomationHost } from './host';
import type { AutomationState } from './state';

const ORIENTATIONS = ['portrait', 'landscape'] as const;

export type PageMethodsHost = Pick<AutomationHost, 'doc' | 'pageSetup' | 'setZoom'>;

export function pageMethods(host: PageMethodsHost, state: () => AutomationState): Record<string, AutomationMethod> {
  const { doc } = host;
  return {
    page_setup: (params) => {
      const setup = host.pageSetup;
      // Custom margins that are not set are the page's to refuse, as they are from the Page box: the call still succeeds.
      setup.apply({
        size: requireOneOf(params.size ?? doc.setup.size, 'size', setup.sizes),
        orientation: requireOneOf(params.orientation ?? doc.setup.orientation, 'orientation', ORIENTATIONS),
        margins: requireOneOf(params.margins ?? doc.setup.margins, 'margins', setup.margins),
      });
      return state();
    },

    view: (params) => {
      const zoom = params.zoom;
      if (typeof zoom !== 'number' || !Number.isFinite(zoom) || zoom < 0.25 || zoom > 3) {
        throw new Error('zoom must be 0.25..3');
      }
      host.setZoom(zoom);
      return state();
    },
  };
}
