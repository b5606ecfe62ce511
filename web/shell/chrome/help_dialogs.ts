// The Help menu's own commands: the update check with its dialog, the
// donation link, and the build line of the revision history and About.

import { inDesktopShell, invokeNative } from '../native/native_shell';
import { VERSION_LABEL } from '../../document/version';
import {
  compareReleases,
  FEED_TIME_LIMIT_MS,
  pickRelease,
  requestFeed,
  validateDonationUrl,
  type FeedRequest,
  type Release,
} from './update_feed';

export const BUILD_LINE = `Version ${VERSION_LABEL}. Built November 26, 2026 11:42am`;

export const DONATION_FAILED = 'Could not open the donation page. Check your internet connection and try again.';

/** What the help commands reach outside the page; tests hand in their own. */
export interface HelpHooks {
  desktop?: () => boolean;
  invoke?: typeof invokeNative;
  request?: FeedRequest;
}

export interface InstalledApp {
  app: string;
  product: string;
  version: string;
  revision: number;
}

const browserFetch: FeedRequest = (url, init) => fetch(url, init);

function element<T extends HTMLElement = HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`#${id} is missing from the page`);
  return el as T;
}

/** Fills every build-information line under `root`. */
export function fillBuildInfo(root: ParentNode): void {
  for (const el of root.querySelectorAll<HTMLElement>('[data-build-info]')) el.textContent = BUILD_LINE;
}

/** The updates dialog's check; run again by Try Again, abandoned when the dialog closes. */
export function createUpdateCheck(
  installed: InstalledApp,
  { desktop = inDesktopShell, invoke = invokeNative, request = browserFetch }: HelpHooks = {},
): () => Promise<void> {
  const dialog = element<HTMLDialogElement>('updates-dialog');
  const status = element('updates-status');
  const details = element('updates-details');
  const retry = element<HTMLButtonElement>('updates-retry');
  const download = element<HTMLButtonElement>('updates-download');
  let generation = 0;
  let running: AbortController | null = null;
  let offer: Release | null = null;

  element('updates-current').textContent =
    `Installed: ${installed.product} ${installed.version} (${installed.revision})`;
  element('updates-close').addEventListener('click', () => dialog.close());
  // Close and Escape both end here; every later step of the running check then sees a new generation.
  dialog.addEventListener('close', () => {
    generation += 1;
    running?.abort();
    running = null;
    dialog.setAttribute('aria-busy', 'false');
  });

  const show = (statusText: string, detailsText = ''): void => {
    status.textContent = statusText;
    details.textContent = detailsText;
  };

  const check = async (): Promise<void> => {
    running?.abort();
    const controller = new AbortController();
    running = controller;
    const mine = ++generation;
    const current = (): boolean => mine === generation;
    offer = null;
    download.hidden = true;
    download.disabled = false;
    retry.hidden = true;
    show('Checking Oskavel for updates…');
    dialog.setAttribute('aria-busy', 'true');
    if (!dialog.open) dialog.showModal();
    const timer = window.setTimeout(() => controller.abort(), FEED_TIME_LIMIT_MS);
    try {
      const platform = desktop() ? await invoke('update_platform', {}) : 'unsupported';
      controller.signal.throwIfAborted();
      if (!current()) return;
      if (platform === 'unsupported') {
        show('Update checks are available in the Windows desktop app.');
        return;
      }
      const release = pickRelease(await requestFeed(request, controller.signal), installed.app, platform);
      if (!current()) return;
      if (!release) {
        show('No Windows update is published for this edition yet.');
      } else if (compareReleases(release, installed) > 0) {
        offer = release;
        show(
          `${installed.product} ${release.version} (${release.revision}) is available.`,
          `Download size: ${(release.bytes / 1_000_000).toFixed(1)} MB. The installer downloads in your browser. Save your work and close the app before installing.`,
        );
        download.hidden = false;
      } else {
        show('You’re up to date.', 'You already have the latest published release or a newer build.');
      }
    } catch {
      if (!current()) return;
      show('Could not check for updates.', 'Check your internet connection and try again.');
      retry.hidden = false;
    } finally {
      window.clearTimeout(timer);
      if (current()) dialog.setAttribute('aria-busy', 'false');
    }
  };

  retry.addEventListener('click', () => void check());
  download.addEventListener('click', () => {
    const release = offer;
    if (!release || download.disabled) return;
    const mine = generation;
    download.disabled = true;
    invoke('open_update_download', { version: release.version })
      .then(
        () => 'The download has opened in your browser. Save your work and close the app before running the installer.',
        () => 'Could not open your browser. Try Download Update again.',
      )
      .then((text) => {
        if (mine !== generation) return;
        details.textContent = text;
        download.disabled = false;
      });
  });
  return check;
}

export interface DonationHooks extends HelpHooks {
  notify?: (message: string) => void;
}

/** Opens the feed's donation page in the browser; one run at a time. */
export function createDonationAction({
  desktop = inDesktopShell,
  invoke = invokeNative,
  request = browserFetch,
  notify = () => {},
}: DonationHooks = {}): () => Promise<void> {
  let running = false;
  return async () => {
    if (running) return;
    running = true;
    const controller = new AbortController();
    const timer = window.setTimeout(() => controller.abort(), FEED_TIME_LIMIT_MS);
    try {
      const url = validateDonationUrl(await requestFeed(request, controller.signal));
      if (desktop()) await invoke('open_donation_url', { url });
      else window.open(url, '_blank', 'noopener,noreferrer');
    } catch {
      notify(DONATION_FAILED);
    } finally {
      window.clearTimeout(timer);
      running = false;
    }
  };
}
