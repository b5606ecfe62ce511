// The modules under a folder and which of them each one imports, for the
// checks of the page's import graph. Every import counts: type-only ones,
// re-exports and dynamic import(), as each ties one module's meaning to the
// other's.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import ts from 'typescript';

const SOURCE = /\.(ts|tsx|mts|js|mjs)$/;

/**
 * Every source module under `folder`, as absolute paths.
 * @param {string} folder
 * @returns {string[]}
 */
export function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'node_modules' ? [] : sourceFiles(path);
    return entry.isFile() && SOURCE.test(entry.name) ? [resolve(path)] : [];
  });
}

const resolution = { module: ts.ModuleKind.ESNext, moduleResolution: ts.ModuleResolutionKind.Bundler, allowJs: true };

/**
 * The modules of `files` that `file` imports.
 * @param {string} file
 * @param {Set<string>} files
 */
export function importsOf(file, files) {
  const { importedFiles } = ts.preProcessFile(readFileSync(file, 'utf8'), true, true);
  return importedFiles
    .map(({ fileName }) => ts.resolveModuleName(fileName, file, resolution, ts.sys).resolvedModule?.resolvedFileName)
    .filter((target) => target !== undefined && files.has(resolve(target)))
    .map((target) => resolve(/** @type {string} */ (target)));
}
