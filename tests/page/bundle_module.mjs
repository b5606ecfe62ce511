// Bundles one module of the page (or a bench page script) into a classic
// script that defines `globalName`, so tests and benches can load page code
// into a page that is already running.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

/** `entry` is a path from the repository root. */
export async function bundleModule(entry, globalName) {
  const output = await build({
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
  });
  const chunk = (Array.isArray(output) ? output : [output]).flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk) throw new Error(`${entry} did not build`);
  return chunk.code;
}
