// Fails when a native library links or includes one of ours that its row of
// the README's native table does not list under "may use", when one of our
// libraries has no row, when a program is built from the table's folders
// without a row, when a row names a target the build does not make, or when
// libraries depend on each other in a circle. The README is the one statement
// of the layers; the links are what `cmake --graphviz` wrote (scripts/build.sh
// keeps it in build/graphviz/targets.dot), the includes are read from the
// files each target compiles (build/compile_commands.json) and the headers
// they reach.
//
//   node scripts/check_native_layers.mjs README GRAPH COMPILE_COMMANDS
import { existsSync, readFileSync } from 'node:fs';
import { dirname, extname, join, relative, resolve, sep } from 'node:path';

/** Shapes `cmake --graphviz` gives libraries (static, shared, module, interface, object). */
const LIBRARY_SHAPES = new Set(['octagon', 'doubleoctagon', 'tripleoctagon', 'pentagon', 'hexagon']);
const OURS = /^brinmor/;
const SOURCE_EXTENSIONS = ['.cpp', '.cc', '.c'];

/**
 * The native table's rows: each target it names, with the targets of ours it
 * may use (`everything` allows them all; a short name `x` is `brinmor_x`), and
 * the folders its first column names.
 * @param {string} text
 * @returns {{ allowed: Map<string, Set<string> | 'everything'>, folders: string[] }}
 */
function nativeTable(text) {
  const lines = text.split('\n');
  const header = lines.findIndex((line) => /^\|\s*library \(folder\)\s*\|/.test(line));
  if (header < 0) throw new Error('no table headed "| library (folder) |"');
  /** @type {[targets: string[], uses: string[] | 'everything'][]} */
  const rows = [];
  /** @type {Set<string>} */
  const folders = new Set();
  for (const line of lines.slice(header + 2)) {
    if (!line.startsWith('|')) break;
    const cells = line.split('|').slice(1, -1);
    const named = backticked(cells[0] ?? '');
    const targets = named.filter((name) => OURS.test(name));
    for (const path of named.filter((name) => name.includes('/'))) {
      folders.add(extname(path) === '' ? path.replace(/\/$/, '') : dirname(path));
    }
    const usesCell = cells.at(-1) ?? '';
    rows.push([targets, /\beverything\b/.test(usesCell) ? 'everything' : backticked(usesCell)]);
  }
  const named = new Set(rows.flatMap(([targets]) => targets));
  /** @type {Map<string, Set<string> | 'everything'>} */
  const allowed = new Map();
  for (const [targets, uses] of rows) {
    const resolved =
      uses === 'everything'
        ? uses
        : new Set(uses.map((name) => (OURS.test(name) ? name : `brinmor_${name}`)).filter((name) => named.has(name)));
    for (const target of targets) allowed.set(target, resolved);
  }
  return { allowed, folders: [...folders] };
}

