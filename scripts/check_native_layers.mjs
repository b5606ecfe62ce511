// Fails when a native library links one of ours that its row of the README's
// native table does not list under "may use", when one of our libraries has no
// row, when a row names a target the build does not make, or when libraries
// depend on each other in a circle. The README is the one statement of the
// layers; the graph is what `cmake --graphviz` wrote (scripts/build.sh keeps
// it in build/graphviz/targets.dot).
//
//   node scripts/check_native_layers.mjs README GRAPH
import { readFileSync } from 'node:fs';

/** Shapes `cmake --graphviz` gives libraries (static, shared, module, interface, object). */
const LIBRARY_SHAPES = new Set(['octagon', 'doubleoctagon', 'tripleoctagon', 'pentagon', 'hexagon']);
const OURS = /^brinmor/;

/**
 * The native table's rows: each target it names, with the targets of ours it
 * may use (`everything` allows them all; a short name `x` is `brinmor_x`).
 * @param {string} text
 * @returns {Map<string, Set<string> | 'everything'>}
 */
function allowedUses(text) {
  const lines = text.split('\n');
  const header = lines.findIndex((line) => /^\|\s*library \(folder\)\s*\|/.test(line));
  if (header < 0) throw new Error('no table headed "| library (folder) |"');
  /** @type {[targets: string[], uses: string[] | 'everything'][]} */
  const rows = [];
  for (const line of lines.slice(header + 2)) {
    if (!line.startsWith('|')) break;
    const cells = line.split('|').slice(1, -1);
    const targets = backticked(cells[0] ?? '').filter((name) => OURS.test(name));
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
  return allowed;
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

const [readmePath, graphPath] = process.argv.slice(2);
if (!readmePath || !graphPath || process.argv.length > 4) {
  console.error('usage: node scripts/check_native_layers.mjs README GRAPH');
  process.exit(2);
}
const allowed = allowedUses(readFileSync(readmePath, 'utf8'));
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

for (const fault of faults) console.log(fault);
if (faults.length > 0) process.exit(1);
console.log(`${ourLibraries.length} native libraries use only what ${readmePath} allows`);
