// Pagination bench driver.
//
// Chromium (now):
//   BRINMOR_BUILD_DIR=build-xyz node bench/pagination.mjs [sizes…]     (default 1000 10000)
// starts brinmor-page-server from $BRINMOR_BUILD_DIR/bin, loads the page in
// Debian's Chromium with the real core, runs bench/pagination_page.ts there and
// prints its figures and ratios from one run.
//
// WebKitGTK in the real window:
//   node bench/pagination.mjs --emit bench/out/pagination-bench.js [sizes…]
//   xvfb-run -a $BRINMOR_BUILD_DIR/bin/brinmor-webkit-bench bench/out/pagination-bench.js
// --emit writes the same bench as one script expression whose value is an
// async function answering the printed report, the form brinmor-webkit-bench
// runs. Inside the page the bench is also reachable as
//   await brinmorPaginationBench({ sizes: [1000, 10000] })  → { engine, lines, results }
// In the window it uses the application's own paginator
// (window.__brinmorwrite.editor.paginator) when the page offers it, else a
// page stack of its own.
import { chromium } from '@playwright/test';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { bundleModule } from '../tests/page/bundle_module.mjs';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));

function bundle() {
  return bundleModule('bench/pagination_page.ts', '__brinmorPaginationBench');
}

async function startServer() {
  const binary = join(process.env.BRINMOR_BUILD_DIR ?? join(repoRoot, 'build'), 'bin', 'brinmor-page-server');
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build brinmor-page-server or set BRINMOR_BUILD_DIR`);
  const child = spawn(binary, ['0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`brinmor-page-server exited with ${code}`)));
    createInterface({ input: child.stdout }).once('line', (line) => resolve(Number(line.trim())));
  });
  return { child, port };
}

async function main() {
  const args = process.argv.slice(2);
  const code = await bundle();
  const emit = args.indexOf('--emit');
  const sizes = args.filter((_, i) => i !== emit + 1 || emit < 0).map(Number).filter((n) => Number.isInteger(n) && n > 0);
  if (emit >= 0) {
    const target = args[emit + 1] ?? join(repoRoot, 'bench/out/pagination-bench.js');
    const options = JSON.stringify(sizes.length ? { sizes } : {});
    const script =
      `(() => {\n${code}\nreturn async () => {\n` +
      `  const report = await globalThis.brinmorPaginationBench(${options});\n` +
      `  return [report.engine, ...report.lines].join('\\n');\n};\n})()\n`;
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, script);
    console.log(`wrote ${target}`);
    return;
  }

  const { child, port } = await startServer();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      `--host-resolver-rules=MAP brinmorwrite.localhost 127.0.0.1:${port}, MAP brinmor-core.localhost 127.0.0.1:${port}`,
    ],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto('http://brinmorwrite.localhost/');
    await page.addScriptTag({ content: code });
    const report = await page.evaluate(
      (sizes) => globalThis.brinmorPaginationBench(sizes.length ? { sizes } : {}),
      sizes,
    );
    console.log(report.engine);
    for (const line of report.lines) console.log(line);
  } finally {
    await browser.close();
    child.kill('SIGTERM');
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
