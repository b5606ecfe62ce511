// The Help menu's entries of the action table, and the build line their
// dialogs show. The agent dialog's module and stylesheet are fetched the
// first time it is asked for; later uses reuse them.

import type { ActionTable } from './actions';
import { createDonationAction, createUpdateCheck, fillBuildInfo } from '../chrome/help_dialogs';
import { messageOf } from '../chrome/error_text';
import { applyMnemonic } from './mnemonics';
import { inDesktopShell, invokeNative } from '../native/native_shell';
import type { Notify } from '../chrome/notify';
import { APP_REVISION, APP_VERSION } from '../../document/version';
import { byId } from '../../page_elements';

export function helpActions({ notify }: { notify: Notify }): ActionTable {
  fillBuildInfo(document);
  const checkForUpdates = createUpdateCheck({
    app: 'BrinmorWrite',
    product: 'Brinmor Write',
    version: APP_VERSION,
    revision: APP_REVISION,
  });
  const donate = createDonationAction({ notify });
  const showDialog = (id: string) => (): void => byId<HTMLDialogElement>(id).showModal();
  return {
    // A module or stylesheet that cannot be fetched opens no dialog; the status bar says why.
    'ai-help': () =>
      void import('../../automation/agent_dialog').then(
        ({ showAIHelp }) => showAIHelp({ invoke: invokeNative, desktop: inDesktopShell, applyMnemonic }),
        (error: unknown) => notify(`Could not load the agent dialog: ${messageOf(error)}`),
      ),
    'check-updates': () => void checkForUpdates(),
    'tip-oskavel': () => void donate(),
    'revision-history': showDialog('revision-history-dialog'),
    about: showDialog('about-dialog'),
  };
}
