// The methods agents call to edit: select, insert, replace, format, add a
// table, and move through the history. Each change is one labelled step.

import { requireInteger, requireOneOf, requireString, type AutomationMethod, type Params } from './args';
import type { AutomationHost, FormattingTools } from './host';
import type { AutomationState } from './state';
import { plainOffsets, rangeAtOffsets } from './text_offsets';

const TOGGLE_COMMANDS: Readonly<Record<string, string>> = {
  bold: 'bold',
  italic: 'italic',
  underline: 'underline',
  strike: 'strikeThrough',
  superscript: 'superscript',
  subscript: 'subscript',
};
const ALIGNMENTS = ['left', 'center', 'right', 'justify'] as const;
const HISTORY_ACTIONS = ['list', 'undo', 'redo', 'jump'] as const;
const TOO_LARGE_TO_INSERT = 'The content is too large to insert';

function isColour(value: unknown): value is string {
  return typeof value === 'string' && CSS.supports('color', value);
}

function formatStep(params: Params, formatting: FormattingTools): void {
  const action = params.action;
  const value = params.value;
  if (typeof action === 'string' && Object.hasOwn(TOGGLE_COMMANDS, action)) {
    formatting.toggle(TOGGLE_COMMANDS[action]!, `Agent ${action}`);
    return;
  }
  switch (action) {
    case 'align':
      formatting.align(requireOneOf(value, 'alignment', ALIGNMENTS));
      return;
    case 'font_size': {
      const points = Number(value);
      if (!Number.isFinite(points) || points < 1 || points > 300) throw new Error('font_size must be 1..300 points');
      formatting.setInlineStyle('font-size', `${points}pt`, 'Font size');
      return;
    }
    case 'font_family': {
      const family = requireString(value, 'value');
      // The browser would drop a family it cannot read and leave an empty span and a step behind.
      if (!CSS.supports('font-family', family)) throw new Error('Invalid CSS font family');
      formatting.setInlineStyle('font-family', family, 'Font');
      return;
    }
    case 'color':
    case 'highlight':
      if (!isColour(value)) throw new Error('Invalid CSS colour');
      if (action === 'color') formatting.setColor(value);
      else formatting.setHighlight(value);
      return;
    case 'clear':
      formatting.clearFormatting();
      return;
    default:
      throw new Error('Unknown formatting action');
  }
}

export type EditingMethodsHost = Pick<AutomationHost, 'editor' | 'text' | 'limits' | 'formatting' | 'tables'>;

export function editingMethods(host: EditingMethodsHost, state: () => AutomationState): Record<string, AutomationMethod> {
  const { editor, text, limits } = host;

  /**
   * Runs an editing call, which answers whether it had a change to make, and
   * refuses to report success for a change that did not become a step: the
   * document is then as it was, or the call is answered with an error.
   */
  const editStep = (run: () => boolean): void => {
    const entry = editor.history.current;
    const content = editor.contentMark();
    const mustChange = run();
    if (editor.history.current !== entry) return;
    if (!editor.sameContent(content)) throw new Error('The document changed without a step in its history');
    if (mustChange) throw new Error('The document did not change');
  };

  return {
    select: (params) => {
      editor.focus();
      const input = editor.plainInput;
      if (editor.plainText && input) {
        const [start, end] = params.all ? [0, input.value.length] : plainOffsets(input.value, params);
        input.setSelectionRange(start, end);
      } else if (params.all) {
        const range = document.createRange();
        range.selectNodeContents(editor.flow);
        editor.selection.select(range);
      } else {
        editor.selection.select(rangeAtOffsets(editor.flow, params));
      }
      return state();
    },

    insert_content: (params) => {
      const content = Object.hasOwn(params, 'html')
        ? { html: requireString(params.html, 'html'), text: typeof params.text === 'string' ? params.text : null }
        : { text: requireString(params.text, 'text') };
      for (const given of [content.html, content.text]) {
        if (typeof given === 'string') limits.requireBytes(given, TOO_LARGE_TO_INSERT);
      }
      // The editor refuses content that would leave the document past the limits, as it does a paste.
      editor.history.seal();
      editStep(() => editor.insertContent(content, 'Agent insert'));
      return state();
    },

    replace_document: (params) => {
      const html = requireString(params.html, 'html');
      limits.requireBytes(html, TOO_LARGE_TO_INSERT);
      limits.requireHtml(html, TOO_LARGE_TO_INSERT);
      const clean = text.sanitizeFragment(html);
      const input = editor.plainInput;
      if (editor.plainText && input) {
        editor.focus();
        input.setSelectionRange(0, input.value.length);
        // Replacing with the text already there changes nothing, and rightly makes no step.
        editStep(() => {
          editor.insertContent({ text: text.htmlToText(clean) }, 'Agent replace');
          return false;
        });
      } else {
        // An emptied flow gets its empty paragraph when the step is normalised.
        editStep(() => {
          editor.edit('Agent replace', () => {
            editor.flow.innerHTML = clean;
          });
          return false;
        });
        editor.selection.caretTo(editor.flow.lastElementChild, true);
      }
      return state();
    },

    format: (params) => {
      if (editor.plainText) throw new Error('Formatting is unavailable in plain-text documents');
      editor.history.seal();
      // Formatting a caret, or text already so formatted, changes nothing and makes no step.
      editStep(() => {
        formatStep(params, host.formatting);
        return false;
      });
      return state();
    },

    insert_table: (params) => {
      if (editor.plainText) throw new Error('Tables are unavailable in plain-text documents');
      const rows = requireInteger(params.rows, 'rows', 1, 100);
      const columns = requireInteger(params.columns, 'columns', 1, 20);
      editStep(() => {
        host.tables.insert(rows, columns);
        return true;
      });
      return state();
    },

    history: (params) => {
      const history = editor.history;
      history.seal();
      const action = params.action ?? 'list';
      if (!HISTORY_ACTIONS.includes(action as (typeof HISTORY_ACTIONS)[number])) {
        throw new Error('Use list, undo, redo or jump');
      }
      if (action === 'undo') history.undo();
      else if (action === 'redo') history.redo();
      else if (action === 'jump') history.jumpTo(requireInteger(params.index, 'index', 0, history.states.length - 1));
      return state();
    },
  };
}
