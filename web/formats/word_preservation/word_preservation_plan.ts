// How a save can keep the opened Word package: write it back as it was,
// rewrite the wording of its text in place, rewrite or add header and footer
// parts, or not at all (a conversion).
import type { DocumentContent } from '../docx_write/docx_export';
import { normalizeRegions, type RegionStory } from '../../document/regions_snapshot';
import { holdsAny, setupText } from './word_preservation_bind';
import { CONTROL_CHARACTER, sameShape, textProjection, type TextProjection } from '../docx_read/text_projection';
import type { WordSource } from '../docx_read/word_source';

export type SavePlan = 'original' | 'text' | 'regions' | 'conversion';
export type RegionPlan = 'text' | 'replace' | 'conversion';

function onlyWordingChanged(before: TextProjection, html: string): boolean {
  const after = textProjection(html);
  return sameShape(after, before) && !after.text.some((text) => CONTROL_CHARACTER.test(text));
}

export function bodyPlan(source: WordSource, content: DocumentContent): 'original' | 'text' | 'conversion' {
  const bound = source.projection;
  if (!bound || setupText(content.setup) !== bound.setup) return 'conversion';
  if (content.body === bound.html) return 'original';
  if (!bound.textBound) return 'conversion';
  return onlyWordingChanged(bound.shape, content.body) ? 'text' : 'conversion';
}

/** The header and footer stories whose HTML differs from what was bound, in their order. */
export function regionChanges(source: WordSource, regions: DocumentContent['regions']): [string, RegionStory][] {
  if (!regions) return [];
  const bound = source.regionProjection?.stories ?? {};
  return Object.entries(normalizeRegions(regions).stories).filter(([key, story]) => story.html !== (bound[key]?.html ?? ''));
}

export function regionPlan(source: WordSource, key: string, story: RegionStory): RegionPlan {
  if (source.signed) return 'conversion';
  const binding = source.regionBindings.get(key);
  if (binding?.textBound && onlyWordingChanged(binding.shape, story.html)) return 'text';
  if ((!binding || binding.rewritable) && !holdsAny(story.html, 'img, table, ul, ol, hr')) return 'replace';
  return 'conversion';
}

export function planSave(source: WordSource, content: DocumentContent): SavePlan {
  const body = bodyPlan(source, content);
  if (body === 'conversion') return body;
  const changes = regionChanges(source, content.regions);
  if (changes.some(([key, story]) => regionPlan(source, key, story) === 'conversion')) return 'conversion';
  return changes.length > 0 ? 'regions' : body;
}
