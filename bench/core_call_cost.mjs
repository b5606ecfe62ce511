// Benchmark: one core call from the page in headless Chromium (a synchronous
// request to the real native core through brinmor-page-server) next to a
// remembered answer. Prints the ratio from one run.
//
//   node bench/core_call_cost.mjs        (server from $BRINMOR_BUILD_DIR/bin, default build/bin)
//
// The desktop window's number (WebKitGTK, where a call crosses into the native
// process) comes from evaluating core_call_cost.page.js in the real window with
// the page's core module; this script only covers Chromium.
import { chromium } from '@playwright/test';
import { spawn } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const server = join(process.env.BRINMOR_BUILD_DIR ?? join(repoRoot, 'build'), 'bin', 'brinmor-page-server');
if (!existsSync(server)) {
  console.error(`${server} is missing: build the target brinmor-page-server first`);
  process.exit(1);
}

const child = spawn(server, ['0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((resolve, reject) => {
  child.once('exit', (code) => reject(new Error(`brinmor-page-server exited with ${code}`)));
  createInterface({ input: child.stdout }).once('line', (line) => resolve(Number(line.trim())));
});

let browser;
try {
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    root: join(repoRoot, 'web'),
    publicDir: false,
    build: {
      write: false,
      minify: false,
      copyPublicDir: false,
      lib: { entry: join(repoRoot, 'web/layout/core.ts'), formats: ['iife'], name: '__brinmorCore' },
    },
  });
  const chunk = (Array.isArray(output) ? output : [output]).flatMap((o) => o.output).find((o) => o.type === 'chunk');

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      `--host-resolver-rules=MAP brinmorwrite.localhost 127.0.0.1:${port}, MAP brinmor-core.localhost 127.0.0.1:${port}`,
    ],
  });
  const page = await browser.newPage();
  await page.goto('http://brinmorwrite.localhost/');
  await page.addScriptTag({ content: chunk.code });
  const measure = readFileSync(join(repoRoot, 'bench/core_call_cost.page.js'), 'utf8');
  const result = await page.evaluate(`(${measure})(window.__brinmorCore)`);
  console.log(`chromium: ${result.calls} core calls, ${result.callMicros.toFixed(1)} us per call`);
  console.log(`chromium: memo hit ${result.hitMicros.toFixed(3)} us`);
  console.log(`chromium: core call / memo hit = ${(result.callMicros / result.hitMicros).toFixed(0)}x`);
} finally {
  await browser?.close();
  child.kill('SIGTERM');
}
