// Bundles one module of the page (or a bench page script) into a classic
// script that defines `globalName`, so tests and benches can load page code
// into a page that is already running.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

/**
 * `entry` is a path from the repository root.
 * @param {string} entry
 * @param {string} globalName
 * @returns {Promise<string>}
 */
export async function bundleModule(entry, globalName) {
  // Without `watch` the build answers its output, never a watcher.
  const output = /** @type {import('vite').Rollup.RollupOutput | import('vite').Rollup.RollupOutput[]} */ (await build({
    configFile: false,
    logLevel: 'silent',
    root: join(repoRoot, 'web'),
    publicDir: false,
    build: {
      write: false,
      minify: false,
      copyPublicDir: false,
      lib: { entry: join(repoRoot, entry), formats: ['iife'], name: globalName },
    },
  }));
  const chunk = (Array.isArray(output) ? output : [output]).flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk) throw new Error(`${entry} did not build`);
  return chunk.code;
}
