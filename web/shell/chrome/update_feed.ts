// The maker's update feed: one JSON document naming the published releases
// and the donation page. Nothing from it is used before it is validated.

export const UPDATE_FEED_URL = 'https://oskavel.com/api/updates/';

/** A feed request that has not answered after this long is abandoned. */
export const FEED_TIME_LIMIT_MS = 15_000;

/** The browser's fetch, or a stand-in with the same shape. */
export type FeedRequest = (url: string, init: RequestInit) => Promise<Response>;

export interface ReleaseVersion {
  version: string;
  revision: number;
}

export interface Release extends ReleaseVersion {
  url: string;
  bytes: number;
  sha256: string;
}

const RELEASE_VERSION_PATTERN = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)$/;
const PLATFORM_PATTERN = /^windows-(x64|x86|arm64)$/;
const SHA256_PATTERN = /^[0-9a-f]{64}$/;
const MAX_DONATION_URL_LENGTH = 2048;
const CONTROL_OR_SPACE = /[\u0000-\u0020\u007f]/;

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function ownField(record: Loose, key: string): unknown {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

/** Fetches and parses the feed; a refused redirect, a status outside 2xx or bad JSON fails. */
export async function requestFeed(request: FeedRequest, signal: AbortSignal): Promise<unknown> {
  const response = await request(UPDATE_FEED_URL, { signal, cache: 'no-store', credentials: 'omit', redirect: 'error' });
  if (!response.ok) throw new Error(`The update feed answered ${response.status}`);
  return (await response.json()) as unknown;
}

function isValidVersion(record: { version: unknown; revision: unknown }): record is ReleaseVersion {
  const { version, revision } = record;
  return (
    typeof version === 'string' &&
    RELEASE_VERSION_PATTERN.test(version) &&
    typeof revision === 'number' &&
    Number.isSafeInteger(revision) &&
    revision >= 0
  );
}

/** 1 when `a` is newer, -1 when older, 0 when the same release. */
export function compareReleases(a: ReleaseVersion, b: ReleaseVersion): number {
  if (!isValidVersion(a) || !isValidVersion(b)) throw new Error('Invalid release version');
  const partsA = a.version.split('.').map(BigInt);
  const partsB = b.version.split('.').map(BigInt);
  for (let i = 0; i < 3; i += 1) {
    const x = partsA[i]!;
    const y = partsB[i]!;
    if (x !== y) return x > y ? 1 : -1;
  }
  return Math.sign(a.revision - b.revision);
}

function checkedFeed(feed: unknown, error: string): Loose {
  if (!isRecord(feed) || feed.schema_version !== 1) throw new Error(error);
  return feed;
}

/** The release published for `app` on `platform`, null when there is none. */
export function pickRelease(feed: unknown, app: string, platform: string): Release | null {
  const releases = checkedFeed(feed, 'Invalid update feed').releases;
  if (!isRecord(releases)) throw new Error('Invalid update feed');
  const forApp = ownField(releases, app);
  const entry = isRecord(forApp) ? ownField(forApp, platform) : undefined;
  if (entry === undefined) return null;
  const architecture = PLATFORM_PATTERN.exec(platform)?.[1];
  if (architecture === undefined || !isRecord(entry)) throw new Error('Invalid release');
  const candidate = { version: entry.version, revision: entry.revision };
  if (!isValidVersion(candidate)) throw new Error('Invalid release version');
  const { url, bytes, sha256 } = entry;
  const host = new URL(UPDATE_FEED_URL).host;
  const installer = `https://${host}/${app}/${app}_${candidate.version}_${architecture}-setup.exe`;
  if (
    url !== installer ||
    typeof bytes !== 'number' ||
    !Number.isSafeInteger(bytes) ||
    bytes < 64 ||
    typeof sha256 !== 'string' ||
    !SHA256_PATTERN.test(sha256)
  ) {
    throw new Error('Invalid installer details');
  }
  return { ...candidate, url, bytes, sha256 };
}

/** The feed's donation page as a normalised https address. */
export function validateDonationUrl(feed: unknown): string {
  const error = 'Invalid donation address';
  const address = checkedFeed(feed, error).donation_url;
  if (typeof address !== 'string' || address.length > MAX_DONATION_URL_LENGTH || CONTROL_OR_SPACE.test(address)) {
    throw new Error(error);
  }
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    throw new Error(error);
  }
  if ( url.protocol !== 'https:' || url.hostname === '' || url.username !== '' || url.password !== '') {
    throw new Error(error);
  }
  return url.href;
}
