// The live headers and footers of the open document: always a normalised
// record, so that every section names an existing story for each kind and
// variant, and a plain copy of it for saves, drafts and the history.

import {
  isBlankHtml,
  normalizeRegions,
  regionsHaveContent,
  type RegionSection,
  type RegionStory,
  type RegionsSnapshot,
} from '../document/regions_snapshot';

export { isBlankHtml };

export class RegionsModel {
  readonly version = 1;
  evenAndOddHeaders: boolean;
  stories: Record<string, RegionStory>;
  sections: RegionSection[];

  /** Anything (or null, for an empty model of one section and six blank stories). */
  constructor(snapshot: unknown = null) {
    const normal = normalizeRegions(snapshot);
    this.evenAndOddHeaders = normal.evenAndOddHeaders;
    this.stories = normal.stories;
    this.sections = normal.sections;
  }

  /** A deep copy that shares nothing with the model. */
  snapshot(): RegionsSnapshot {
    const { version, evenAndOddHeaders, stories, sections } = this;
    return JSON.parse(JSON.stringify({ version, evenAndOddHeaders, stories, sections })) as RegionsSnapshot;
  }

  /** True when any story, referenced or not, holds something. */
  get hasContent(): boolean {
    return regionsHaveContent(this);
  }
}
