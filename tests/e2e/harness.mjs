// Runs the real program under the X server of `xvfb-run -a` and talks to it
// the way an agent or a person would: over MCP, and through X11 tools.
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const repo = resolve(new URL('../..', import.meta.url).pathname);
export const buildDir = resolve(process.env.BRINMOR_BUILD_DIR ?? join(repo, 'build'));
export const binary = join(buildDir, 'bin', 'brinmorwrite');
export const closeTool = join(buildDir, 'bin', 'send-close-request');

/** @returns {Promise<number>} */
export async function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.unref();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
      server.close(() => done(port));
    });
  });
}

/** A private home for one run: nothing of the person's own state is touched. */
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), 'brinmor-e2e-'));
  const folders = { home: 'home', run: 'run', data: 'data', cache: 'cache', config: 'config' };
  for (const name of Object.values(folders)) mkdirSync(join(root, name));
  chmodSync(join(root, 'run'), 0o700);
  return {
    root,
    env: {
      ...process.env,
      HOME: join(root, 'home'),
      XDG_RUNTIME_DIR: join(root, 'run'),
      XDG_DATA_HOME: join(root, 'data'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_CONFIG_HOME: join(root, 'config'),
      NO_AT_BRIDGE: '1',
      // GTK's own settings (the file chooser's, for one) stay in memory, not in the person's dconf.
      GSETTINGS_BACKEND: 'memory',
      LC_ALL: 'C.UTF-8',
      // Keeps the GL helpers from writing a shader cache into the home while it is being removed.
      MESA_SHADER_CACHE_DISABLE: 'true',
    },
    // WebKit's helpers may still be writing caches for a moment after the program ends.
    remove: () => rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

/**
 * Starts the program (the build's, unless `program` names another); `exited` resolves with its status (signals as 128+n).
 * @param {string[]} args
 * @param {{ env?: NodeJS.ProcessEnv, cwd?: string, program?: string }} [options]
 */
export function launch(args, { env, cwd, program = binary } = {}) {
  const child = spawn(program, args, { env, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (stderr += chunk));
  /** @type {Promise<number>} */
  const exited = new Promise((done) => {
    child.on('exit', (code, signal) => done(code ?? 128 + (signal ? 9 : 0)));
  });
  return { child, exited, stderr: () => stderr };
}

/**
 * Starts the program with `args` in a home of its own, `env` added to the
 * home's environment; `stop` ends the program and removes the home.
 * @param {string[]} args
 * @param {Record<string, string>} [env]
 */
export function launchInHome(args, env = {}) {
  const home = makeHome();
  const app = launch(args, { env: { ...home.env, ...env } });
  const stop = async () => {
    await stopProgram(app);
    home.remove();
  };
  return { home, app, stop };
}

/**
 * Starts a window of its own (`--new-window`, then `args`) in `home`, on an
 * MCP port no other program holds, and finds it; a program whose window never
 * comes is stopped.
 * @param {ReturnType<typeof makeHome>} home
 * @param {string[]} [args]
 */
export async function openWindow(home, args = []) {
  const app = launch(['--new-window', ...args], { env: { ...home.env, BRINMORWRITE_MCP_PORT: String(await freePort()) } });
  try {
    return { app, id: await findWindow(app.child.pid) };
  } catch (error) {
    await stopProgram(app);
    throw error;
  }
}

/**
 * @template T
 * @param {number} ms
 * @param {Promise<T>} promise
 * @param {string} what
 * @returns {Promise<T>}
 */
export async function within(ms, promise, what) {
  /** @type {NodeJS.Timeout | undefined} */
  let timer;
  /** @type {Promise<never>} */
  const limit = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  try {
    return await Promise.race([promise, limit]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * @param {string} tool
 * @param {string[]} args
 */
function x11(tool, args) {
  return execFileSync(tool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

/**
 * The visible window of process `pid`, waiting for it to appear.
 * @param {number | undefined} pid none when the program did not start
 * @returns {Promise<string>}
 */
export async function findWindow(pid, ms = 40000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      const [first] = x11('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).trim().split('\n').filter(Boolean);
      if (first) return first;
    } catch {
      // xdotool exits 1 while nothing matches.
    }
    if (!isAlive(pid)) throw new Error(`process ${pid} ended before it showed a window`);
    await sleep(100);
  }
  throw new Error(`no window for process ${pid} after ${ms} ms`);
}

/** @param {number | undefined} pid */
function isAlive(pid) {
  if (pid === undefined) return false;
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** @param {string} id */
export function windowInfo(id) {
  const info = x11('xwininfo', ['-id', id]);
  const hints = x11('xprop', ['-id', id, 'WM_NORMAL_HINTS']);
  const name = x11('xprop', ['-id', id, '_NET_WM_NAME']);
  const number = (/** @type {string} */ label) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(info)?.[1]);
  const minimum = /minimum size: (\d+) by (\d+)/.exec(hints);
  return {
    width: number('Width'),
    height: number('Height'),
    minWidth: minimum ? Number(minimum[1]) : undefined,
    minHeight: minimum ? Number(minimum[2]) : undefined,
    title: /= "(.*)"/.exec(name)?.[1],
  };
}

/**
 * Waits for window `id` to be titled `title`.
 * @param {string} id
 * @param {string} title
 * @param {number} [ms]
 */
export function waitForTitle(id, title, ms = 20000) {
  return until(() => windowInfo(id).title === title, ms, `the title "${title}" (now "${windowInfo(id).title}")`);
}

/**
 * Runs xdotool. Keys and typed text go to the window that has the keyboard focus.
 * @param {...(string | number)} args
 */
export function xdotool(...args) {
  return x11('xdotool', args.map(String));
}

/**
 * Whether window `id` is mapped and shown; false once it is hidden or gone.
 * @param {string} id
 */
export function isShown(id) {
  try {
    return /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }));
  } catch {
    return false;
  }
}

/**
 * Presses `key` in `dialog`, which has the keyboard focus, until `done()`:
 * again only while the dialog still stands, since a file dialog's name
 * completion may take a Return, and a key pressed while it hides would go
 * to the window below.
 * @param {string} dialog
 * @param {string} key
 * @param {() => unknown} done
 * @param {string} what
 * @param {number} [ms]
 */
export async function pressInDialogUntil(dialog, key, done, what, ms = 20000) {
  const end = Date.now() + ms;
  while (!done()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} after ${key} in the dialog`);
    if (isShown(dialog)) pressKeys(key);
    const pressed = Date.now();
    while (!done() && Date.now() - pressed < 2000) await sleep(100);
  }
}

/**
 * Gives the window the keyboard focus; there may be no window manager to do it.
 * @param {string} id
 */
export function focusWindow(id) {
  xdotool('windowfocus', '--sync', id);
}

/**
 * A left click at (x, y) inside the window.
 * @param {string} id
 * @param {number} x
 * @param {number} y
 */
export function clickAt(id, x, y) {
  xdotool('mousemove', '--window', id, Math.round(x), Math.round(y), 'click', '1');
}

/**
 * Types `text` key by key, as a person would.
 * @param {string} text
 */
export function typeText(text) {
  xdotool('type', '--delay', '15', '--', text);
}

/**
 * Presses each chord in turn, e.g. pressKeys('ctrl+a', 'ctrl+c').
 * @param {...string} chords
 */
export function pressKeys(...chords) {
  xdotool('key', '--delay', '30', ...chords);
}

/** @typedef {[r: number, g: number, b: number]} Rgb */

/** Whether a pixel is the page's white, as a screenshot shows it. */
export const isWhite = (/** @type {Rgb} */ [r, g, b]) => r >= 250 && g >= 250 && b >= 250;

/**
 * The window's pixels as X shows them: {width, height, rgb(x, y) → [r, g, b]}.
 * @param {string} id
 */
export function captureWindow(id) {
  const ppm = execFileSync('import', ['-window', id, '-depth', '8', 'ppm:-'], { maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'pipe'] });
  // Header: "P6", width, height, maximum value, each after white space (comments start with "#").
  /** @type {string[]} */
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[at] ?? 0))) at++;
    if (ppm[at] === 0x23) {
      while (ppm[at] !== 0x0a) at++;
      continue;
    }
    const start = at;
    while (!/\s/.test(String.fromCharCode(ppm[at] ?? 0))) at++;
    fields.push(ppm.subarray(start, at).toString('latin1'));
  }
  const [magic, width, height, max] = [fields[0], Number(fields[1]), Number(fields[2]), Number(fields[3])];
  if (magic !== 'P6' || max !== 255) throw new Error(`unexpected screenshot format ${fields.join(' ')}`);
  const pixels = ppm.subarray(at + 1);
  // Outside the picture a channel reads NaN: neither dark nor white.
  const channel = (/** @type {number} */ i) => pixels[i] ?? NaN;
  return {
    width,
    height,
    /** @type {(x: number, y: number) => Rgb} */
    rgb: (x, y) => {
      const i = (y * width + x) * 3;
      return [channel(i), channel(i + 1), channel(i + 2)];
    },
  };
}

/**
 * Whether two captures of a window differ anywhere in the box `reach` pixels
 * either way of `point`: something, a menu say, came to stand there.
 * @param {ReturnType<typeof captureWindow>} before
 * @param {ReturnType<typeof captureWindow>} after
 * @param {[x: number, y: number]} point
 * @param {[x: number, y: number]} [reach]
 */
export function changedAround(before, after, [x, y], [dx, dy] = [40, 6]) {
  for (let row = y - dy; row <= y + dy; row++) {
    for (let column = x - dx; column <= x + dx; column++) {
      if (before.rgb(column, row).some((value, i) => value !== after.rgb(column, row)[i])) return true;
    }
  }
  return false;
}

/** The text on the X clipboard, or undefined when nobody offers text. */
export function readClipboard() {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch {
    return undefined;
  }
}

/**
 * Puts `text` on the X clipboard as another program copying it would. The
 * offer lasts until someone else copies, or until `stop()`.
 * @param {string} text
 */
export async function offerClipboard(text) {
  const child = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(text);
  await until(() => readClipboard() === text, 5000, 'the clipboard to offer the text');
  return { stop: () => child.exitCode === null && child.signalCode === null && child.kill() };
}

/**
 * Asks the window to close, as a window manager's close button would.
 * @param {string} id
 */
export function requestClose(id) {
  x11(closeTool, [id]);
}

/**
 * @template T
 * @typedef {Exclude<T, false | 0 | '' | null | undefined>} Truthy
 */

/**
 * Waits until `read()` answers something truthy.
 * @template T
 * @param {() => T | Promise<T>} read
 * @param {number} ms
 * @param {string} what
 * @returns {Promise<Truthy<T>>}
 */
export async function until(read, ms, what) {
  const end = Date.now() + ms;
  /** @type {T | undefined} */
  let last;
  while (Date.now() < end) {
    last = await read();
    if (last) return /** @type {Truthy<T>} */ (last);
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}; last seen: ${JSON.stringify(last)}`);
}

/**
 * Whether a file below `folder` holds `text` (ASCII) as the engine writes a
 * string it keeps: a byte a character, or two. What is gone holds nothing.
 * @param {string} folder
 * @param {string} text
 * @returns {boolean}
 */
export function storedBelow(folder, text) {
  const forms = [Buffer.from(text, 'latin1'), Buffer.from(text, 'utf16le')];
  try {
    return readdirSync(folder, { withFileTypes: true }).some((entry) => {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) return storedBelow(path, text);
      const bytes = readFileSync(path);
      return forms.some((form) => bytes.includes(form));
    });
  } catch {
    return false;
  }
}

/**
 * Types `text` into the new document of window `id`, the program's data kept
 * below `data`, and waits for its draft: written a second after the last change.
 * @param {string} id
 * @param {string} data
 * @param {string} text
 */
export async function typeUntilDrafted(id, data, text) {
  await waitForTitle(id, 'Untitled — Brinmor Write');
  focusWindow(id);
  typeText(text);
  await waitForTitle(id, '• Untitled — Brinmor Write');
  await until(() => storedBelow(data, text), 20000, 'the draft on disk');
}

/**
 * Waits for window `id` to open with unsaved work recovered, and for `text` to
 * be in it, copied out as a person copies.
 * @param {string} id
 * @param {string} text
 */
export async function waitForRecovered(id, text) {
  await waitForTitle(id, '• Untitled — Brinmor Write');
  focusWindow(id);
  pressKeys('ctrl+a', 'ctrl+c');
  await until(() => readClipboard()?.includes(text), 10000, 'the recovered text on the clipboard');
}

/**
 * One JSON-RPC answer as read off the wire; tests look into `result` as they expect it to be.
 * @typedef {{ jsonrpc: string, id: unknown, result?: any, error?: { code: number, message: string } }} RpcAnswer
 */

/**
 * A tools/call answer as {isError, text}.
 * @param {RpcAnswer} answer
 */
function toolAnswer(answer) {
  const result = answer.result;
  return { isError: result.isError === true, text: /** @type {string} */ (result.content[0].text) };
}

/** A newline-delimited JSON-RPC client over the program's standard streams. */
export class StdioClient {
  #next = 1;
  /** @type {Map<string, { done: (answer: RpcAnswer) => void, fail: (error: Error) => void }>} */
  #waiting = new Map();
  #buffer = '';
  /** @type {string[]} */
  lines = [];

  #stderrTail = '';
  /** @type {string | null} */
  #ended = null;

  /** @param {import('node:child_process').ChildProcessWithoutNullStreams} child */
  constructor(child) {
    this.child = child;
    // A program that ends fails the requests still waiting at once, with what it last said.
    child.stderr?.on('data', (chunk) => (this.#stderrTail = (this.#stderrTail + chunk).slice(-2000)));
    child.on('exit', (code, signal) => {
      this.#ended = `the program ended (status ${code}, signal ${signal}) before answering; its last words: ${this.#stderrTail.trim() || '(none)'}`;
      for (const { fail } of this.#waiting.values()) fail(new Error(this.#ended));
      this.#waiting.clear();
    });
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      this.#buffer += chunk;
      let at;
      while ((at = this.#buffer.indexOf('\n')) >= 0) {
        const line = this.#buffer.slice(0, at);
        this.#buffer = this.#buffer.slice(at + 1);
        this.lines.push(line);
        const message = JSON.parse(line);
        const answers = Array.isArray(message) ? message : [message];
        for (const answer of answers) {
          const waiting = this.#waiting.get(JSON.stringify(answer.id));
          if (waiting) {
            this.#waiting.delete(JSON.stringify(answer.id));
            waiting.done(answer);
          }
        }
      }
    });
  }

  /** @param {string} text */
  sendLine(text) {
    this.child.stdin.write(text + '\n');
  }

  /**
   * @param {string} method
   * @param {unknown} [params]
   */
  request(method, params, ms = 90000) {
    const id = this.#next++;
    /** @type {Promise<RpcAnswer>} */
    const answer = new Promise((done, fail) => {
      if (this.#ended) fail(new Error(this.#ended));
      else this.#waiting.set(JSON.stringify(id), { done, fail });
    });
    this.sendLine(JSON.stringify({ jsonrpc: '2.0', id, method, ...(params === undefined ? {} : { params }) }));
    return within(ms, answer, `answer to ${method}`);
  }

  /**
   * @param {string} name
   * @param {Record<string, unknown>} [args]
   */
  async tool(name, args = {}) {
    return toolAnswer(await this.request('tools/call', { name, arguments: args }));
  }

  /**
   * Calls a tool that must succeed; answers its text.
   * @param {string} name
   * @param {Record<string, unknown>} [args]
   */
  async toolText(name, args = {}) {
    const { isError, text } = await this.tool(name, args);
    if (isError) throw new Error(`${name} ${JSON.stringify(args).slice(0, 200)} failed: ${text}`);
    return text;
  }

  /**
   * Sends the tool calls in one write, as an agent pipelining them does; answers each, in the order given.
   * @param {[name: string, args: Record<string, unknown>][]} calls
   */
  toolsTogether(calls, ms = 90000) {
    /** @type {string[]} */
    const lines = [];
    const answers = calls.map(([name, args]) => {
      const id = this.#next++;
      lines.push(JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } }));
      /** @type {Promise<RpcAnswer>} */
      const answer = new Promise((done, fail) => {
        if (this.#ended) fail(new Error(this.#ended));
        else this.#waiting.set(JSON.stringify(id), { done, fail });
      });
      return within(ms, answer, `answer to ${name}`).then(toolAnswer);
    });
    this.child.stdin.write(lines.map((line) => line + '\n').join(''));
    return Promise.all(answers);
  }

  close() {
    this.child.stdin.end();
  }
}

/**
 * Posts one JSON-RPC message to the HTTP transport.
 * @param {number} port
 * @param {unknown} body a message, or its text as sent
 * @param {Record<string, string>} [headers]
 */
export async function httpPost(port, body, headers = {}) {
  const response = await fetch(`http://127.0.0.1:${port}/mcp`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: response.status, text: await response.text() };
}

/**
 * @typedef {{ method?: string, target?: string, headers?: [string, string][], body?: string | Buffer,
 *   waitForContinue?: boolean }} RawRequest
 * @typedef {{ status: number, headers: [string, string][], header: (name: string) => string | undefined,
 *   body: Buffer, interim: number[] }} RawAnswer
 */

/**
 * One HTTP/1.1 exchange written byte for byte, so that tests control what
 * fetch will not let them: the Host header, repeated headers, odd methods and
 * targets, and "Expect: 100-continue". `headers` is a list of [name, value];
 * no header is added that the caller did not give. Answers
 * {status, headers (names lower-cased, in order), body (Buffer), interim}.
 * @param {number} port
 * @param {RawRequest} [request]
 * @returns {Promise<RawAnswer>}
 */
export function rawHttp(port, { method = 'POST', target = '/mcp', headers = [], body = '', waitForContinue = false } = {}) {
  const payload = Buffer.isBuffer(body) ? body : Buffer.from(body);
  const head = [`${method} ${target} HTTP/1.1`, ...headers.map(([name, value]) => `${name}: ${value}`), '', ''].join('\r\n');
  return new Promise((done, fail) => {
    const socket = connect(port, '127.0.0.1');
    let received = Buffer.alloc(0);
    /** @type {number[]} */
    let interim = [];
    let bodySent = false;
    let finished = false;
    const finish = (/** @type {RawAnswer} */ answer) => {
      if (finished) return;
      finished = true;
      socket.destroy();
      done(answer);
    };
    const sendBody = () => {
      if (bodySent) return;
      bodySent = true;
      // The server may answer and close before reading a refused body.
      if (payload.length > 0) socket.write(payload, () => {});
    };
    const tryParse = (/** @type {boolean} */ ended) => {
      for (;;) {
        const end = received.indexOf('\r\n\r\n');
        if (end < 0) return ended && fail(new Error('connection closed before a complete answer'));
        const lines = received.subarray(0, end).toString('latin1').split('\r\n');
        const status = Number(/^HTTP\/1\.[01] (\d{3})/.exec(lines[0] ?? '')?.[1]);
        const fields = lines.slice(1).map((line) => {
          const colon = line.indexOf(':');
          return /** @type {[string, string]} */ ([line.slice(0, colon).toLowerCase(), line.slice(colon + 1).trim()]);
        });
        const rest = received.subarray(end + 4);
        if (status >= 100 && status < 200) {
          interim.push(status);
          received = rest;
          if (status === 100) sendBody();
          continue;
        }
        const field = (/** @type {string} */ name) => fields.find(([key]) => key === name)?.[1];
        const answer = (/** @type {Buffer} */ bytes) => ({ status, headers: fields, header: field, body: bytes, interim });
        if (method === 'HEAD' || status === 204 || status === 304) return finish(answer(Buffer.alloc(0)));
        if (/chunked/i.test(field('transfer-encoding') ?? '')) {
          /** @type {Buffer[]} */
          const parts = [];
          let at = 0;
          for (;;) {
            const lineEnd = rest.indexOf('\r\n', at);
            if (lineEnd < 0) return ended && fail(new Error('truncated chunked body'));
            const size = parseInt(rest.subarray(at, lineEnd).toString('latin1'), 16);
            if (size === 0) return finish(answer(Buffer.concat(parts)));
            if (rest.length < lineEnd + 2 + size + 2) return ended && fail(new Error('truncated chunk'));
            parts.push(rest.subarray(lineEnd + 2, lineEnd + 2 + size));
            at = lineEnd + 2 + size + 2;
          }
        }
        const length = field('content-length');
        if (length !== undefined) {
          if (rest.length >= Number(length)) return finish(answer(rest.subarray(0, Number(length))));
          return ended && fail(new Error('truncated body'));
        }
        return ended && finish(answer(rest));
      }
    };
    socket.on('connect', () => {
      socket.write(head);
      if (!waitForContinue) sendBody();
    });
    socket.on('data', (chunk) => {
      received = Buffer.concat([received, chunk]);
      tryParse(false);
    });
    socket.on('end', () => tryParse(true));
    socket.on('error', (error) => (received.length > 0 ? tryParse(true) : finished || fail(error)));
  });
}

/**
 * Posts the JSON-RPC messages on one keep-alive connection in one write (HTTP/1.1 pipelining), as a
 * client sending its calls together does; answers each response body as text, in the order sent.
 * @param {number} port
 * @param {unknown[]} messages
 * @returns {Promise<string[]>}
 */
export function httpPipeline(port, messages) {
  const requests = messages.map((message) => {
    const body = Buffer.from(JSON.stringify(message));
    const head = `POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n`;
    return Buffer.concat([Buffer.from(head), body]);
  });
  return new Promise((done, fail) => {
    const socket = connect(port, '127.0.0.1');
    let received = Buffer.alloc(0);
    /** @type {string[]} */
    const bodies = [];
    // Takes every whole response off the front of what arrived.
    const take = () => {
      for (;;) {
        const end = received.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = received.subarray(0, end).toString('latin1');
        let rest = received.subarray(end + 4);
        const length = /\r\ncontent-length:\s*(\d+)/i.exec(head);
        if (length) {
          if (rest.length < Number(length[1])) return;
          bodies.push(rest.subarray(0, Number(length[1])).toString('utf8'));
          received = rest.subarray(Number(length[1]));
          continue;
        }
        if (!/\r\ntransfer-encoding:\s*chunked/i.test(head)) return fail(new Error(`unframed response: ${head}`));
        /** @type {Buffer[]} */
        const parts = [];
        for (;;) {
          const lineEnd = rest.indexOf('\r\n');
          if (lineEnd < 0) return;
          const size = parseInt(rest.subarray(0, lineEnd).toString('latin1'), 16);
          if (rest.length < lineEnd + 2 + size + 2) return;
          parts.push(rest.subarray(lineEnd + 2, lineEnd + 2 + size));
          rest = rest.subarray(lineEnd + 2 + size + 2);
          if (size === 0) break;
        }
        bodies.push(Buffer.concat(parts).toString('utf8'));
        received = rest;
      }
    };
    socket.on('connect', () => socket.write(Buffer.concat(requests)));
    socket.on('data', (chunk) => {
      received = Buffer.concat([received, chunk]);
      take();
      if (bodies.length === messages.length) {
        socket.destroy();
        done(bodies);
      }
    });
    socket.on('close', () => fail(new Error(`connection closed after ${bodies.length} of ${messages.length} answers`)));
    socket.on('error', fail);
  });
}

/**
 * True when nothing accepts connections on the loopback port.
 * @param {number} port
 * @returns {Promise<boolean>}
 */
export function portRefuses(port) {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1');
    socket.on('connect', () => {
      socket.destroy();
      done(false);
    });
    socket.on('error', () => done(true));
  });
}

/**
 * Compact JSON with every object's keys in ascending order, as the server writes it.
 * @param {unknown} value
 */
export function sortedJson(value) {
  /** @type {(v: unknown) => unknown} */
  const sort = (v) => {
    if (Array.isArray(v)) return v.map(sort);
    if (v && typeof v === 'object') {
      const record = /** @type {Record<string, unknown>} */ (v);
      return Object.fromEntries(Object.keys(record).sort().map((key) => [key, sort(record[key])]));
    }
    return v;
  };
  return JSON.stringify(sort(value));
}

/** @param {number | string} pid */
function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return fields[0] === 'Z' ? undefined : Number(fields[1]);
  } catch {
    return undefined;
  }
}

