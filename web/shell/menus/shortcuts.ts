// The page's keyboard shortcuts: one keydown listener on the window that maps
// Ctrl (or Cmd) chords onto the action table. The web view has no native menu
// with accelerators, so every one of these keys reaches the page first.

import type { Editor, PageLayout } from '../../editor/editor';
import { runnableAction, type ActionTable } from './actions';

export interface ShortcutWiring {
  actions: ActionTable;
  /** The body editor: its flow decides the macOS clipboard keys, its textarea the plain-text focus. */
  bodyEditor: Editor;
  /** The editor that editing actions act on: a header or footer box being edited, else the body. */
  currentEditor: () => Editor<PageLayout>;
  /** Closes the menus and the colour popover. */
  closeMenus: () => void;
}

/** True when the browser reports an Apple platform. */
export function isMac(): boolean {
  return navigator.platform.startsWith('Mac');
}

/** A shortcut text as this platform writes it: "Ctrl+Shift+V" is ⇧⌘V on macOS. */
export function shortcutLabel(text: string): string {
  if (!isMac()) return text;
  return text.replaceAll('Ctrl+Shift+', '⇧⌘').replaceAll('Ctrl+', '⌘');
}

/** Actions whose keys work wherever the focus is; the rest only while the document has it. */
const ANYWHERE: ReadonlySet<string> = new Set(['save', 'save-as', 'open', 'print', 'undo', 'redo']);

const PLAIN_KEYS: Readonly<Record<string, string>> = {
  s: 'save',
  o: 'open',
  p: 'print',
  z: 'undo',
  y: 'redo',
  b: 'bold',
  i: 'italic',
  u: 'underline',
  ']': 'grow-font',
  '[': 'shrink-font',
  ' ': 'clear-format',
  l: 'align-left',
  e: 'align-center',
  r: 'align-right',
  j: 'align-justify',
};

// With Shift held, only these keys mean anything: Ctrl+Shift+V must stay the browser's plain paste.
const SHIFTED_KEYS: Readonly<Record<string, string>> = {
  s: 'save-as',
  z: 'redo',
};

const MAC_CLIPBOARD_KEYS: Readonly<Record<string, string>> = {
  x: 'cut',
  c: 'copy',
  v: 'paste',
  a: 'select-all',
};

/** The action a chord names, or null. "=" goes by its physical key so that it works on every layout. */
export function shortcutAction(event: Pick<KeyboardEvent, 'key' | 'code' | 'shiftKey'>): string | null {
  if (event.code === 'Equal') return event.shiftKey ? 'superscript' : 'subscript';
  const table = event.shiftKey ? SHIFTED_KEYS : PLAIN_KEYS;
  const key = event.key.toLowerCase();
  return Object.hasOwn(table, key) ? table[key]! : null;
}

function macClipboardAction(event: KeyboardEvent): string | null {
  const key = event.key.toLowerCase();
  if (event.shiftKey) return key === 'v' ? 'paste-plain' : null;
  // Cmd+X/C/V/A stay with the browser, whose clipboard events the editor handles itself.
  if (!event.ctrlKey || event.metaKey) return null;
  return Object.hasOwn(MAC_CLIPBOARD_KEYS, key) ? MAC_CLIPBOARD_KEYS[key]! : null;
}

function dialogOpen(): boolean {
  return document.querySelector('dialog[open]') !== null;
}

export function installShortcuts(target: EventTarget, wiring: ShortcutWiring): void {
  const { actions, bodyEditor, currentEditor, closeMenus } = wiring;
  const mac = isMac();

  const documentFocused = (): boolean => {
    const focused = document.activeElement;
    if (!focused) return false;
    if (currentEditor().flow.contains(focused)) return true;
    return bodyEditor.plainInput !== null && focused === bodyEditor.plainInput;
  };

  target.addEventListener('keydown', (raw) => {
    const event = raw as KeyboardEvent;
    if (event.key === 'Escape') closeMenus();
    if (event.defaultPrevented || event.isComposing) return;
    if (!(event.ctrlKey || event.metaKey) || event.altKey || dialogOpen()) return;

    if (mac && event.target instanceof Node && bodyEditor.flow.contains(event.target)) {
      const name = macClipboardAction(event);
      const action = name ? runnableAction(actions, name, false) : null;
      if (action) {
        event.preventDefault();
        // No paste event follows a cancelled key, so the flag set for it would leak into the next paste.
        bodyEditor.input.plainPaste = false;
        action();
        return;
      }
    }

    const name = shortcutAction(event);
    if (!name || !Object.hasOwn(actions, name)) return;
    if (!ANYWHERE.has(name) && !documentFocused()) return;
    event.preventDefault();
    // Rich-only keys are swallowed in plain text rather than falling through to the textarea.
    runnableAction(actions, name, bodyEditor.plainText)?.();
  });
}
