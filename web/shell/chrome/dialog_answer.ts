// A modal question answered by the value of the button that closed it.

/** Shows `dialog` modally; resolves with its return value, `preset` when it was closed any other way (Escape). */
export function askDialog(dialog: HTMLDialogElement, preset = 'cancel'): Promise<string> {
  dialog.returnValue = preset;
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue), { once: true });
    dialog.showModal();
  });
}
