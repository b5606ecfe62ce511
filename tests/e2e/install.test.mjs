// The program installed into a prefix as a distribution would: the desktop
// can open files with it, and the files its agent guide names sit beside it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, findWindow, freePort, launch, makeHome, stopProgram } from './harness.mjs';

/** @param {string} prefix */
function installInto(prefix) {
  execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: ['ignore', 'pipe', 'pipe'] });
}

/**
 * What an information option of the installed program prints.
 * @param {string} program
 * @param {string} option
 */
function prints(program, option) {
  const run = spawnSync(program, [option], { encoding: 'utf8' });
  assert.equal(run.status, 0, `${option}: ${run.stderr}`);
  return run.stdout;
}

test('an installed program: a valid desktop entry that opens files with it, and the guide and its companions beside it', async () => {
  const prefix = mkdtempSync(join(tmpdir(), 'brinmor-install-'));
  const home = makeHome();
  try {
    installInto(prefix);
    const program = join(prefix, 'bin', 'brinmorwrite');
    const entry = join(prefix, 'share', 'applications', 'brinmorwrite.desktop');

    const validated = spawnSync('desktop-file-validate', [entry], { encoding: 'utf8' });
    assert.equal(validated.status, 0, validated.stdout + validated.stderr);
    assert.equal(validated.stdout + validated.stderr, '', 'no hints either');
    const text = readFileSync(entry, 'utf8');
    const entryValue = (/** @type {string} */ key) => {
      const value = new RegExp(`^${key}=(.*)$`, 'm').exec(text)?.[1];
      if (value === undefined) throw new Error(`the desktop entry has no ${key}`);
      return value;
    };
    assert.match(text, /^Exec=brinmorwrite %F$/m);
    const types = entryValue('MimeType').split(';').filter(Boolean).sort();
    // .html and .htm are both text/html.
    assert.deepEqual(types, ['application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'text/html', 'text/plain']);
    const icon = readFileSync(join(prefix, 'share', 'pixmaps', `${entryValue('Icon')}.png`));
    assert.equal(icon.subarray(1, 4).toString('latin1'), 'PNG');

    // The guide's companions are what the program itself prints.
    const share = join(prefix, 'share', 'brinmorwrite');
    assert.equal(prints(program, '--guide'), readFileSync(join(share, 'AGENTS.md'), 'utf8') + '\n');
    assert.equal(prints(program, '--list'), readFileSync(join(share, 'tools.json'), 'utf8') + '\n');
    assert.equal(prints(program, '--help'), readFileSync(join(share, 'cli-help.txt'), 'utf8') + '\n');
    const identity = JSON.parse(readFileSync(join(share, 'agent.json'), 'utf8'));
    assert.equal(identity.package, 'brinmorwrite');
    assert.equal(identity.default_port, 47817);
    assert.ok(prints(program, '--version').startsWith(`${identity.name} ${identity.version} `));

    // The window's class is the one the entry names, so the desktop matches them.
    const app = launch(['--new-window'], { program, env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
    try {
      const id = await findWindow(app.child.pid);
      const wmClass = execFileSync('xprop', ['-id', id, 'WM_CLASS'], { encoding: 'utf8' });
      assert.match(wmClass, new RegExp(`"${entryValue('StartupWMClass')}"`));
    } finally {
      await stopProgram(app);
    }
  } finally {
    rmSync(prefix, { recursive: true, force: true });
    home.remove();
  }
});
