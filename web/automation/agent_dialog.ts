/*! Brinmor Write. Copyright © 2026 Oskavel. All rights reserved. Proprietary software. */
// The "Connect an AI agent" dialog: switches this window's local MCP access,
// shows what an MCP client needs to start its own window, and carries the
// tool reference and the agent guide. Loaded on first use only.

/// <reference types="vite/client" />
import AGENT_GUIDE_TEXT from '../../resources/AGENTS.md?raw';
import TOOL_CATALOGUE_TEXT from '../../resources/tools.json?raw';
import { errorMessage } from './args';
import type { AutomationInfo } from './contract';
import './agent_dialog.css';

export const APP_IDENTITY = {
  name: 'Brinmor Write',
  id: 'brinmorwrite',
  exe: 'brinmorwrite.exe',
  port: 47817,
  portEnv: 'BRINMORWRITE_MCP_PORT',
  aliases: ['brinmorwrite-cli.ps1', 'brinmorwrite-agent.ps1'],
} as const;

export interface McpTool {
  name: string;
  description: string;
  inputSchema: unknown;
  annotations: unknown;
}

/** The same catalogue and guide the program serves to agents, character for character. */
export const MCP_TOOLS = JSON.parse(TOOL_CATALOGUE_TEXT) as readonly McpTool[];
export const AGENT_GUIDE: string = AGENT_GUIDE_TEXT;

/** The program's two commands the dialog uses. */
export interface AgentDialogInvoke {
  (name: 'automation_set_http', args: { enabled: boolean }): Promise<null>;
  (name: 'automation_info', args: Record<string, never>): Promise<AutomationInfo>;
}

/** What the dialog reaches outside itself, handed in by the page; tests hand in their own. */
export interface AgentDialogHost {
  invoke: AgentDialogInvoke;
  /** True only inside the desktop shell. */
  desktop: () => boolean;
  /** Underlines a control's letter and makes Alt with it the control's shortcut. */
  applyMnemonic: (element: HTMLElement) => void;
}

// Static markup only: every text that comes from elsewhere is set as text afterwards.
const DIALOG_MARKUP = `
<h2 id="ai-title">Connect an AI agent</h2>
<p id="ai-web-note" hidden>MCP and CLI access are available in the Windows desktop app. This browser edition includes the guide and command reference.</p>
<div id="ai-desktop" hidden>
  <h3>Use this window</h3>
  <label class="ai-checkbox" data-mnemonic="a"><input id="ai-http" type="checkbox" aria-describedby="ai-status"> Allow local programs to control this window for this session</label>
  <p id="ai-status" role="status" aria-live="polite"></p>
  <div class="ai-command">
    <pre id="ai-url" aria-label="Local MCP URL"></pre>
    <button type="button" data-copy="ai-url" data-mnemonic="u" disabled>Copy URL</button>
  </div>
  <h3>Open a separate window</h3>
  <p>Add this configuration to your MCP client to give it its own app window.</p>
  <div class="ai-command">
    <pre id="ai-config" aria-label="MCP configuration"></pre>
    <button type="button" data-copy="ai-config" data-mnemonic="m" disabled>Copy MCP settings</button>
  </div>
</div>
<h3>PowerShell CLI</h3>
<p>Run these commands from the app’s installation folder. Add <code>-Launch</code> to open the app if it is closed.</p>
<div class="ai-command">
  <pre id="ai-cli" aria-label="PowerShell CLI examples">powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\\brinmor-cli.ps1 -Help
powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\\brinmor-cli.ps1 -Tool get_state</pre>
  <button type="button" data-copy="ai-cli" data-mnemonic="p">Copy CLI commands</button>
</div>
<p id="ai-copy-status" role="status" aria-live="polite"></p>
<details><summary>Command reference</summary><ul id="ai-tools"></ul></details>
<details><summary>Full agent guide</summary><pre id="ai-guide"></pre></details>
<p id="ai-guide-path" hidden></p>
<form method="dialog" class="row dialog-buttons"><button class="primary" autofocus data-mnemonic="c">Close</button></form>
`;

function part<T extends HTMLElement = HTMLElement>(dialog: HTMLDialogElement, id: string): T {
  return dialog.querySelector<T>(`#${id}`)!;
}

