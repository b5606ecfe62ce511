// scripts/check_import_rules.mjs: a module imports only the rows its README
// row lists, and the README's table itself reads one way down.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const script = join(here, '..', '..', 'scripts', 'check_import_rules.mjs');

/**
 * Runs the check of `folder` against `readme`, from `cwd`.
 * @param {string} readme
 * @param {string} folder
 * @param {string} cwd
 */
function check(readme, folder, cwd) {
  const result = spawnSync(process.execPath, [script, readme, folder], { cwd, encoding: 'utf8' });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

const HEADER = '| folder | what lives there | may import |\n|---|---|---|\n';
const LAYERS = `${HEADER}| \`app/main.ts\` | the entry | \`views\` |\n| \`app/views/\` | what is shown | \`model\` |\n| \`app/model/\` | what is kept | — |\n`;
const NESTED = `${HEADER}| \`app/main.ts\` | the entry | \`views\` |\n| \`app/views/\` | what is shown | \`views/parts\`, \`model\` |\n` +
  '| `app/views/parts/` | the pieces of a view | `model` |\n| `app/model/` | what is kept | — |\n';
const NESTED_MODULES = {
  'app/main.ts': "import { show } from './views/show';\nexport const main = () => show();\n",
  'app/views/show.ts': "import { piece } from './parts/piece';\nimport { kept } from '../model/kept';\nexport const show = () => piece() + kept;\n",
  'app/views/frame.ts': 'export const frame = 1;\n',
  'app/views/parts/piece.ts': "import { kept } from '../../model/kept';\nexport const piece = () => kept;\n",
  'app/model/kept.ts': 'export const kept = 1;\n',
};
const MODULES = {
  'app/main.ts': "import { show } from './views/show';\nexport const main = () => show();\n",
  'app/views/show.ts': "import { kept } from '../model/kept';\nexport const show = () => kept;\n",
  'app/model/kept.ts': 'export const kept = 1;\n',
};

/**
 * Writes a README holding `table` and the modules `files` (path → text) into
 * a fresh folder, and checks its `app`.
 * @param {string} table
 * @param {Record<string, string>} files
 */
function checkTree(table, files) {
  const root = mkdtempSync(join(tmpdir(), 'brinmor-rules-'));
  try {
    writeFileSync(join(root, 'README.md'), `# Layers\n\n${table}\nText after the table.\n`);
    for (const [name, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, name)), { recursive: true });
      writeFileSync(join(root, name), text);
    }
    return check('README.md', 'app', root);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

test('a module importing a row its own row does not list fails the check, named with both rows', () => {
  const result = check('import_rules_fixture/README.md', 'import_rules_fixture/app', here);
  assert.equal(result.status, 1, result.stdout + result.stderr);
  assert.equal(
    result.stdout,
    'import_rules_fixture/app/model/item.ts imports import_rules_fixture/app/views/label.ts: `model` may not import `views`\n',
  );
});

test('modules that import only what their rows list pass, a file row ruling its own file inside a folder row', () => {
  /** @type {[what: string, table: string, files: Record<string, string>, modules: number, rows: number][]} */
  const cases = [
    ['the layers as listed', LAYERS, MODULES, 3, 3],
    [
      'a file row that may import more than its folder',
      `${HEADER}| \`app/main.ts\` | the entry | \`views\` |\n| \`app/views/\` | what is shown | — |\n` +
        '| `app/views/kept_view.ts` | a view of what is kept | `model` |\n| `app/model/` | what is kept | — |\n',
      {
        'app/main.ts': "import { show } from './views/show';\nexport const main = () => show();\n",
        'app/views/show.ts': 'export const show = () => 1;\n',
        'app/views/kept_view.ts': "import { kept } from '../model/kept';\nexport const keptView = () => kept;\n",
        'app/model/kept.ts': 'export const kept = 1;\n',
      },
      4,
      4,
    ],
    ['a sub-folder row ruling the modules under it, inside its parent folder row', NESTED, NESTED_MODULES, 5, 4],
  ];
  for (const [what, table, files, modules, rows] of cases) {
    const result = checkTree(table, files);
    assert.equal(result.status, 0, `${what}: ${result.stdout}${result.stderr}`);
    assert.equal(result.stdout, `the ${modules} modules under app import only what the ${rows} rows of README.md allow\n`, what);
  }
});

test('every form of import outside the rows listed fails, and so does a module in no row or a listed row never used', () => {
  /** @type {[what: string, table: string, files: Record<string, string>, report: string][]} */
  const cases = [
    [
      'a value import up the table',
      LAYERS,
      { ...MODULES, 'app/model/kept.ts': "import { show } from '../views/show';\nexport const kept = 1;\nexport const again = show;\n" },
      'app/model/kept.ts imports app/views/show.ts: `model` may not import `views`\n',
    ],
    [
      'a type-only import',
      LAYERS,
      { ...MODULES, 'app/model/kept.ts': "import type { show } from '../views/show';\nexport const kept = 1;\nexport type Show = typeof show;\n" },
      'app/model/kept.ts imports app/views/show.ts: `model` may not import `views`\n',
    ],
    [
      'a dynamic import',
      LAYERS,
      { ...MODULES, 'app/model/kept.ts': "export const kept = 1;\nexport const later = () => import('../views/show');\n" },
      'app/model/kept.ts imports app/views/show.ts: `model` may not import `views`\n',
    ],
    [
      'an import past a row in between',
      LAYERS,
      { ...MODULES, 'app/main.ts': "import { show } from './views/show';\nimport { kept } from './model/kept';\nexport const main = () => show() + kept;\n" },
      'app/main.ts imports app/model/kept.ts: `main.ts` may not import `model`\n',
    ],
    [
      'a sub-folder importing its parent folder, which is above it',
      NESTED,
      {
        ...NESTED_MODULES,
        'app/views/parts/piece.ts': "import { kept } from '../../model/kept';\nimport { frame } from '../frame';\nexport const piece = () => kept + frame;\n",
      },
      'app/views/parts/piece.ts imports app/views/frame.ts: `views/parts` may not import `views`\n',
    ],
    [
      'a module in no row',
      LAYERS,
      { ...MODULES, 'app/extra/tool.ts': 'export const tool = 1;\n' },
      'app/extra/tool.ts: in no row of the table in README.md\n',
    ],
    [
      'a listed row that no module of the row imports',
      LAYERS,
      { ...MODULES, 'app/views/show.ts': 'export const show = () => 1;\n' },
      'README.md: `views` may import `model`, but none of its modules does\n',
    ],
  ];
  for (const [what, table, files, report] of cases) {
    const result = checkTree(table, files);
    assert.equal(result.status, 1, `${what}: ${result.stdout}${result.stderr}`);
    assert.equal(result.stdout, report, what);
  }
});

test('a table that does not read one way down is refused before any module is read', () => {
  /** @type {[what: string, table: string, message: string][]} */
  const cases = [
    [
      'a row listing one above it',
      LAYERS.replace('| `app/model/` | what is kept | — |', '| `app/model/` | what is kept | `views` |'),
      'README.md: `model` may import `views`, which is not below it in the table\n',
    ],
    [
      'a row listing a name that is no row',
      LAYERS.replace('| `app/views/` | what is shown | `model` |', '| `app/views/` | what is shown | `model`, `storage` |'),
      'README.md: `views` may import `storage`, which is no row of the table\n',
    ],
    ['no table of the folder at all', 'No table here.\n', 'README.md: no table headed "| folder | what lives there | may import |"\n'],
  ];
  for (const [what, table, message] of cases) {
    const result = checkTree(table, MODULES);
    assert.equal(result.status, 2, `${what}: ${result.stdout}${result.stderr}`);
    assert.equal(result.stderr, message, what);
  }
});
