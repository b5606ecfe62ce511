// The agent connection dialog: loaded once on first use, the tool reference
// and the guide as the program serves them, the browser edition, and the
// desktop section's local-access switch against a stubbed native side.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { JSHandle, Page } from '@playwright/test';
import { test, expect, pageModule, repoRoot } from './fixtures';
import { openApp } from './app_page';

type AgentDialog = typeof import('../../web/automation/agent_dialog');
type Info = import('../../web/automation/contract').AutomationInfo;

const TOOLS = JSON.parse(readFileSync(join(repoRoot, 'resources/tools.json'), 'utf8')) as { name: string; description: string }[];
const GUIDE = readFileSync(join(repoRoot, 'resources/AGENTS.md'), 'utf8');

async function runAction(page: Page, action: string): Promise<void> {
  await page.evaluate((action) => (document.querySelector(`[data-action="${action}"]`) as HTMLElement).click(), action);
}

test('first use loads the dialog module and its stylesheet, later uses load nothing and reopen the same dialog', async ({ page }) => {
  const fetched: string[] = [];
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (path.includes('aiHelp')) fetched.push(path);
  });
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await openApp(page);
  expect(fetched).toEqual([]);

  await runAction(page, 'ai-help');
  await expect(page.locator('#ai-dialog')).toBeVisible();
  expect(fetched.sort()).toEqual(['/assets/aiHelp-CACR-uiP.css', '/assets/aiHelp-hWz1F6mv.js']);
  // The dialog's own stylesheet is in force.
  expect(await page.locator('#ai-dialog .ai-command').first().evaluate((el) => getComputedStyle(el).flexWrap)).toBe('wrap');

  // Asking again while it is open changes nothing: the copy status stays.
  await page.evaluate(() => (document.getElementById('ai-copy-status')!.textContent = 'Copied to clipboard.'));
  await runAction(page, 'ai-help');
  await expect(page.locator('#ai-copy-status')).toHaveText('Copied to clipboard.');

  await page.locator('#ai-dialog button.primary').click();
  await expect(page.locator('#ai-dialog')).not.toBeVisible();
  await runAction(page, 'ai-help');
  await expect(page.locator('#ai-dialog')).toBeVisible();
  await expect(page.locator('#ai-copy-status')).toHaveText('');
  expect(fetched).toHaveLength(2);
  expect(await page.locator('#ai-dialog').count()).toBe(1);
  expect(errors).toEqual([]);
});

for (const part of ['module', 'stylesheet'] as const) {
  test(`a ${part} that cannot be fetched opens no dialog and says so in the status bar`, async ({ page }) => {
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.route(part === 'module' ? /\/assets\/aiHelp-.*\.js$/ : /\/assets\/aiHelp-.*\.css$/, (route) => route.abort());
    await openApp(page);
    await runAction(page, 'ai-help');
    await expect(page.locator('#status-msg')).toHaveText(/^Could not load the agent dialog: ./);
    expect(await page.locator('#ai-dialog').count()).toBe(0);
    expect(errors).toEqual([]);
  });
}

test('the browser edition lists the 15 tools and the whole guide, and hides the desktop section', async ({ page }) => {
  await openApp(page);
  await runAction(page, 'ai-help');
  await expect(page.locator('#ai-dialog')).toBeVisible();
  const shown = await page.evaluate(() => ({
    tools: Array.from(document.querySelectorAll('#ai-tools > li'), (li) => [li.querySelector('code')?.textContent, li.textContent]),
    guide: document.getElementById('ai-guide')!.textContent,
    note: document.getElementById('ai-web-note')!.hidden,
    desktop: document.getElementById('ai-desktop')!.hidden,
    guidePath: document.getElementById('ai-guide-path')!.hidden,
    cli: document.getElementById('ai-cli')!.textContent,
    labelledBy: document.getElementById('ai-dialog')!.getAttribute('aria-labelledby'),
    title: document.getElementById('ai-title')!.textContent,
  }));
  expect(shown).toEqual({
    tools: TOOLS.map((tool) => [tool.name, `${tool.name} — ${tool.description}`]),
    guide: GUIDE,
    note: false,
    desktop: true,
    guidePath: true,
    cli: 'powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\\brinmor-cli.ps1 -Help\npowershell.exe -NoProfile -ExecutionPolicy Bypass -File .\\brinmor-cli.ps1 -Tool get_state',
    labelledBy: 'ai-title',
    title: 'Connect an AI agent',
  });
  expect(shown.tools).toHaveLength(15);
  expect([shown.tools[0]![0], shown.tools[14]![0]]).toEqual(['guide', 'agent_control']);
});

