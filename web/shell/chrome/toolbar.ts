// The toolstrip's own controls (font and size lists, the column-width field,
// the picture wrap buttons) and keeping every control in line with the
// formatting at the current editor's caret. Buttons with a `data-action` run
// through the action table instead.

import type { Editor, PageLayout } from '../../editor/editor';
import { FONT_SIZE_STEPS } from '../../editor/formatting';
import type { PictureWrap } from '../../editor/pictures';
import { columnWidthContext, type ColumnContext } from '../../editor/table_columns';
import { byId } from '../../page_elements';

export interface ToolbarHost {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
}

export interface Toolbar {
  refreshToolbar: () => void;
  /** A refresh in the next frame; requests within one frame share it. */
  refreshInNextFrame: () => void;
}

const WIDTH_TITLE = 'Width of the current column as a percentage of the table';
const NO_WIDTH_TITLE = 'Column sizing is available in tables without merged cells';

function isPictureWrap(value: string | undefined): value is PictureWrap {
  return value === 'inline' || value === 'left' || value === 'right';
}

/**
 * Shows `value` in `select`; a value none of its options has gets a temporary
 * option of its own, first in the list, until the next value is shown.
 */
function showInSelect(select: HTMLSelectElement, value: string): void {
  select.querySelector('option.temp')?.remove();
  if (value !== '' && !Array.from(select.options).some((option) => option.value === value)) {
    const option = new Option(value, value);
    option.className = 'temp';
    select.prepend(option);
  }
  select.value = value;
}

const tenths = (value: number, round: (x: number) => number): string => String(round(value * 10) / 10);

function pictureWrap(image: HTMLImageElement): PictureWrap {
  const float = image.style.getPropertyValue('float');
  return float === 'left' || float === 'right' ? float : 'inline';
}

export function installToolbar({ currentEditor }: ToolbarHost): Toolbar {
  const fontFamily = byId<HTMLSelectElement>('font-family');
  const fontSize = byId<HTMLSelectElement>('font-size');
  const tableStrip = byId('table-strip');
  const pictureStrip = byId('picture-strip');
  const widthField = byId<HTMLInputElement>('column-width');
  const equalWidths = tableStrip.querySelector<HTMLButtonElement>('[data-action="columns-equal"]');
  const charButtons = Array.from(byId('char-buttons').querySelectorAll<HTMLElement>('[data-state]'));
  const alignButtons = Array.from(byId('align-buttons').querySelectorAll<HTMLElement>('[data-align]'));
  const wrapButtons = Array.from(pictureStrip.querySelectorAll<HTMLElement>('[data-wrap]'));

  const showColumn = (context: ColumnContext | null): void => {
    const columns = context?.widths.length ?? 0;
    widthField.disabled = !context || columns < 2;
    widthField.title = context ? WIDTH_TITLE : NO_WIDTH_TITLE;
    if (equalWidths) equalWidths.disabled = !context;
    if (document.activeElement === widthField) return;
    if (!context) {
      widthField.value = '';
      widthField.min = '1';
      widthField.max = '100';
      return;
    }
    widthField.value = tenths(context.widths[context.index] ?? 0, Math.round);
    widthField.min = tenths(context.min, Math.ceil);
    widthField.max = tenths(100 - context.min * (columns - 1), Math.floor);
  };

  const refreshToolbar = (): void => {
    const editor = currentEditor();
    const state = editor.formatting.state();
    if (!state) return;
    const flags: Record<string, unknown> = { ...state };
    for (const button of charButtons) button.classList.toggle('active', flags[button.dataset.state ?? ''] === true);
    for (const button of alignButtons) button.classList.toggle('active', button.dataset.align === state.align);
    if (document.activeElement !== fontFamily) showInSelect(fontFamily, state.fontFamily);
    if (document.activeElement !== fontSize) showInSelect(fontSize, String(state.fontSize));
    tableStrip.classList.toggle('visible', state.table);
    showColumn(state.table ? columnWidthContext(editor.tables.cell()) : null);
    pictureStrip.classList.toggle('visible', state.image);
    const wrap = editor.pictures.selected ? pictureWrap(editor.pictures.selected) : null;
    for (const button of wrapButtons) button.classList.toggle('active', button.dataset.wrap === wrap);
  };

  // A keystroke brings a change and a selection event, and reading the
  // caret's formatting lays out the flow it just changed: once a frame does.
  let frame = 0;
  const refreshInNextFrame = (): void => {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      refreshToolbar();
    });
  };

  for (const step of FONT_SIZE_STEPS) fontSize.append(new Option(String(step), String(step)));
  fontFamily.addEventListener('change', () =>
    currentEditor().formatting.setInlineStyle('font-family', `"${fontFamily.value}"`, 'Font'),
  );
  fontSize.addEventListener('change', () =>
    currentEditor().formatting.setInlineStyle('font-size', `${fontSize.value}pt`, 'Font size'),
  );

  for (const button of wrapButtons) {
    button.addEventListener('click', () => {
      const mode = button.dataset.wrap;
      if (isPictureWrap(mode)) currentEditor().pictures.setWrap(mode);
    });
  }

  const commitWidth = (typed: string): void => {
    const percent = typed.trim() === '' ? NaN : Number(typed);
    if (Number.isFinite(percent)) currentEditor().columns.setWidth(percent);
    refreshToolbar();
  };
  // Set while Enter or Escape hands the focus back, so the blur's own change does not commit a second time.
  let leaving = false;
  const leaveField = (): void => {
    leaving = true;
    try {
      currentEditor().focus();
    } finally {
      leaving = false;
    }
  };
  widthField.addEventListener('change', () => {
    if (!leaving) commitWidth(widthField.value);
  });
  widthField.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      const typed = widthField.value;
      leaveField();
      commitWidth(typed);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      leaveField();
      refreshToolbar();
    }
  });

  return { refreshToolbar, refreshInNextFrame };
}
