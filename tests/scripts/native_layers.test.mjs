// scripts/check_native_layers.mjs: a library linking or including one its
// README row does not list fails the check, as do a library without a row, a
// program built from the table's folders without a row, a row for a target the
// build does not make, and a circle of libraries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const script = join(here, '..', '..', 'scripts', 'check_native_layers.mjs');
const fixture = join(here, 'native_layers_fixture');

/**
 * Checks `graph` and `compileCommands` against `readme`, file names in `cwd`.
 * @param {string} cwd
 * @param {string} readme
 * @param {string} graph
 * @param {string} compileCommands
 */
function check(cwd, readme, graph, compileCommands) {
  const result = spawnSync(process.execPath, [script, readme, graph, compileCommands], { cwd, encoding: 'utf8' });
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
 * Checks a graph and a source tree against a README, all written into a fresh
 * folder; each compiled source is listed in build/compile_commands.json as
 * CMake lists it, compiled into its target with `src/` and the folder itself
 * as include roots.
 * @param {string} readme
 * @param {string} graph
 * @param {Record<string, string>} [files] each file's path and text
 * @param {[source: string, target: string][]} [compiled]
 */
function checkTexts(readme, graph, files = {}, compiled = []) {
  const root = mkdtempSync(join(tmpdir(), 'brinmor-layers-'));
  try {
    writeFileSync(join(root, 'README.md'), readme);
    writeFileSync(join(root, 'targets.dot'), graph);
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), text);
    }
    const build = join(root, 'build');
    mkdirSync(build);
    const commands = compiled.map(([source, target]) => {
      const object = `${dirname(source)}/CMakeFiles/${target}.dir/${source.split('/').at(-1)}.o`;
      return {
        directory: build,
        command: `/usr/bin/c++ -I${root}/src -I${root} -O2 -o ${object} -c ${root}/${source}`,
        file: join(root, source),
      };
    });
    writeFileSync(join(build, 'compile_commands.json'), JSON.stringify(commands));
    return check(root, 'README.md', 'targets.dot', 'build/compile_commands.json');
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

test('a library that links one above it fails the check, naming the link and the circle it closes', () => {
  const kept = check(fixture, 'README.md', 'layers.dot', 'compile_commands.json');
  assert.equal(kept.status, 0, kept.stdout + kept.stderr);
  assert.equal(kept.stdout, '3 native libraries link and include only what README.md allows\n');

  const breached = check(fixture, 'README.md', 'breach.dot', 'compile_commands.json');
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
  assert.equal(result.stdout, '3 native libraries link and include only what README.md allows\n');
});

// Mended fault: only links were checked, and every library's headers share the
// include root `src/`, so a library could include a header of one its row does
// not list without linking it.
test('an include of a header whose library the row does not list fails the check, as a link does', () => {
  const readme = [
    '| library (folder) | what lives there | may use |',
    '|---|---|---|',
    '| `brinmor_json` (`src/json`) | JSON | nlohmann/json |',
    '| `brinmor_documents` (`src/documents`) | document files | `json` |',
    '| `brinmor_shell_rules` (`src/shell`) | the shell\'s rules | `json` |',
    '| `brinmor_shell` (`src/shell`) | the shell | `shell_rules`, `documents` |',
    '| `brinmorwrite` (`src/main.cpp`) | start-up | everything |',
    '',
  ].join('\n');
  /** @type {[string, string][]} */
  const targets = [
    ['brinmor_json', 'octagon'],
    ['brinmor_documents', 'octagon'],
    ['brinmor_shell_rules', 'octagon'],
    ['brinmor_shell', 'octagon'],
    ['brinmorwrite', 'egg'],
    ['brinmor-tool', 'egg'],
    ['brinmor_shell_tests', 'egg'],
  ];
  const links = /** @type {[string, string][]} */ ([
    ['brinmor_documents', 'brinmor_json'],
    ['brinmor_shell_rules', 'brinmor_json'],
    ['brinmor_shell', 'brinmor_shell_rules'],
    ['brinmor_shell', 'brinmor_documents'],
    ['brinmorwrite', 'brinmor_shell'],
  ]);
  // The shell's rules header has a source of its own, so its include of JSON
  // is the rules' and not the shell's; shell.hpp has none and is the shell's,
  // the library of its folder that includes it.
  const files = {
    'src/json/json_text.hpp': '#pragma once\n',
    'src/json/json_text.cpp': '#include "json/json_text.hpp"\n',
    'src/documents/files.hpp': '#pragma once\n#include "json/json_text.hpp"\n',
    'src/documents/files.cpp': '#include "documents/files.hpp"\n',
    'src/shell/rules.hpp': '#pragma once\n#include "json/json_text.hpp"\n',
    'src/shell/rules.cpp': '#include "shell/rules.hpp"\n',
    'src/shell/shell.hpp': '#pragma once\n#include "documents/files.hpp"\n#include "shell/rules.hpp"\n',
    'src/shell/window.cpp': '#include "shell/shell.hpp"\n',
    'src/main.cpp': '#include "shell/shell.hpp"\n#include "json/json_text.hpp"\n',
    'src/tool.cpp': '#include "json/json_text.hpp"\n',
    'tests/shell_test.cpp': '#include "shell/shell.hpp"\n#include "json/json_text.hpp"\n',
  };
  /** @type {[string, string][]} */
  const compiled = [
    ['src/json/json_text.cpp', 'brinmor_json'],
    ['src/documents/files.cpp', 'brinmor_documents'],
    ['src/shell/rules.cpp', 'brinmor_shell_rules'],
    ['src/shell/window.cpp', 'brinmor_shell'],
    ['src/main.cpp', 'brinmorwrite'],
    ['tests/shell_test.cpp', 'brinmor_shell_tests'],
  ];
  const unlisted = 'which its row in README.md does not list';
  /** @type {[what: string, files: Record<string, string>, built: [string, string][], status: number, out: string][]} */
  const cases = [
    ['the tree as the table allows it', {}, [], 0, '4 native libraries link and include only what README.md allows\n'],
    [
      'a header including a header of a library its row does not list',
      { 'src/documents/files.hpp': '#pragma once\n#include "shell/rules.hpp"\n' },
      [],
      1,
      `src/documents/files.hpp of brinmor_documents includes "shell/rules.hpp" of brinmor_shell_rules, ${unlisted}\n`,
    ],
    [
      'a source including a header its library may not use',
      { 'src/json/json_text.cpp': '#include "json/json_text.hpp"\n#include "documents/files.hpp"\n' },
      [],
      1,
      `src/json/json_text.cpp of brinmor_json includes "documents/files.hpp" of brinmor_documents, ${unlisted}\n`,
    ],
    [
      'the other library of a folder including a header of its neighbour',
      { 'src/shell/rules.cpp': '#include "shell/rules.hpp"\n#include "shell/shell.hpp"\n' },
      [],
      1,
      'src/shell/shell.hpp of brinmor_shell_rules (through src/shell/rules.cpp) includes "documents/files.hpp" ' +
        `of brinmor_documents, ${unlisted}\n`,
    ],
    [
      'a program built from a folder of the table with no row',
      {},
      [['src/tool.cpp', 'brinmor-tool']],
      1,
      'src/tool.cpp is built into brinmor-tool, which has no row in the native table of README.md\n',
    ],
  ];
  for (const [what, changed, built, status, out] of cases) {
    const result = checkTexts(readme, graphviz(targets, links), { ...files, ...changed }, [...compiled, ...built]);
    assert.equal(result.stdout, out, `${what}: ${result.stderr}`);
    assert.equal(result.status, status, what);
  }
});