function clientSettings(exePath: string): string {
  return JSON.stringify({ mcpServers: { [APP_IDENTITY.id]: { command: exePath, args: ['--mcp'] } } }, null, 2);
}

/** Builds the dialog into the page and answers its opener. */
export function buildAIHelpDialog({ invoke, desktop, applyMnemonic }: AgentDialogHost): () => Promise<void> {
  const dialog = document.createElement('dialog');
  dialog.id = 'ai-dialog';
  dialog.setAttribute('aria-labelledby', 'ai-title');
  dialog.innerHTML = DIALOG_MARKUP;
  document.body.append(dialog);
  for (const element of dialog.querySelectorAll<HTMLElement>('[data-mnemonic]')) applyMnemonic(element);

  const checkbox = part<HTMLInputElement>(dialog, 'ai-http');
  const status = part(dialog, 'ai-status');
  const copyStatus = part(dialog, 'ai-copy-status');
  const guidePath = part(dialog, 'ai-guide-path');
  const copyUrl = dialog.querySelector<HTMLButtonElement>('[data-copy="ai-url"]')!;
  const copyConfig = dialog.querySelector<HTMLButtonElement>('[data-copy="ai-config"]')!;

  part(dialog, 'ai-guide').textContent = AGENT_GUIDE;
  const list = part(dialog, 'ai-tools');
  for (const tool of MCP_TOOLS) {
    const item = document.createElement('li');
    const name = document.createElement('code');
    name.textContent = tool.name;
    item.append(name, ` — ${tool.description}`);
    list.append(item);
  }

  const inDesktop = desktop();
  part(dialog, 'ai-desktop').hidden = !inDesktop;
  part(dialog, 'ai-web-note').hidden = inDesktop;

  const refreshLocalAccess = async (wanted?: boolean): Promise<void> => {
    status.textContent = wanted === undefined ? 'Checking local access…' : 'Changing local access…';
    checkbox.disabled = true;
    let changeError: string | null = null;
    if (wanted !== undefined) {
      try {
        await invoke('automation_set_http', { enabled: wanted });
      } catch (error) {
        changeError = errorMessage(error);
      }
    }
    let info: AutomationInfo;
    try {
      info = await invoke('automation_info', {});
    } catch (error) {
      // The checkbox stays disabled: its state is unknown until a later read succeeds.
      status.textContent = `Could not read local access status: ${changeError ?? errorMessage(error)}`;
      return;
    }
    checkbox.checked = info.http_running;
    checkbox.disabled = info.stdio;
    status.textContent =
      changeError !== null ? `Could not change local access: ${changeError}`
      : info.http_running ? 'Local access is on.'
      : info.http_error !== null ? info.http_error
      : info.stdio ? 'This window is connected by stdio.'
      : 'Local access is off.';
    part(dialog, 'ai-url').textContent = info.http_url;
    part(dialog, 'ai-config').textContent = clientSettings(info.exe_path);
    copyUrl.disabled = info.http_url === '';
    copyConfig.disabled = info.exe_path === '';
    guidePath.textContent = `Installed guide: ${info.guide_path ?? 'AGENTS.md beside the executable'}`;
    guidePath.hidden = false;
  };

  checkbox.addEventListener('change', () => void refreshLocalAccess(checkbox.checked));
  for (const button of dialog.querySelectorAll<HTMLButtonElement>('[data-copy]')) {
    button.addEventListener('click', () => {
      const text = part(dialog, button.dataset.copy ?? '').textContent ?? '';
      navigator.clipboard.writeText(text).then(
        () => (copyStatus.textContent = 'Copied to clipboard.'),
        () => (copyStatus.textContent = 'Copy failed. Select the text to copy it manually.'),
      );
    });
  }

  return async () => {
    if (dialog.open) return;
    copyStatus.textContent = '';
    dialog.showModal();
    if (inDesktop) await refreshLocalAccess();
  };
}

let openDialog: (() => Promise<void>) | null = null;

/** Builds the dialog on first use and opens it; later calls reuse the first host. */
export function showAIHelp(host: AgentDialogHost): Promise<void> {
  openDialog ??= buildAIHelpDialog(host);
  return openDialog();
}
