// Fails when the modules under a folder import each other in a circle,
// through any form of import (module_imports.mjs).
//
//   node scripts/check_import_cycles.mjs FOLDER
import { relative, resolve } from 'node:path';
import { importsOf, sourceFiles } from './module_imports.mjs';

/**
 * The import graph's strongly connected parts that form a cycle (Tarjan's algorithm).
 * @param {Map<string, string[]>} graph
 */
function cycles(graph) {
  /** @type {Map<string, { index: number, low: number }>} */
  const seen = new Map();
  /** @type {string[]} */
  const stack = [];
  const onStack = new Set();
  /** @type {string[][]} */
  const found = [];
  /** @param {string} node */
  const visit = (node) => {
    const mark = { index: seen.size, low: seen.size };
    seen.set(node, mark);
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      const known = seen.get(next);
      if (!known) {
        visit(next);
        mark.low = Math.min(mark.low, /** @type {{ low: number }} */ (seen.get(next)).low);
      } else if (onStack.has(next)) {
        mark.low = Math.min(mark.low, known.index);
      }
    }
    if (mark.low !== mark.index) return;
    /** @type {string[]} */
    const part = [];
    let member;
    do {
      member = /** @type {string} */ (stack.pop());
      onStack.delete(member);
      part.push(member);
    } while (member !== node);
    if (part.length > 1 || graph.get(node)?.includes(node)) found.push(part.sort());
  };
  for (const node of [...graph.keys()].sort()) if (!seen.has(node)) visit(node);
  return found;
}

/**
 * One way round a cycle, from its first member back to it, through members only.
 * @param {Map<string, string[]>} graph
 * @param {string[]} members
 */
function pathRound(graph, members) {
  const [start] = members;
  const inside = new Set(members);
  /** @type {Map<string, string>} */
  const cameFrom = new Map();
  const queue = [start];
  while (queue.length > 0) {
    const node = /** @type {string} */ (queue.shift());
    for (const next of graph.get(node) ?? []) {
      if (!inside.has(next)) continue;
      if (next === start) {
        const path = [node];
        while (path[0] !== start) path.unshift(/** @type {string} */ (cameFrom.get(/** @type {string} */ (path[0]))));
        return [...path, start];
      }
      if (!cameFrom.has(next)) {
        cameFrom.set(next, node);
        queue.push(next);
      }
    }
  }
  return members;
}

const folder = process.argv[2];
if (!folder || process.argv.length > 3) {
  console.error('usage: node scripts/check_import_cycles.mjs FOLDER');
  process.exit(2);
}
const files = new Set(sourceFiles(resolve(folder)));
const graph = new Map([...files].map((file) => [file, importsOf(file, files)]));
const found = cycles(graph);
for (const members of found) {
  console.log(`import cycle: ${pathRound(graph, members).map((path) => relative(process.cwd(), path)).join(' -> ')}`);
}
if (found.length > 0) process.exit(1);
console.log(`no import cycle among ${files.size} modules under ${folder}`);
