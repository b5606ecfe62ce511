// Which header or footer story each page shows: its section (from where the
// section breaks fall), its page number, the variant that number and the
// section's settings pick, and the hint that tells the person where the same
// text repeats.

import type { RegionKind, RegionSection, RegionVariant } from '../document/regions_snapshot';

/** What the variant choice needs of the model. */
export interface RegionSections {
  readonly evenAndOddHeaders: boolean;
  readonly sections: readonly RegionSection[];
}

export interface PageSection {
  section: number;
  firstPage: number;
}

export interface PageStory {
  section: number;
  variant: RegionVariant;
  storyKey: string;
  hint: string;
}

/**
 * `breakPages` holds, for each section break in document order, the first
 * page after it. Breaks beyond the model's last section are ignored.
 */
export function sectionForPage(model: RegionSections, breakPages: readonly number[], page: number): PageSection {
  let section = 0;
  let firstPage = 0;
  for (const start of breakPages) {
    if (start > page || section >= model.sections.length - 1) break;
    section += 1;
    firstPage = start;
  }
  return { section, firstPage };
}

function hintText(model: RegionSections, variant: RegionVariant, section: number): string {
  let text = 'Repeats on every page';
  if (variant === 'first') text = 'First page';
  else if (model.evenAndOddHeaders) text = variant === 'even' ? 'Even pages' : 'Odd pages';
  return model.sections.length > 1 ? `Section ${section + 1} / ${text}` : text;
}

export function describePage(
  model: RegionSections,
  breakPages: readonly number[],
  page: number,
  kind: RegionKind,
): PageStory {
  const { section, firstPage } = sectionForPage(model, breakPages, page);
  const settings = model.sections[section]!;
  const number = (settings.pageNumbering.start ?? firstPage + 1) + page - firstPage;
  let variant: RegionVariant = 'default';
  if (settings.differentFirstPage && page === firstPage) variant = 'first';
  else if (model.evenAndOddHeaders && number % 2 === 0) variant = 'even';
  const storyKey = (kind === 'header' ? settings.headers : settings.footers)[variant];
  return { section, variant, storyKey, hint: hintText(model, variant, section) };
}