/** @param {string} cell */
function backticked(cell) {
  return [...cell.matchAll(/`([^`]+)`/g)].map(([, name]) => /** @type {string} */ (name));
}

/**
 * The targets of a `cmake --graphviz` file and what each links.
 * @param {string} text
 * @returns {{ shapes: Map<string, string>, uses: Map<string, string[]> }}
 */
function targetGraph(text) {
  /** @type {Map<string, string>} */
  const labels = new Map();
  /** @type {Map<string, string>} */
  const shapes = new Map();
  /** @type {Map<string, string[]>} */
  const uses = new Map();
  const node = /^\s*"(node\d+)" \[ label = "([^"]*)", shape = (\w+) \]/gm;
  for (const [, id = '', label = '', shape = ''] of text.matchAll(node)) {
    labels.set(id, label);
    shapes.set(label, shape);
    uses.set(label, []);
  }
  for (const [, fromId = '', toId = ''] of text.matchAll(/^\s*"(node\d+)" -> "(node\d+)"/gm)) {
    const from = labels.get(fromId);
    const to = labels.get(toId);
    if (from !== undefined && to !== undefined) uses.get(from)?.push(to);
  }
  return { shapes, uses };
}

/**
 * Each circle among `nodes`, once, from its first member round to it again.
 * @param {string[]} nodes
 * @param {(node: string) => string[]} next
 */
function circles(nodes, next) {
  /** @type {string[][]} */
  const found = [];
  const seen = new Set();
  const done = new Set();
  /** @type {string[]} */
  const path = [];
  /** @param {string} node */
  const visit = (node) => {
    seen.add(node);
    path.push(node);
    for (const to of next(node)) {
      if (!seen.has(to)) visit(to);
      else if (!done.has(to)) found.push([...path.slice(path.indexOf(to)), to]);
    }
    path.pop();
    done.add(node);
  };
  for (const node of [...nodes].sort()) if (!seen.has(node)) visit(node);
  return found;
}

/**
 * Each source file the build compiles, with the targets it goes into and the
 * folders its `-I` options search.
 * @param {string} compileCommandsPath
 * @returns {Map<string, { targets: Set<string>, includeDirs: string[] }>}
 */
function compiledSources(compileCommandsPath) {
  /** @type {{ directory: string, file: string, command?: string, arguments?: string[] }[]} */
  const entries = JSON.parse(readFileSync(compileCommandsPath, 'utf8'));
  /** @type {Map<string, { targets: Set<string>, includeDirs: string[] }>} */
  const sources = new Map();
  for (const entry of entries) {
    const words = entry.arguments ?? (entry.command ?? '').split(/\s+/);
    const outputAt = words.indexOf('-o');
    const output = outputAt < 0 ? '' : (words[outputAt + 1] ?? '');
    // CMake writes a target's objects to CMakeFiles/<target>.dir/.
    const target = /(?:^|\/)CMakeFiles\/([^/]+)\.dir\//.exec(output)?.[1];
    if (target === undefined) continue;
    const includeDirs = words.flatMap((word, index) => {
      if (word === '-I') return [resolve(entry.directory, words[index + 1] ?? '')];
      return word.startsWith('-I') ? [resolve(entry.directory, word.slice(2))] : [];
    });
    const file = resolve(entry.directory, entry.file);
    const known = sources.get(file) ?? { targets: new Set(), includeDirs };
    known.targets.add(target);
    sources.set(file, known);
  }
  return sources;
}

/**
 * The `#include "…"` lines of the project's files reached from `sources`,
 * each resolved as the compiler does: beside the file, then along `-I`.
 * @param {Iterable<[string, { includeDirs: string[] }]>} sources
 * @param {(file: string) => boolean} inProject
 * @returns {Map<string, { name: string, file: string | undefined }[]>}
 */
function includeGraph(sources, inProject) {
  /** @type {Map<string, { name: string, file: string | undefined }[]>} */
  const includes = new Map();
  /** @type {[string, string[]][]} */
  const queue = [...sources].filter(([file]) => inProject(file)).map(([file, { includeDirs }]) => [file, includeDirs]);
  for (let next = queue.shift(); next !== undefined; next = queue.shift()) {
    const [file, includeDirs] = next;
    if (includes.has(file)) continue;
    const found = [...readFileSync(file, 'utf8').matchAll(/^\s*#\s*include\s*"([^"]+)"/gm)].map(([, name = '']) => ({
      name,
      file: [dirname(file), ...includeDirs].map((dir) => join(dir, name)).find((path) => existsSync(path)),
    }));
    includes.set(file, found);
    for (const { file: included } of found) {
      if (included !== undefined && inProject(included)) queue.push([included, includeDirs]);
    }
  }
  return includes;
}

/**
 * @param {string} file
 * @param {string} folder
 */
function isInside(file, folder) {
  return file === folder || file.startsWith(folder.endsWith(sep) ? folder : folder + sep);
}

/**
 * The targets each file is part of. A source is part of the targets that
 * compile it; a header of those that compile its source of the same name;
 * a header with no such source of the libraries compiling sources in its
 * folder that reach it through their own files there, each with the source it
 * is reached from (of all those libraries when none reaches it).
 * @param {Map<string, { targets: Set<string> }>} sources
 * @param {Map<string, { name: string, file: string | undefined }[]>} includes
 * @param {(target: string) => boolean} isLibrary
 * @returns {(file: string) => Map<string, string | undefined>}
 */
