// The page setup as the HTML file format needs it: the format knows a setup
// only through these functions of the page-setup model.

import type { HtmlPageLook } from '../../formats/html_text/html_format';
import {
  documentCss,
  formatPageSetup,
  pageGeometry,
  parsePageSetup,
  standalonePageCss,
  type PageSetup,
} from '../../document/page_setup';

export const HTML_PAGE_LOOK: HtmlPageLook<PageSetup> = {
  formatSetup: formatPageSetup,
  parseSetup: parsePageSetup,
  placement: pageGeometry,
  documentCss,
  standalonePageCss,
};
