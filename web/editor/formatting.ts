// Character and paragraph formatting of the selection: the browser's own
// commands where they write what we want, marker fonts for inline CSS they
// cannot write, and the formatting at the caret that the toolbar and agents read.

import { firstSelectedText, type FlowSelection } from './flow_selection';
import { MARK_FONT_PREFIX, setStyleProperty, type InlineMark } from './inline_marks';

/** The sizes growing and shrinking step through, in points. */
export const FONT_SIZE_STEPS: readonly number[] = [8, 9, 10, 10.5, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72];

// Growing and shrinking start here when nothing holds the caret.
const DEFAULT_FONT_SIZE = 11;

export type Alignment = 'left' | 'center' | 'right' | 'justify';

export interface FormattingState {
  bold: boolean;
  italic: boolean;
  underline: boolean;
  strike: boolean;
  superscript: boolean;
  subscript: boolean;
  align: string;
  /** Points, to the nearest half point. */
  fontSize: number;
  fontFamily: string;
  table: boolean;
  image: boolean;
}

/** What formatting needs of its editor. */
export interface FormattingHost {
  readonly flow: HTMLElement;
  /** Appended to only: a marker typed later still finds its pair. */
  readonly marks: InlineMark[];
  readonly selection: Pick<FlowSelection, 'range' | 'elementAtCaret' | 'blocks'>;
  readonly pictures: { readonly selected: HTMLImageElement | null };
  edit<T>(label: string, change: () => T): T | undefined;
  exec(command: string, value?: string | null, styleWithCss?: boolean): boolean;
}

/** The size one step up or down from `current` points. */
export function steppedFontSize(current: number, direction: number): number {
  if (direction > 0) return FONT_SIZE_STEPS.find((step) => step > current) ?? current + 10;
  const below = FONT_SIZE_STEPS.filter((step) => step < current);
  return below.length > 0 ? below[below.length - 1]! : Math.max(1, current - 1);
}

function commandState(command: string): boolean {
  try {
    return document.queryCommandState(command);
  } catch {
    return false;
  }
}

function blockAlignment(block: HTMLElement | undefined): string {
  if (!block) return 'left';
  const value = getComputedStyle(block).textAlign;
  if (value === 'start') return 'left';
  if (value === 'end') return 'right';
  return value;
}

/**
 * The element whose look the state reports: the one holding the first selected
 * character, since a selection's start often lies just outside the span
 * that formats it; with a caret, the element at the caret.
 */
function formattedElement(host: FormattingHost): Element | null {
  const range = host.selection.range();
  const first = range && firstSelectedText(host.flow, range);
  return first?.parentElement ?? host.selection.elementAtCaret();
}

/** The formatting steps of one editor; all but the toggles label themselves. */
export class Formatting {
  private readonly host: FormattingHost;

  constructor(host: FormattingHost) {
    this.host = host;
  }

  /** A character format on the selection, on or off as the browser's command decides, as one step. */
  toggle(command: string, label: string): void {
    this.host.edit(label, () => this.host.exec(command));
  }

  /** Wraps the selection in a marker font that normalising turns into a span setting `property`. */
  setInlineStyle(property: string, value: string, label: string): void {
    const host = this.host;
    host.marks.push([property, value]);
    const face = `${MARK_FONT_PREFIX}${host.marks.length - 1}`;
    host.edit(label, () => host.exec('fontName', face));
  }

  stepFontSize(direction: number): void {
    const current = this.state()?.fontSize ?? DEFAULT_FONT_SIZE;
    const size = steppedFontSize(current, direction);
    this.setInlineStyle('font-size', `${size}pt`, direction > 0 ? 'Grow font' : 'Shrink font');
  }

  setColor(colour: string): void {
    const host = this.host;
    host.edit('Font colour', () => host.exec('foreColor', colour || '#000000', true));
  }

  setHighlight(colour: string): void {
    const host = this.host;
    host.edit('Highlight', () => {
      host.exec('hiliteColor', colour || 'transparent', true);
      if (colour) return;
      // The browser writes the removal as a transparent background; none is left behind.
      for (const el of Array.from(host.flow.querySelectorAll<HTMLElement>('[style*="background-color: transparent"]'))) {
        setStyleProperty(el, 'background-color', '');
      }
    });
  }

  clearFormatting(): void {
    const host = this.host;
    host.edit('Clear formatting', () => host.exec('removeFormat'));
  }

  align(alignment: Alignment): void {
    const host = this.host;
    host.edit('Align', () => {
      // Left is the default, so it is written as no alignment at all.
      const value = alignment === 'left' ? '' : alignment;
      for (const block of host.selection.blocks()) setStyleProperty(block, 'text-align', value);
    });
  }

  /** The formatting at the caret or of the selection's first character; null without a selection. */
  state(): FormattingState | null {
    const host = this.host;
    const element = formattedElement(host);
    if (!element) return null;
    const style = getComputedStyle(element);
    const family = style.fontFamily.split(',')[0] ?? '';
    return {
      bold: commandState('bold'),
      italic: commandState('italic'),
      underline: commandState('underline'),
      strike: commandState('strikeThrough'),
      superscript: commandState('superscript'),
      subscript: commandState('subscript'),
      align: blockAlignment(host.selection.blocks()[0]),
      fontSize: Math.round(parseFloat(style.fontSize) * 0.75 * 2) / 2,
      fontFamily: family.replace(/["']/g, '').trim(),
      table: element.closest('td, th') !== null,
      image: host.pictures.selected !== null,
    };
  }
}
