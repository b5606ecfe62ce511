// Headers and footers as plain data: the record the HTML and Word formats
// carry, normalised so that every section names an existing story for each
// kind and variant.

export type RegionKind = 'header' | 'footer';
export const REGION_VARIANTS = ['default', 'first', 'even'] as const;
export type RegionVariant = (typeof REGION_VARIANTS)[number];

export interface RegionStory {
  kind: RegionKind;
  html: string;
  partName: string | null;
}

export interface RegionSection {
  differentFirstPage: boolean;
  pageNumbering: { start: number | null; format: string | null };
  headers: Record<RegionVariant, string>;
  footers: Record<RegionVariant, string>;
}

export interface RegionsSnapshot {
  version: 1;
  evenAndOddHeaders: boolean;
  stories: Record<string, RegionStory>;
  sections: RegionSection[];
}

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** No text and no picture, table or rule: "<p><br></p>" is blank, "<p> </p>" is not. */
export function isBlankHtml(html: string | null | undefined): boolean {
  const body = new DOMParser().parseFromString(html ?? '', 'text/html').body;
  return body.textContent === '' && body.querySelector('img, table, hr') === null;
}

function normalizeStories(input: unknown): Record<string, RegionStory> {
  const stories: Record<string, RegionStory> = {};
  if (!isRecord(input)) return stories;
  for (const [key, story] of Object.entries(input)) {
    if (!isRecord(story) || (story.kind !== 'header' && story.kind !== 'footer') || typeof story.html !== 'string') continue;
    stories[key] = {
      kind: story.kind,
      html: isBlankHtml(story.html) ? '' : story.html,
      partName: typeof story.partName === 'string' ? story.partName : null,
    };
  }
  return stories;
}

function storyKeys(
  refs: unknown,
  kind: RegionKind,
  index: number,
  stories: Record<string, RegionStory>,
): Record<RegionVariant, string> {
  const given = isRecord(refs) ? refs : {};
  const keys = {} as Record<RegionVariant, string>;
  for (const variant of REGION_VARIANTS) {
    const ref = given[variant];
    if (typeof ref === 'string' && Object.hasOwn(stories, ref)) {
      keys[variant] = ref;
      continue;
    }
    const key = `@${kind}-${index}-${variant}`;
    if (!Object.hasOwn(stories, key)) stories[key] = { kind, html: '', partName: null };
    keys[variant] = key;
  }
  return keys;
}

function normalizeNumbering(value: unknown): RegionSection['pageNumbering'] {
  if (!isRecord(value)) return { start: null, format: null };
  return {
    start: typeof value.start === 'number' && Number.isFinite(value.start) ? value.start : null,
    format: typeof value.format === 'string' ? value.format : null,
  };
}

/** Any record (or nothing) as a complete snapshot; an empty one has one section and six blank stories. */
export function normalizeRegions(input: unknown): RegionsSnapshot {
  const source = isRecord(input) ? input : {};
  const stories = normalizeStories(source.stories);
  const given = Array.isArray(source.sections) && source.sections.length > 0 ? source.sections : [{}];
  const sections = given.map((section: unknown, index): RegionSection => {
    const s = isRecord(section) ? section : {};
    return {
      differentFirstPage: s.differentFirstPage === true,
      pageNumbering: normalizeNumbering(s.pageNumbering),
      headers: storyKeys(s.headers, 'header', index, stories),
      footers: storyKeys(s.footers, 'footer', index, stories),
    };
  });
  return { version: 1, evenAndOddHeaders: source.evenAndOddHeaders === true, stories, sections };
}

/** True when any story, referenced or not, holds something. */
export function regionsHaveContent(snapshot: RegionsSnapshot): boolean {
  return Object.values(snapshot.stories).some((story) => story.html !== '');
}
