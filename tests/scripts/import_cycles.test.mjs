// scripts/check_import_cycles.mjs: every form of import closes a cycle, and
// nothing that only looks like an import does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const script = join(here, '..', '..', 'scripts', 'check_import_cycles.mjs');

/**
 * Runs the check on `folder` from `cwd`.
 * @param {string} folder
 * @param {string} cwd
 */
function check(folder, cwd) {
  const result = spawnSync(process.execPath, [script, folder], { cwd, encoding: 'utf8' });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

/**
 * Writes `files` (path → text) into a fresh folder and checks it.
 * @param {Record<string, string>} files
 */
function checkFiles(files) {
  const root = mkdtempSync(join(tmpdir(), 'brinmor-cycles-'));
  try {
    for (const [name, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, name)), { recursive: true });
      writeFileSync(join(root, name), text);
    }
    return check('.', root);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

test('two modules importing each other, one of them for a type only, fail the check', () => {
  const result = check('import_cycle_fixture', here);
  assert.equal(result.status, 1, result.stdout + result.stderr);
  assert.equal(result.stdout, 'import cycle: import_cycle_fixture/first.ts -> import_cycle_fixture/second.ts -> import_cycle_fixture/first.ts\n');
});

test('every form of import back closes the cycle', () => {
  const a = "import { b } from './b';\nexport const a = () => b;\n";
  /** @type {[form: string, files: Record<string, string>, cycle: string][]} */
  const forms = [
    ['value import', { 'a.ts': a, 'b.ts': "import { a } from './a';\nexport const b = () => a;\n" }, 'a.ts -> b.ts -> a.ts'],
    ['type-only import', { 'a.ts': a, 'b.ts': "import type { a } from './a';\nexport const b = 1;\nexport type A = typeof a;\n" }, 'a.ts -> b.ts -> a.ts'],
    ['re-export', { 'a.ts': a, 'b.ts': "export { a } from './a';\nexport const b = 1;\n" }, 'a.ts -> b.ts -> a.ts'],
    ['star re-export', { 'a.ts': a, 'b.ts': "export * from './a';\nexport const b = 1;\n" }, 'a.ts -> b.ts -> a.ts'],
    ['import for effect', { 'a.ts': a, 'b.ts': "import './a';\nexport const b = 1;\n" }, 'a.ts -> b.ts -> a.ts'],
    ['dynamic import', { 'a.ts': a, 'b.ts': "export const b = async () => (await import('./a')).a;\n" }, 'a.ts -> b.ts -> a.ts'],
    ['import type in a type position', { 'a.ts': a, 'b.ts': "export const b = 1;\nexport type A = typeof import('./a').a;\n" }, 'a.ts -> b.ts -> a.ts'],
    ['specifier with .js', { 'a.ts': a, 'b.ts': "import { a } from './a.js';\nexport const b = () => a;\n" }, 'a.ts -> b.ts -> a.ts'],
    [
      'module in a subfolder',
      { 'a.ts': "import { b } from './sub/b';\nexport const a = () => b;\n", 'sub/b.ts': "import { a } from '../a';\nexport const b = () => a;\n" },
      'a.ts -> sub/b.ts -> a.ts',
    ],
  ];
  for (const [form, files, cycle] of forms) {
    const result = checkFiles(files);
    assert.equal(result.status, 1, `${form}: ${result.stdout}${result.stderr}`);
    assert.equal(result.stdout, `import cycle: ${cycle}\n`, form);
  }
});

test('a longer cycle is reported once, all the way round', () => {
  const result = checkFiles({
    'a.ts': "import './b';\n",
    'b.ts': "import './c';\n",
    'c.ts': "import './a';\nimport './d';\n",
    'd.ts': 'export {};\n',
  });
  assert.equal(result.status, 1);
  assert.equal(result.stdout, 'import cycle: a.ts -> b.ts -> c.ts -> a.ts\n');
});

test('what only looks like an import back does not fail the check', () => {
  /** @type {[what: string, back: string][]} */
  const cases = [
    ['no import back', 'export const b = 1;\n'],
    ['an import in a comment', "// import { a } from './a';\nexport const b = 1;\n"],
    ['an import in a string', "export const b = \"import { a } from './a'\";\n"],
    ['a package of the same name', "import { a } from 'a';\nexport const b = () => a;\n"],
  ];
  for (const [what, back] of cases) {
    const result = checkFiles({ 'a.ts': "import { b } from './b';\nexport const a = () => b;\n", 'b.ts': back });
    assert.equal(result.status, 0, `${what}: ${result.stdout}${result.stderr}`);
    assert.equal(result.stdout, 'no import cycle among 2 modules under .\n', what);
  }
});
