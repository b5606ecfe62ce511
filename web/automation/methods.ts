// The methods agents call, by name. Each checks its arguments first, then
// changes the document through the same editor, history and setup a
// person's edits use, so every change is one labelled step in one history.

import type { AutomationMethod } from './args';
import { documentMethods } from './document_methods';
import { editingMethods } from './editing_methods';
import type { AutomationHost } from './host';
import { pageMethods } from './page_methods';
import { automationState } from './state';

export function createAutomationMethods(host: AutomationHost): Readonly<Record<string, AutomationMethod>> {
  const state = () => automationState(host);
  return {
    ...documentMethods(host, state),
    ...editingMethods(host, state),
    ...pageMethods(host, state),
  };
}
