import './styles/index.css';
import { startApp } from './shell/app';

// The agent dialog is loaded on first use only, as its own module.
document.addEventListener('brinmorwrite:agent-help', () => {
  void import('./automation/aiHelp').then(({ showAgentHelp }) => showAgentHelp());
});

startApp();
