// Reloading or leaving the page with unsaved changes asks first. Closing the
// desktop window goes through the exit check instead.

import type { UndoHistory } from '../../editor/undo_history';

export function installLeaveGuard(history: UndoHistory): void {
  window.addEventListener('beforeunload', (event) => {
    if (!history.dirty) return;
    event.preventDefault();
    // Older engines ask only when a return value is set.
    event.returnValue = '';
  });
}
