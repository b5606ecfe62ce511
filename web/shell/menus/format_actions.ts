// The Format menu's entries of the action table: each runs the current
// editor's own step, so no shortcut falls through to the browser's editing
// commands.

import type { Editor, PageLayout } from '../../editor/editor';
import type { ActionTable } from './actions';

export interface FormatActionHost {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
}

const ALIGNMENTS = ['left', 'center', 'right', 'justify'] as const;

export function formatActions({ currentEditor }: FormatActionHost): ActionTable {
  const toggle = (command: string, label: string) => (): void => currentEditor().formatting.toggle(command, label);
  const actions: ActionTable = {
    bold: toggle('bold', 'Bold'),
    italic: toggle('italic', 'Italic'),
    underline: toggle('underline', 'Underline'),
    strike: toggle('strikeThrough', 'Strikethrough'),
    superscript: toggle('superscript', 'Superscript'),
    subscript: toggle('subscript', 'Subscript'),
    'grow-font': () => currentEditor().formatting.stepFontSize(1),
    'shrink-font': () => currentEditor().formatting.stepFontSize(-1),
    'clear-format': () => currentEditor().formatting.clearFormatting(),
  };
  for (const alignment of ALIGNMENTS) actions[`align-${alignment}`] = () => currentEditor().formatting.align(alignment);
  return actions;
}
