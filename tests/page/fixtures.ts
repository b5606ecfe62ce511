// Page-test fixture: the built page in Debian's Chromium, served together with
// the real native core by brinmor-page-server (tests/page_server).
//
// Each worker starts the server on a free port and a headless Chromium whose
// host resolver maps brinmorwrite.localhost (the page) and brinmor-core.localhost
// (the core endpoint) to it, so the page loads from http://brinmorwrite.localhost/
// and its core calls reach handle_core_request unchanged.
//
// Use it in a spec file next to this one:
//
//   import { test, expect, pageModule } from './fixtures';
//   test('…', async ({ page }) => {
//     await page.goto('/');
//     const core = await pageModule<typeof import('../../web/core/core')>(page, 'web/core/core.ts');
//     expect(await core.evaluate((m) => m.coreMmToPx(210))).toBe(794);
//   });
//
// `pageModule` bundles one page module (with its imports) into the loaded page
// for the test only; the shipped page is not changed. The bundle is a copy: it
// shares the page's DOM and origin, not the module state of the page's own
// scripts. Prefer the page's own globals (window.__brinmorwrite) where they
// already reach what you test.
// The server is looked for in $BRINMOR_BUILD_DIR/bin (default <repo>/build/bin).
import { test as base, chromium, expect, type JSHandle, type Page } from '@playwright/test';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { bundleModule } from './bundle_module.mjs';
import { chromiumLaunchOptions } from './chromium.mjs';

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

export interface PageServer {
  port: number;
}

function serverPath(): string {
  const buildDir = process.env.BRINMOR_BUILD_DIR ?? join(repoRoot, 'build');
  return join(buildDir, 'bin', 'brinmor-page-server');
}

async function startServer(): Promise<{ child: ChildProcess; port: number }> {
  const binary = serverPath();
  if (!existsSync(binary)) {
    throw new Error(`${binary} is missing: build the target brinmor-page-server (or set BRINMOR_BUILD_DIR)`);
  }
  const child = spawn(binary, ['0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout! });
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('brinmor-page-server did not report its port')), 10_000);
    child.once('exit', (code) => reject(new Error(`brinmor-page-server exited with ${code}`)));
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(Number(line.trim()));
    });
  });
  return { child, port };
}

export const test = base.extend<object, { pageServer: PageServer }>({
  pageServer: [
    async ({}, use) => {
      const { child, port } = await startServer();
      await use({ port });
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
    },
    { scope: 'worker' },
  ],
  browser: [
    async ({ pageServer }, use) => {
      const browser = await chromium.launch(chromiumLaunchOptions(pageServer.port));
      await use(browser);
      await browser.close();
    },
    { scope: 'worker' },
  ],
});

export { expect };

const bundles = new Map<string, Promise<string>>();

/** Loads a page module (path from the repository root) into the page and returns its exports. */
export async function pageModule<T>(page: Page, modulePath: string): Promise<JSHandle<T>> {
  let code = bundles.get(modulePath);
  if (!code) {
    code = bundleModule(modulePath, '__brinmorPageModule');
    bundles.set(modulePath, code);
  }
  const key = JSON.stringify(modulePath);
  await page.addScriptTag({
    content: `${await code}\n;(window.__pageModules ??= {})[${key}] = __brinmorPageModule;`,
  });
  return page.evaluateHandle((path) => window.__pageModules?.[path] as T, modulePath) as Promise<JSHandle<T>>;
}
