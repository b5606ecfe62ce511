// scripts/check_native_layers.mjs: a library linking one its README row does
// not list fails the check, as do a library without a row, a row for a target
// the build does not make, and a circle of libraries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const script = join(here, '..', '..', 'scripts', 'check_native_layers.mjs');
const fixture = join(here, 'native_layers_fixture');

/**
 * Checks `graph` against `readme`, both file names in `cwd`.
 * @param {string} cwd
 * @param {string} readme
 * @param {string} graph
 */
function check(cwd, readme, graph) {
  const result = spawnSync(process.execPath, [script, readme, graph], { cwd, encoding: 'utf8' });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

/**
 * A graph as `cmake --graphviz` writes it.
 * @param {[name: string, shape: string][]} targets
 * @param {[from: string, to: string][]} links
 */
function graphviz(targets, links) {
  const id = (/** @type {string} */ name) => `"node${targets.findIndex(([target]) => target === name)}"`;
  return [
    'digraph "brinmorwrite" {',
    ...targets.map(([name, shape]) => `    ${id(name)} [ label = "${name}", shape = ${shape} ];`),
    ...links.map(([from, to]) => `    ${id(from)} -> ${id(to)}  // ${from} -> ${to}`),
    '}',
    '',
  ].join('\n');
}

/**
 * Checks a graph against a README, both written into a fresh folder.
 * @param {string} readme
 * @param {string} graph
 */
function checkTexts(readme, graph) {
  const root = mkdtempSync(join(tmpdir(), 'brinmor-layers-'));
  try {
    writeFileSync(join(root, 'README.md'), readme);
    writeFileSync(join(root, 'targets.dot'), graph);
    return check(root, 'README.md', 'targets.dot');
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

test('a library that links one above it fails the check, naming the link and the circle it closes', () => {
  const kept = check(fixture, 'README.md', 'layers.dot');
  assert.equal(kept.status, 0, kept.stdout + kept.stderr);
  assert.equal(kept.stdout, '3 native libraries use only what README.md allows\n');

  const breached = check(fixture, 'README.md', 'breach.dot');
  assert.equal(breached.status, 1, breached.stdout + breached.stderr);
  assert.equal(
    breached.stdout,
    'brinmor_documents uses brinmor_file_open, which its row in README.md does not list\n' +
      'library cycle: brinmor_documents -> brinmor_file_open -> brinmor_documents\n',
  );
});

test('a library with no row, a row for no target, and a circle the table allows each fail the check', () => {
  const readme = readFileSync(join(fixture, 'README.md'), 'utf8');
  const layers = /** @type {[string, string][]} */ ([
    ['brinmor_json', 'octagon'],
    ['brinmor_documents', 'octagon'],
    ['brinmor_file_open', 'octagon'],
    ['brinmorwrite', 'egg'],
  ]);
  /** @type {[what: string, readme: string, targets: [string, string][], links: [string, string][], out: string][]} */
  const cases = [
    [
      'a library with no row',
      readme,
      [...layers, ['brinmor_extra', 'octagon']],
      [['brinmor_extra', 'brinmor_json']],
      'brinmor_extra has no row in the native table of README.md\n',
    ],
    [
      'a row for a target the build does not make',
      readme,
      layers.filter(([name]) => name !== 'brinmor_file_open'),
      [],
      'README.md names brinmor_file_open, which the build does not make\n',
    ],
    [
      'two rows that allow each other',
      readme.replace('| document files | `json` |', '| document files | `json`, `file_open` |'),
      layers,
      [
        ['brinmor_documents', 'brinmor_file_open'],
        ['brinmor_file_open', 'brinmor_documents'],
      ],
      'library cycle: brinmor_documents -> brinmor_file_open -> brinmor_documents\n',
    ],
  ];
  for (const [what, readmeText, targets, links, out] of cases) {
    const result = checkTexts(readmeText, graphviz(targets, links));
    assert.equal(result.status, 1, `${what}: ${result.stdout}${result.stderr}`);
    assert.equal(result.stdout, out, what);
  }
});

test('links to system libraries and from test programs are not the table\'s to govern', () => {
  const readme = readFileSync(join(fixture, 'README.md'), 'utf8');
  const graph = graphviz(
    [
      ['brinmor_json', 'octagon'],
      ['brinmor_documents', 'octagon'],
      ['brinmor_file_open', 'octagon'],
      ['brinmorwrite', 'egg'],
      ['PkgConfig::GTK', 'pentagon'],
      ['brinmor_json_tests', 'egg'],
    ],
    [
      ['brinmor_json', 'PkgConfig::GTK'],
      ['brinmor_json_tests', 'brinmor_file_open'],
      ['brinmorwrite', 'brinmor_file_open'],
    ],
  );
  const result = checkTexts(readme, graph);
  assert.equal(result.status, 0, result.stdout + result.stderr);
  assert.equal(result.stdout, '3 native libraries use only what README.md allows\n');
});
