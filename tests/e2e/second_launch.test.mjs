// One running window per user: later launches hand their files and options to
// it over its socket and end, whatever state the earlier copies left behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { findWindow, freePort, httpPost, launch, makeHome, portRefuses, stopProgram, until, within, xdotool } from './harness.mjs';

const PING = { jsonrpc: '2.0', id: 1, method: 'ping' };

/** The program's visible windows on the display, whichever copy owns them. */
function programWindows() {
  try {
    return xdotool('search', '--onlyvisible', '--name', 'Brinmor Write$').trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** @param {string} id */
function mapState(id) {
  return /Map State: (\w+)/.exec(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }))?.[1];
}

/**
 * Runs `body` with a fresh home and the program started there normally (not isolated).
 * @param {string[]} args
 * @param {NodeJS.ProcessEnv} env
 * @param {(first: ReturnType<typeof launch>, id: string) => Promise<void>} body
 */
async function withRunningCopy(args, env, body) {
  const first = launch(args, { env });
  try {
    const id = await findWindow(first.child.pid);
    await body(first, id);
  } finally {
    await stopProgram(first);
  }
}

test('a later launch hands its file to the running window, brings it forward and ends with 0 within seconds, opening no window', async () => {
  const home = makeHome();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  try {
    await withRunningCopy([], env, async (_first, id) => {
      // Hidden from outside, so that only the hand-over can bring it back.
      xdotool('windowunmap', id);
      await until(() => mapState(id) === 'IsUnMapped', 10000, 'the window to be hidden');

      const folder = join(home.root, 'g');
      mkdirSync(folder);
      writeFileSync(join(folder, 'doc.txt'), 'handed over\n');
      const started = Date.now();
      const later = launch(['doc.txt'], { env, cwd: folder });
      assert.equal(await within(5000, later.exited, 'the later launch to end'), 0, later.stderr());
      assert.ok(Date.now() - started < 5000);
      assert.equal(later.stderr(), '');
      await until(() => mapState(id) === 'IsViewable', 5000, 'the running window to come forward');
      assert.deepEqual(programWindows(), [id]);
    });
  } finally {
    home.remove();
  }
});

test('--mcp-http on a later launch switches HTTP on at the running copy\'s own port, not at the ports the later launch names', async () => {
  const home = makeHome();
  const [own, other, named] = [await freePort(), await freePort(), await freePort()];
  try {
    await withRunningCopy([], { ...home.env, BRINMORWRITE_MCP_PORT: String(own) }, async () => {
      assert.equal(await portRefuses(own), true, 'a normal launch leaves HTTP off');
      const later = launch([`--mcp-http=${named}`], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(other) } });
      assert.equal(await within(5000, later.exited, 'the later launch to end'), 0, later.stderr());
      // The acknowledgement comes after the switch: the port answers at once.
      assert.deepEqual(await httpPost(own, PING), { status: 200, text: '{"id":1,"jsonrpc":"2.0","result":{}}' });
      assert.equal(await portRefuses(other), true);
      assert.equal(await portRefuses(named), true);
    });
  } finally {
    home.remove();
  }
});

test('--agent on a later launch while HTTP already runs changes nothing and still ends with 0', async () => {
  const home = makeHome();
  const port = await freePort();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(port) };
  try {
    await withRunningCopy(['--agent'], env, async (first) => {
      await until(async () => !(await portRefuses(port)), 10000, 'HTTP on the first copy');
      const later = launch(['--agent'], { env });
      assert.equal(await within(5000, later.exited, 'the later launch to end'), 0, later.stderr());
      assert.equal((await httpPost(port, PING)).status, 200);
      assert.doesNotMatch(first.stderr(), /unavailable/);
    });
  } finally {
    home.remove();
  }
});

