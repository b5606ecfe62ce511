// Saving a Word document into the package it was opened from, changed only
// where the edit needs it.
import type { DocumentContent } from '../docx_write/docx_export';
import { normalizeRegions } from '../../document/regions_snapshot';
import { patchText, replaceRegion } from './word_preservation_patch';
import { bodyPlan, planSave, regionChanges, regionPlan } from './word_preservation_plan';
import type { WordSource } from '../docx_read/word_source';

export const NEEDS_CONVERSION = 'This edit requires document conversion';

/** The bytes to write: the opened ones for an unchanged document, else the package patched. */
export async function savePreserving(source: WordSource, content: DocumentContent): Promise<Uint8Array> {
  const plan = planSave(source, content);
  if (plan === 'conversion') throw new Error(NEEDS_CONVERSION);
  if (plan === 'original') return source.package.toBytes();
  let pkg = source.package;
  if (bodyPlan(source, content) === 'text') pkg = await patchText(pkg, source.mainPart, content.body, source.namespace);
  const regions = normalizeRegions(content.regions ?? null);
  for (const [key, story] of regionChanges(source, content.regions)) {
    const binding = source.regionBindings.get(key);
    pkg =
      binding && regionPlan(source, key, story) === 'text'
        ? await patchText(pkg, binding.partName, story.html, source.namespace)
        : await replaceRegion(source, pkg, key, story, regions, content.setup);
  }
  return pkg.toBytes();
}
