// scripts/run.sh builds only what running needs, then starts the program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const scripts = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts');

/**
 * @param {string} path
 * @param {string} text
 */
function writeProgram(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, `#!/usr/bin/env bash\n${text}\n`);
  chmodSync(path, 0o755);
}

// Mended fault: the run command built every target (tests, fuzzer, benches), so the window came after 77 s.
test('run.sh builds only the program and what it reads, then starts it with the arguments given', () => {
  const root = mkdtempSync(join(tmpdir(), 'brinmor-run-'));
  try {
    mkdirSync(join(root, 'scripts'));
    for (const name of ['run.sh', 'build.sh']) copyFileSync(join(scripts, name), join(root, 'scripts', name));
    const log = join(root, 'log');
    writeProgram(join(root, 'scripts', 'install-deps.sh'), 'true');
    writeProgram(join(root, 'bin', 'cmake'), `echo "cmake $*" >> '${log}'`);
    writeProgram(join(root, 'build', 'bin', 'brinmorwrite'), `echo "brinmorwrite $*" >> '${log}'`);
    const result = spawnSync('bash', [join(root, 'scripts', 'run.sh'), '--new-window', 'a b.txt'], {
      env: { ...process.env, PATH: `${join(root, 'bin')}:${process.env.PATH}` },
      encoding: 'utf8',
    });
    assert.equal(result.status, 0, result.stderr);
    const calls = readFileSync(log, 'utf8').trim().split('\n');
    const build = calls.find((call) => call.startsWith('cmake --build'));
    assert.match(build ?? '', / --target brinmorwrite brinmor_guide_files$/, calls.join('\n'));
    assert.equal(calls.at(-1), 'brinmorwrite --new-window a b.txt');
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