// Mended fault: the stopped copy, once resumed, acted on the hand-over of a launch that had already reported failure.
test('a later launch that gave up on a stopped copy is not acted on when the copy goes on', async () => {
  const home = makeHome();
  const port = await freePort();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(port) };
  try {
    await withRunningCopy([], env, async (first) => {
      first.child.kill('SIGSTOP');
      let resumed = false;
      try {
        const later = launch(['--agent'], { env });
        assert.equal(await within(20000, later.exited, 'the later launch to give up'), 101);
        assert.match(later.stderr(), /did not take the hand-over within 10 s/);
        first.child.kill('SIGCONT');
        resumed = true;
        // A launch after it is served.
        const next = launch([], { env });
        assert.equal(await within(5000, next.exited, 'the next launch to end'), 0, next.stderr());
        // The copy says so where it turns the launch away, which is where it would have switched HTTP on.
        await until(() => /a later launch gave up before its hand-over was taken/.test(first.stderr()), 10000, 'the copy to turn away the launch that gave up');
        assert.equal(await portRefuses(port), true, 'HTTP was switched on for the launch that reported failure');
      } finally {
        if (!resumed) first.child.kill('SIGCONT');
      }
    });
  } finally {
    home.remove();
  }
});

test('the socket of a killed copy is taken over: the next launch becomes the running window and the one after hands over to it', async () => {
  const home = makeHome();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  try {
    const killed = launch([], { env });
    await findWindow(killed.child.pid);
    await stopProgram(killed);
    assert.ok(existsSync(join(home.env.XDG_RUNTIME_DIR, 'com.brinmor.write', 'instance.sock')), 'the killed copy left its socket');

    await withRunningCopy([], env, async (_next, id) => {
      const later = launch(['x.txt'], { env });
      assert.equal(await within(5000, later.exited, 'the launch after to end'), 0, later.stderr());
      assert.deepEqual(programWindows(), [id]);
    });
  } finally {
    home.remove();
  }
});

test('three simultaneous first launches leave exactly one window; the other two hand over and end with 0', async () => {
  const home = makeHome();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  const copies = [0, 1, 2].map((i) => launch([`file${i}.txt`], { env }));
  try {
    /** @type {{ i: number, status: number }[]} */
    const ended = [];
    copies.forEach((copy, i) => copy.exited.then((status) => ended.push({ i, status })));
    await until(() => ended.length >= 2, 20000, 'two of the launches to end');
    assert.deepEqual(ended.map(({ status }) => status), [0, 0], copies.map((c) => c.stderr()).join('\n'));
    const survivor = copies.find((_, i) => !ended.some((e) => e.i === i));
    const id = await findWindow(survivor?.child.pid);
    // Long enough for a second window, had one of the others opened it.
    await sleep(2000);
    assert.deepEqual(programWindows(), [id]);
    assert.equal(ended.length, 2);
  } finally {
    for (const copy of copies) await stopProgram(copy);
    home.remove();
  }
});

/** @param {string} id */
function title(id) {
  return xdotool('getwindowname', id).trim();
}

test('files given on the command line open in the window, and a later launch\'s file opens in that same window', async () => {
  const home = makeHome();
  const env = { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) };
  const [first, later] = [join(home.root, 'f'), join(home.root, 'g')];
  for (const folder of [first, later]) mkdirSync(folder);
  writeFileSync(join(first, 'start.txt'), 'from the command line\n');
  writeFileSync(join(later, 'doc.txt'), 'handed over\n');
  const running = launch(['start.txt'], { env, cwd: first });
  try {
    const id = await findWindow(running.child.pid);
    // Relative to the folder each launch started in.
    await until(() => title(id) === 'start — Brinmor Write', 30000, 'the command-line file to open');
    const second = launch(['doc.txt'], { env, cwd: later });
    assert.equal(await within(5000, second.exited, 'the later launch to end'), 0, second.stderr());
    await until(() => title(id) === 'doc — Brinmor Write', 15000, 'the handed-over file to open');
    assert.deepEqual(programWindows(), [id]);
  } finally {
    await stopProgram(running);
    home.remove();
  }
});