/**
 * Every living process below `pid` (WebKit's helper processes, for the program).
 * @param {number | undefined} pid none when the program did not start
 */
export function descendants(pid) {
  /** @type {Map<number, number>} */
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const parent = parentOf(name);
    if (parent !== undefined) parents.set(Number(name), parent);
  }
  /** @type {number[]} */
  const family = [];
  const below = (/** @type {number | undefined} */ root) => {
    for (const [child, parent] of parents) {
      if (parent === root) {
        family.push(child);
        below(child);
      }
    }
  };
  below(pid);
  return family;
}

/**
 * Kills a program started by `launch` together with its helper processes and waits for all of them.
 * @param {ReturnType<typeof launch>} app
 */
export async function stopProgram(app) {
  const family = descendants(app.child.pid);
  app.child.kill('SIGKILL');
  for (const pid of family) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
  await app.exited;
  await until(() => family.every((pid) => parentOf(pid) === undefined), 10000, 'the helper processes to end');
}

/**
 * The opening of a page script's async function: `sleep(ms)`, then `app`, the
 * page's automation interface, once the page can be called.
 */
export const PAGE_SCRIPT_START = `
    const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
    while (!window.__brinmorwrite?.call) await sleep(50);
    const app = window.__brinmorwrite;`;

/**
 * A running process's memory in bytes, by a field of its status: `VmRSS`, what
 * it holds now, or `VmHWM`, the most it has held.
 * @param {number | undefined} pid
 * @param {'VmRSS' | 'VmHWM'} field
 */
