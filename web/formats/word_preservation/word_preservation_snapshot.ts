// A kept Word source as plain data, for the draft, and back. A draft stores
// `snapshotWordSource(doc.source)` as its wordSource; recovery turns it back
// with `restoreWordSource` before loading the draft.
import type { PageSetup } from '../../document/page_setup';
import type { RegionsSnapshot } from '../../document/regions_snapshot';
import { bindProjection, bindRegions } from './word_preservation_bind';
import { WordSource } from '../docx_read/word_source';

export interface WordSourceSnapshot {
  bytes: Uint8Array;
  /** The bound body HTML. */
  html?: string;
  /** The bound page setup as JSON text. */
  setup?: string;
  regions?: RegionsSnapshot;
}

export async function snapshotWordSource(source: WordSource): Promise<WordSourceSnapshot> {
  const snapshot: WordSourceSnapshot = { bytes: await source.package.toBytes() };
  if (source.projection) {
    snapshot.html = source.projection.html;
    snapshot.setup = source.projection.setup;
  }
  if (source.regionProjection) snapshot.regions = source.regionProjection;
  return snapshot;
}

export async function restoreWordSource(snapshot: WordSourceSnapshot): Promise<WordSource> {
  const source = await WordSource.open(snapshot.bytes);
  if (snapshot.html !== undefined && snapshot.setup) await bindProjection(source, snapshot.html, JSON.parse(snapshot.setup) as PageSetup);
  if (snapshot.regions) await bindRegions(source, snapshot.regions);
  return source;
}
