// The command line answers without a window: run with no display at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { binary, repo } from './harness.mjs';

/**
 * @param {string[]} args
 * @param {Record<string, string | undefined>} [extraEnv] an undefined value takes the variable away
 */
function run(args, extraEnv = {}, program = binary) {
  const env = { ...process.env, ...extraEnv };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  for (const [key, value] of Object.entries(extraEnv)) if (value === undefined) delete env[key];
  const result = spawnSync(program, args, { env, timeout: 10000 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString('latin1') };
}

const sha256 = (/** @type {Buffer} */ bytes) => createHash('sha256').update(bytes).digest('hex');
const resource = (/** @type {string} */ name) => readFileSync(join(repo, 'resources', name));
const withBlankLine = (/** @type {Buffer} */ bytes) => Buffer.concat([bytes, Buffer.from('\n')]);

test('information options print their text and a blank line, in precedence order', () => {
  const help = withBlankLine(resource('help.txt'));
  const version = Buffer.from('Brinmor Write 1.1.7 (18)\n\n');
  const guide = withBlankLine(resource('AGENTS.md'));
  const catalog = withBlankLine(resource('tools.json'));
  const notice = withBlankLine(resource('notice.txt'));
  /** @type {[args: string[], expected: Buffer][]} */
  const cases = [
    [['--version'], version],
    [['-V'], version],
    [['--', '--version'], version],
    [['--bogus', '-V'], version],
    [['--version', '--guide'], version],
    [['--list', '--help'], help],
    [['--help', '--version'], help],
    [['-h'], help],
    [['--guide', '--list'], guide],
    [['--license', '--guide'], guide],
    [['--license', '--list'], catalog],
    [['--list'], catalog],
    [['--license'], notice],
    [['x.txt', '--license'], notice],
    [['--version', '\u{1F600}'], version],
  ];
  for (const [args, expected] of cases) {
    const result = run(args);
    assert.equal(result.status, 0, args.join(' '));
    assert.equal(result.stderr, '', args.join(' '));
    assert.ok(result.stdout.equals(expected), `${args.join(' ')} printed the wrong text`);
  }
  assert.equal(sha256(help), 'f9602d8417ec094447afe3a27ba6f8004fc3ae49fdce1c2fcdae9bb564e09952');
  assert.equal(catalog.length, 8470);
  const tools = JSON.parse(catalog.toString());
  assert.deepEqual(
    tools.map((/** @type {{ name: string }} */ tool) => tool.name),
    ['guide', 'get_state', 'get_document', 'new_document', 'open_document', 'save_document', 'select',
      'insert_content', 'replace_document', 'format', 'insert_table', 'page_setup', 'history', 'view', 'agent_control'],
  );
});

test('usage errors go to standard error with status 2', () => {
  const portError = (/** @type {string} */ rest) => `Port must be an integer from 1 to 65535: ${rest}\n`;
  /** @type {[args: string[], env: Record<string, string>, message: string][]} */
  const cases = [
    [['--bogus'], {}, 'Unknown option: --bogus. Use --help.\n'],
    [['-'], {}, 'Unknown option: -. Use --help.\n'],
    [['--Help'], {}, 'Unknown option: --Help. Use --help.\n'],
    [['--mcp-http='], {}, portError('')],
    [['--mcp-http=65536'], {}, portError('65536')],
    [['--bogus', '--mcp-http=0'], {}, 'Unknown option: --bogus. Use --help.\n'],
    [[], { BRINMORWRITE_MCP_PORT: 'abc' }, portError('abc')],
    [['--bogus'], { BRINMORWRITE_MCP_PORT: 'abc' }, portError('abc')],
    [[], { BRINMORWRITE_MCP_PORT: '' }, portError('')],
  ];
  for (const [args, env, message] of cases) {
    const result = run(args, env);
    assert.equal(result.status, 2, args.join(' '));
    assert.equal(result.stdout.length, 0);
    assert.equal(result.stderr, message, args.join(' '));
  }
  assert.equal(run(['--help'], { BRINMORWRITE_MCP_PORT: 'abc' }).status, 0);
});

test('arguments that are not UTF-8 end the process with 101 before anything else', () => {
  // Bytes go through bash: node cannot pass an argument that is not UTF-8.
  for (const bad of ["$'\\xff'", "$'\\xc0\\xaf'", "$'\\xed\\xa0\\x80'"]) {
    const result = spawnSync('bash', ['-c', `exec "$0" --help ${bad}`, binary]);
    assert.equal(result.status, 101, bad);
    assert.equal(result.stdout.length, 0, bad);
  }
  const folder = mkdtempSync(join(tmpdir(), 'brinmor-cli-'));
  const oddName = join(folder, 'bw');
  const viaOddPath = spawnSync('bash', ['-c', `ln -s "$0" "$1"$'\\xff' && exec "$1"$'\\xff' --version`, binary, oddName]);
  assert.equal(viaOddPath.status, 101);
});

test('a start without a display fails clearly with 101, a closed stdout is tolerated', () => {
  const result = run(['--new-window']);
  assert.equal(result.status, 101);
  assert.match(result.stderr, /^brinmorwrite: .*display.*\n$/);
  const closed = spawnSync('bash', ['-c', 'exec "$0" --version >&-', binary]);
  assert.equal(closed.status, 0);
});
