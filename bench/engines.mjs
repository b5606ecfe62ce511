// Runs a bench's page script in the two engines we compare: headless Chromium
// against brinmor-page-server, and WebKitGTK in the real window through
// brinmor-webkit-bench under Xvfb. Both load the real embedded page and reach
// the real native core; a page script gets page modules bundled from web/.
import { chromium } from '@playwright/test';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { bundleModule } from '../tests/page/bundle_module.mjs';
import { chromiumLaunchOptions } from '../tests/page/chromium.mjs';

export const repoRoot = fileURLToPath(new URL('..', import.meta.url));

export function buildDir() {
  return process.env.BRINMOR_BUILD_DIR ?? join(repoRoot, 'build');
}

/** @param {string} name */
function binary(name) {
  const path = join(buildDir(), 'bin', name);
  if (!existsSync(path)) throw new Error(`${path} is missing: build the target ${name} (or set BRINMOR_BUILD_DIR)`);
  return path;
}

export { bundleModule };

/**
 * Evaluates `functionText` (a function expression, possibly async) in the
 * real window's page and answers its result. `prelude` runs first in the same
 * scope, so bundled modules stay local to the run. The result is the page's
 * JSON: the caller knows its shape.
 * @param {string} functionText
 * @param {{ prelude?: string, timeoutSeconds?: number }} [options]
 * @returns {Promise<unknown>}
 */
export async function runInWebKit(functionText, { prelude = '', timeoutSeconds = 600 } = {}) {
  const host = binary('brinmor-webkit-bench');
  const folder = mkdtempSync(join(tmpdir(), 'brinmor-bench-'));
  const script = join(folder, 'bench.js');
  writeFileSync(script, `async () => {\n${prelude}\nreturn await (${functionText})();\n}`);
  try {
    /** @type {{ code: number | null, stdout: string, stderr: string }} */
    const { code, stdout, stderr } = await new Promise((resolve, reject) => {
      const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', host, `--timeout=${timeoutSeconds}`, script], {
        stdio: ['ignore', 'pipe', 'pipe'],
        env: { ...process.env, LC_ALL: 'C.UTF-8' },
      });
      let out = '';
      let err = '';
      child.stdout.on('data', (data) => (out += data));
      child.stderr.on('data', (data) => (err += data));
      child.once('error', reject);
      child.once('exit', (status) => resolve({ code: status, stdout: out, stderr: err }));
    });
    if (code !== 0) {
      const reason = stderr.split('\n').filter((line) => line.includes('brinmor-webkit-bench')).join('\n');
      throw new Error(`the WebKitGTK run failed (status ${code}): ${reason || stderr.trim()}`);
    }
    return JSON.parse(stdout);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/**
 * Opens the real page in headless Chromium with the real core and runs `work(page)`.
 * @template T
 * @param {(page: import('@playwright/test').Page) => Promise<T>} work
 */
export async function withChromiumPage(work) {
  const child = spawn(binary('brinmor-page-server'), ['0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  /** @type {import('@playwright/test').Browser | undefined} */
  let browser;
  try {
    /** @type {number} */
    const port = await new Promise((resolve, reject) => {
      child.once('exit', (code) => reject(new Error(`brinmor-page-server exited with ${code}`)));
      createInterface({ input: child.stdout }).once('line', (line) => resolve(Number(line.trim())));
    });
    browser = await chromium.launch(chromiumLaunchOptions(port));
    // The real window's size, so "pages in sight" means the same in both engines.
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto('http://brinmorwrite.localhost/');
    return await work(page);
  } finally {
    await browser?.close();
    child.kill('SIGTERM');
  }
}

/**
 * Evaluates `functionText` after `prelude` in Chromium's page, like runInWebKit.
 * @param {string} functionText
 * @param {{ prelude?: string }} [options]
 * @returns {Promise<unknown>}
 */
export function runInChromium(functionText, { prelude = '' } = {}) {
  return withChromiumPage((page) =>
    page.evaluate(`(async () => {\n${prelude}\nreturn await (${functionText})();\n})()`),
  );
}

/**
 * Says why a size has no figures, and marks the bench failed.
 * @param {number} size
 * @param {string} why
 */
export function sizeFailed(size, why) {
  console.log(`${size} paragraphs: ${why}`);
  process.exitCode = 1;
}

/**
 * Runs `runFor(size)` for each size in one fresh WebKitGTK window and (unless
 * `webkitOnly`) one fresh Chromium page, so a size that takes too long in one
 * engine still leaves the smaller sizes' figures. Yields {size, webkit, chrome}
 * for each size that ran; one that did not is told by `sizeFailed`.
 * @param {number[]} sizes
 * @param {(size: number) => string} runFor
 * @param {{ prelude: string, timeoutSeconds: number, webkitOnly?: boolean }} options
 * @returns {AsyncGenerator<{ size: number, webkit: unknown, chrome: unknown }>}
 */
export async function* eachSize(sizes, runFor, { prelude, timeoutSeconds, webkitOnly = false }) {
  for (const size of sizes) {
    let run;
    try {
      const webkit = await runInWebKit(runFor(size), { prelude, timeoutSeconds });
      const chrome = webkitOnly ? null : await runInChromium(runFor(size), { prelude });
      run = { size, webkit, chrome };
    } catch (error) {
      sizeFailed(size, error instanceof Error ? error.message : String(error));
      continue;
    }
    yield run;
  }
}