const RUNNING: Info = {
  exe_path: '/opt/brinmorwrite/bin/brinmorwrite',
  stdio: false,
  http_running: true,
  http_url: 'http://127.0.0.1:47817/mcp',
  http_error: null,
  guide_path: '/opt/brinmorwrite/share/brinmorwrite/AGENTS.md',
};
const OFF: Info = { ...RUNNING, http_running: false };
const PORT_BUSY = 'Could not listen on 127.0.0.1:47817: the port is in use';

interface Native {
  /** automation_info answers, in turn; an Error is a failure. */
  info: (Info | string)[];
  /** The error automation_set_http fails with, or null. */
  setError: string | null;
}

declare global {
  interface Window {
    native: Native & { calls: [string, unknown][] };
  }
}

/** The dialog built as inside the desktop shell, over a native side the test scripts. */
async function desktopDialog(page: Page, native: Native): Promise<() => Promise<void>> {
  await page.goto('/');
  // The dialog's own stylesheet, as the Help menu's action would have added it.
  await page.addStyleTag({ url: '/assets/aiHelp-CACR-uiP.css' });
  const module: JSHandle<AgentDialog> = await pageModule<AgentDialog>(page, 'web/automation/agent_dialog.ts');
  await module.evaluate((m, native) => {
    window.native = { ...native, calls: [] };
    const open = m.buildAIHelpDialog({
      desktop: () => true,
      // The letters are the page's concern, tested with the dialogs' mnemonics.
      applyMnemonic: () => {},
      invoke: (async (name: string, args: unknown) => {
        window.native.calls.push([name, args]);
        if (name === 'automation_set_http') {
          if (window.native.setError !== null) throw new Error(window.native.setError);
          return null;
        }
        const answer = window.native.info.length > 1 ? window.native.info.shift()! : window.native.info[0]!;
        if (typeof answer === 'string') throw new Error(answer);
        return answer;
      }) as never,
    });
    Object.assign(window, { openAgentDialog: open });
  }, native);
  return () => page.evaluate(() => (window as unknown as { openAgentDialog: () => Promise<void> }).openAgentDialog());
}

interface Shown {
  status: string;
  checked: boolean;
  disabled: boolean;
  url: string;
  config: string;
  copyUrl: boolean;
  copyConfig: boolean;
  guidePath: string | null;
}

function shown(page: Page): Promise<Shown> {
  return page.evaluate(() => {
    const box = document.getElementById('ai-http') as HTMLInputElement;
    const path = document.getElementById('ai-guide-path')!;
    return {
      status: document.getElementById('ai-status')!.textContent!,
      checked: box.checked,
      disabled: box.disabled,
      url: document.getElementById('ai-url')!.textContent!,
      config: document.getElementById('ai-config')!.textContent!,
      copyUrl: !(document.querySelector('[data-copy="ai-url"]') as HTMLButtonElement).disabled,
      copyConfig: !(document.querySelector('[data-copy="ai-config"]') as HTMLButtonElement).disabled,
      guidePath: path.hidden ? null : path.textContent,
    };
  });
}

function settings(exe: string): string {
  return `{\n  "mcpServers": {\n    "brinmorwrite": {\n      "command": ${JSON.stringify(exe)},\n      "args": [\n        "--mcp"\n      ]\n    }\n  }\n}`;
}

const OPEN_CASES: { fault: string; info: Info | string; shows: Partial<Shown> }[] = [
  {
    fault: 'a running transport is not shown as on, with its address and client settings',
    info: RUNNING,
    shows: {
      status: 'Local access is on.', checked: true, disabled: false, url: RUNNING.http_url, config: settings(RUNNING.exe_path),
      copyUrl: true, copyConfig: true, guidePath: `Installed guide: ${RUNNING.guide_path}`,
    },
  },
  { fault: 'a stopped transport is not shown as off', info: OFF, shows: { status: 'Local access is off.', checked: false, disabled: false } },
  {
    fault: 'a failed start from the command line is not shown in its own words',
    info: { ...OFF, http_error: PORT_BUSY },
    shows: { status: PORT_BUSY, checked: false, disabled: false },
  },
  {
    fault: 'a window serving stdio offers the switch',
    info: { ...OFF, stdio: true },
    shows: { status: 'This window is connected by stdio.', checked: false, disabled: true },
  },
  {
    fault: 'an unknown program path is offered for copying',
    info: { ...OFF, exe_path: '', guide_path: null },
    shows: { config: settings(''), copyUrl: true, copyConfig: false, guidePath: 'Installed guide: AGENTS.md beside the executable' },
  },
  {
    fault: 'an unreadable state leaves the switch usable',
    info: 'bridge gone',
    shows: { status: 'Could not read local access status: bridge gone', disabled: true, url: '', copyUrl: false, guidePath: null },
  },
];