export function processMemory(pid, field) {
  const kB = new RegExp(`^${field}:\\s*(\\d+) kB$`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1];
  if (kB === undefined) throw new Error(`process ${pid} reports no ${field}`);
  return Number(kB) * 1024;
}

/**
 * Runs one page script in `brinmor-webkit-bench` (the program's own shell, page and command dispatcher, with
 * a script runner in place of MCP). What the script reports arrives on standard output once it ends.
 * @param {Record<string, string | undefined>} env
 * @param {string} script path of the script file
 * @param {number} [timeoutSeconds] how long the host gives the script
 */
export function runPageScript(env, script, timeoutSeconds = 90) {
  const child = spawn(join(buildDir, 'bin', 'brinmor-webkit-bench'), [`--timeout=${timeoutSeconds}`, script], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  child.stderr.on('data', (chunk) => (stderr += chunk));
  /** @type {Promise<number | null>} */
  const exited = new Promise((done) => child.on('exit', (code) => done(code)));
  return {
    child,
    exited,
    stdout: () => stdout,
    stderr: () => stderr,
    /** Ends the host, whatever it is doing, and waits for it. */
    stop: async () => {
      child.kill('SIGKILL');
      await exited;
    },
  };
}

/**
 * A throwaway account, or the reason there can be none here.
 * @returns {{ skip: string } | { skip?: undefined, name: string, remove: () => void }}
 */
export function throwawayAccount() {
  if (process.getuid?.() !== 0) return { skip: 'needs root to create a throwaway account' };
  const name = `brinmor${process.pid}`;
  const made = spawnSync('useradd', ['--no-create-home', '--shell', '/usr/sbin/nologin', name]);
  if (made.status !== 0) return { skip: `useradd failed: ${made.stderr}` };
  const remove = () => spawnSync('userdel', [name]);
  const tried = spawnSync('runuser', ['-u', name, '--', process.execPath, '-e', '']);
  if (tried.status !== 0) {
    remove();
    return { skip: `runuser cannot run ${process.execPath} as ${name}: ${tried.stderr}` };
  }
  return { name, remove };
}
