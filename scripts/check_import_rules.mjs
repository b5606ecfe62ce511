// Fails when a module under a folder imports one that the README's table of
// that folder does not allow, so the table is the one statement of the rule.
// The table is the one headed "| folder | what lives there | may import |":
// each row names a folder or a file (the first path in backticks of its first
// cell, relative to the README), and its last cell lists in backticks the
// rows it may import, by their path under FOLDER ("—" for none). A module
// belongs to the row of its own file, else of its nearest folder. Imports go
// one way, down the table: a row that allows one above it is refused too, and
// so is a permission that no import uses, which would make the table untrue.
//
//   node scripts/check_import_rules.mjs README FOLDER
import { readFileSync } from 'node:fs';
import { dirname, relative, resolve, sep } from 'node:path';
import { importsOf, sourceFiles } from './module_imports.mjs';

const HEADER = /^\|\s*folder\s*\|\s*what lives there\s*\|\s*may import\s*\|\s*$/;

/**
 * @typedef {{ name: string, path: string, folder: boolean, allowed: string[] }} Row
 */

/** @param {string} message */
function refuse(message) {
  console.error(message);
  process.exit(2);
}

/** @param {string} cell */
const quoted = (cell) => [...cell.matchAll(/`([^`]+)`/g)].map((match) => /** @type {string} */ (match[1]));

/**
 * The rows of the README's table, top to bottom.
 * @param {string} readme
 * @param {string} root the folder whose modules the table rules
 * @returns {Row[]}
 */
function readTable(readme, root) {
  const lines = readFileSync(readme, 'utf8').split('\n');
  const start = lines.findIndex((line) => HEADER.test(line));
  if (start < 0) refuse(`${readme}: no table headed "| folder | what lives there | may import |"`);
  /** @type {Row[]} */
  const rows = [];
  for (const line of lines.slice(start + 2)) {
    if (!line.startsWith('|')) break;
    const cells = line.split('|').slice(1, -1);
    const [path] = quoted(cells[0] ?? '');
    if (path === undefined) refuse(`${readme}: a row names no path: ${line}`);
    const full = resolve(dirname(readme), /** @type {string} */ (path));
    const name = relative(root, full).split(sep).join('/');
    if (name === '' || name.startsWith('..')) refuse(`${readme}: \`${path}\` is not under ${relative(process.cwd(), root)}`);
    rows.push({ name, path: full, folder: /** @type {string} */ (path).endsWith('/'), allowed: quoted(cells.at(-1) ?? '') });
  }
  rows.forEach((row, index) => {
    for (const allowed of row.allowed) {
      const at = rows.findIndex((other) => other.name === allowed);
      if (at < 0) refuse(`${readme}: \`${row.name}\` may import \`${allowed}\`, which is no row of the table`);
      if (at <= index) refuse(`${readme}: \`${row.name}\` may import \`${allowed}\`, which is not below it in the table`);
    }
  });
  return rows;
}

/**
 * The row `file` belongs to: its own file's, else its nearest folder's.
 * @param {Row[]} rows
 * @param {string} file
 */
function rowOf(rows, file) {
  const own = rows.find((row) => !row.folder && row.path === file);
  if (own) return own;
  const holding = rows.filter((row) => row.folder && file.startsWith(row.path + sep));
  return holding.sort((a, b) => b.path.length - a.path.length)[0];
}

const [readme, folder] = process.argv.slice(2);
if (!readme || !folder || process.argv.length > 4) {
  console.error('usage: node scripts/check_import_rules.mjs README FOLDER');
  process.exit(2);
}
const root = resolve(folder);
const rows = readTable(readme, root);
const files = new Set(sourceFiles(root));
const shown = (/** @type {string} */ path) => relative(process.cwd(), path);
/** @type {Map<Row, Set<string>>} the rows each row's modules import */
const used = new Map(rows.map((row) => [row, new Set()]));
let breaches = 0;
for (const file of [...files].sort()) {
  const row = rowOf(rows, file);
  if (!row) {
    console.log(`${shown(file)}: in no row of the table in ${readme}`);
    breaches += 1;
    continue;
  }
  for (const target of importsOf(file, files)) {
    const to = rowOf(rows, target);
    if (!to || to === row) continue;
    used.get(row)?.add(to.name);
    if (row.allowed.includes(to.name)) continue;
    console.log(`${shown(file)} imports ${shown(target)}: \`${row.name}\` may not import \`${to.name}\``);
    breaches += 1;
  }
}
for (const row of rows) {
  for (const allowed of row.allowed.filter((name) => !used.get(row)?.has(name))) {
    console.log(`${readme}: \`${row.name}\` may import \`${allowed}\`, but none of its modules does`);
    breaches += 1;
  }
}
if (breaches > 0) process.exit(1);
console.log(`the ${files.size} modules under ${folder} import only what the ${rows.length} rows of ${readme} allow`);