test.describe('opening the desktop dialog reads local access:', () => {
  for (const { fault, info, shows } of OPEN_CASES) {
    test(fault, async ({ page }) => {
      const open = await desktopDialog(page, { info: [info], setError: null });
      await open();
      expect(await shown(page)).toMatchObject(shows);
      expect(await page.evaluate(() => [document.getElementById('ai-desktop')!.hidden, document.getElementById('ai-web-note')!.hidden])).toEqual([false, true]);
      expect(await page.evaluate(() => window.native.calls)).toEqual([['automation_info', {}]]);
    });
  }
});

const SWITCH_CASES: { fault: string; native: Native; calls: [string, unknown][]; shows: Partial<Shown> }[] = [
  {
    fault: 'switching on does not start the transport',
    native: { info: [OFF, RUNNING], setError: null },
    calls: [['automation_info', {}], ['automation_set_http', { enabled: true }], ['automation_info', {}]],
    shows: { status: 'Local access is on.', checked: true, disabled: false },
  },
  {
    fault: 'a refused start is hidden or leaves the box checked',
    native: { info: [OFF, { ...OFF, http_error: PORT_BUSY }], setError: PORT_BUSY },
    calls: [['automation_info', {}], ['automation_set_http', { enabled: true }], ['automation_info', {}]],
    shows: { status: `Could not change local access: ${PORT_BUSY}`, checked: false, disabled: false },
  },
  {
    fault: 'a failed read after a failed change loses the change error',
    native: { info: [OFF, 'bridge gone'], setError: 'cannot bind' },
    calls: [['automation_info', {}], ['automation_set_http', { enabled: true }], ['automation_info', {}]],
    shows: { status: 'Could not read local access status: cannot bind', disabled: true },
  },
];

test.describe('the local access switch:', () => {
  for (const { fault, native, calls, shows } of SWITCH_CASES) {
    test(fault, async ({ page }) => {
      const open = await desktopDialog(page, native);
      await open();
      await page.locator('#ai-http').click();
      await expect.poll(() => page.evaluate(() => window.native.calls.length)).toBe(calls.length);
      await expect.poll(() => shown(page)).toMatchObject(shows);
      expect(await page.evaluate(() => window.native.calls)).toEqual(calls);
    });
  }
});

test('switching off stops the transport, and reopening reads the state again', async ({ page }) => {
  const open = await desktopDialog(page, { info: [RUNNING, OFF, { ...OFF, http_error: PORT_BUSY }], setError: null });
  await open();
  await page.locator('#ai-http').click();
  await expect.poll(() => shown(page)).toMatchObject({ status: 'Local access is off.', checked: false });
  await page.locator('#ai-dialog button.primary').click();
  await open();
  expect(await shown(page)).toMatchObject({ status: PORT_BUSY, checked: false });
  expect(await page.evaluate(() => window.native.calls)).toEqual([
    ['automation_info', {}], ['automation_set_http', { enabled: false }], ['automation_info', {}], ['automation_info', {}],
  ]);
});

test('copy buttons put their box on the clipboard and say when the clipboard refuses', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: 'http://brinmorwrite.localhost' });
  const open = await desktopDialog(page, { info: [RUNNING], setError: null });
  await open();
  await page.locator('[data-copy="ai-config"]').click();
  await expect(page.locator('#ai-copy-status')).toHaveText('Copied to clipboard.');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(settings(RUNNING.exe_path));

  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
  });
  await page.locator('[data-copy="ai-url"]').click();
  await expect(page.locator('#ai-copy-status')).toHaveText('Copy failed. Select the text to copy it manually.');
  await expect(page.locator('#ai-copy-status')).toBeVisible();
  // An empty copy status takes no room.
  await page.locator('#ai-dialog button.primary').click();
  await open();
  await expect(page.locator('#ai-copy-status')).toBeHidden();
});