function fileOwners(sources, includes, isLibrary) {
  /** @param {string} file */
  const sourceOf = (file) => {
    const stem = file.slice(0, file.length - extname(file).length);
    return SOURCE_EXTENSIONS.map((extension) => sources.get(stem + extension)).find((source) => source !== undefined);
  };
  /** @param {string} file */
  const fixedOwners = (file) => (sources.get(file) ?? sourceOf(file))?.targets;

  /** @type {Map<string, Map<string, string>>} */
  const reachedBy = new Map();
  /** @type {Map<string, Set<string>>} */
  const librariesByFolder = new Map();
  for (const [source, { targets }] of sources) {
    const folder = dirname(source);
    for (const library of [...targets].filter(isLibrary)) {
      librariesByFolder.set(folder, (librariesByFolder.get(folder) ?? new Set()).add(library));
      const seen = new Set([source]);
      const stack = [source];
      for (let file = stack.pop(); file !== undefined; file = stack.pop()) {
        for (const { file: included } of includes.get(file) ?? []) {
          if (included === undefined || seen.has(included) || dirname(included) !== folder) continue;
          const owners = fixedOwners(included);
          if (owners !== undefined && !owners.has(library)) continue;
          seen.add(included);
          stack.push(included);
          if (owners !== undefined) continue;
          const reaching = reachedBy.get(included) ?? new Map();
          if (!reaching.has(library)) reaching.set(library, source);
          reachedBy.set(included, reaching);
        }
      }
    }
  }
  /** @param {Set<string> | undefined} targets */
  const directly = (targets) => new Map([...(targets ?? [])].map((target) => [target, undefined]));
  return (file) => {
    const fixed = fixedOwners(file);
    if (fixed !== undefined) return directly(fixed);
    return reachedBy.get(file) ?? directly(librariesByFolder.get(dirname(file)));
  };
}

const [readmePath, graphPath, compileCommandsPath] = process.argv.slice(2);
if (!readmePath || !graphPath || !compileCommandsPath || process.argv.length > 5) {
  console.error('usage: node scripts/check_native_layers.mjs README GRAPH COMPILE_COMMANDS');
  process.exit(2);
}
const { allowed, folders } = nativeTable(readFileSync(readmePath, 'utf8'));
const { shapes, uses } = targetGraph(readFileSync(graphPath, 'utf8'));
const ourLibraries = [...shapes]
  .filter(([name, shape]) => OURS.test(name) && LIBRARY_SHAPES.has(shape))
  .map(([name]) => name);
const ours = new Set([...allowed.keys(), ...ourLibraries]);
/** @param {string} target */
const ourUses = (target) => (uses.get(target) ?? []).filter((name) => ours.has(name)).sort();

/** @type {string[]} */
const faults = [];
for (const [target, may] of [...allowed].sort(([a], [b]) => a.localeCompare(b))) {
  if (!shapes.has(target)) {
    faults.push(`${readmePath} names ${target}, which the build does not make`);
    continue;
  }
  if (may === 'everything') continue;
  for (const used of ourUses(target)) {
    if (!may.has(used)) faults.push(`${target} uses ${used}, which its row in ${readmePath} does not list`);
  }
}
for (const library of ourLibraries.sort()) {
  if (!allowed.has(library)) faults.push(`${library} has no row in the native table of ${readmePath}`);
}
for (const circle of circles(ourLibraries, ourUses)) faults.push(`library cycle: ${circle.join(' -> ')}`);

const root = dirname(resolve(readmePath));
const buildDir = dirname(resolve(compileCommandsPath));
/** @param {string} file */
const inProject = (file) => isInside(file, root) && !isInside(file, buildDir);
const sources = compiledSources(compileCommandsPath);
const includes = includeGraph(sources, inProject);
const ownersOf = fileOwners(sources, includes, (target) => LIBRARY_SHAPES.has(shapes.get(target) ?? ''));
const tableFolders = folders.map((folder) => join(root, folder));
/** @param {string} file */
const shown = (file) => relative(root, file);
for (const [file, found] of [...includes].sort(([a], [b]) => a.localeCompare(b))) {
  const owners = [...ownersOf(file)].sort(([a], [b]) => a.localeCompare(b));
  const inTable = sources.has(file) && tableFolders.some((folder) => isInside(file, folder));
  if (inTable && !owners.some(([owner]) => allowed.has(owner))) {
    const programs = owners.map(([owner]) => owner).join(', ');
    faults.push(`${shown(file)} is built into ${programs}, which has no row in the native table of ${readmePath}`);
  }
  for (const [owner, through] of owners) {
    const may = allowed.get(owner);
    if (may === undefined || may === 'everything') continue;
    const where = `${shown(file)} of ${owner}${through === undefined ? '' : ` (through ${shown(through)})`}`;
    for (const { name, file: included } of found) {
      if (included === undefined || !inProject(included)) continue;
      const usable = [...ownersOf(included).keys()].sort();
      if (usable.length === 0) faults.push(`${where} includes "${name}", which no library of ours builds`);
      else if (!usable.some((target) => target === owner || may.has(target))) {
        const of = usable.join(' or ');
        faults.push(`${where} includes "${name}" of ${of}, which its row in ${readmePath} does not list`);
      }
    }
  }
}

for (const fault of faults) console.log(fault);
if (faults.length > 0) process.exit(1);
console.log(`${ourLibraries.length} native libraries link and include only what ${readmePath} allows`);
