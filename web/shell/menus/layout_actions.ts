// The Layout menu's entry of the action table; its page setup choices are
// the setup controls' own.

import type { PageSpacingGuides } from '../../layout/spacing_guides';
import type { ActionTable } from './actions';

export function layoutActions({ spacingGuides }: { spacingGuides: Pick<PageSpacingGuides, 'show'> }): ActionTable {
  return {
    'page-spacing': () => spacingGuides.show(),
  };
}
