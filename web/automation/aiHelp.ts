import './aiHelp.css';

export function showAgentHelp(): void {
  document.body.dataset.agentHelp = 'open';
}
