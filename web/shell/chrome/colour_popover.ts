// The two colour buttons and their popover: each button applies its last
// chosen colour, its arrow opens a palette to choose another.

import type { Editor, PageLayout } from '../../editor/editor';
import { byId } from '../../page_elements';

export const FONT_COLOURS: readonly string[] = [
  '#000000', '#404040', '#595959', '#7f7f7f', '#a6a6a6', '#d9d9d9', '#f2f2f2', '#ffffff',
  '#c00000', '#ff0000', '#ffc000', '#ffff00', '#92d050', '#00b050', '#00b0f0', '#0070c0',
  '#002060', '#7030a0', '#0f4761', '#156082', '#e97132', '#196b24', '#0f9ed5', '#a02b93',
];

export const HIGHLIGHT_COLOURS: readonly string[] = [
  '#ffff00', '#00ff00', '#00ffff', '#ff00ff', '#0000ff', '#ff0000', '#000080', '#008080',
  '#008000', '#800080', '#800000', '#808000', '#808080', '#c0c0c0', '#000000',
];

export type PaletteKind = 'color' | 'highlight';

// Keeps the popover inside the window: its 228 px and a little air.
const RIGHT_ROOM_PX = 240;
const GAP_BELOW_PX = 4;

export interface ColourPopoverHost {
  /** The header or footer box being edited, else the body editor. */
  currentEditor: () => Editor<PageLayout>;
}

export interface ColourPopover {
  openPopover: (kind: PaletteKind, arrow: HTMLElement) => void;
  closePopover: () => void;
}

function isPaletteKind(value: string | undefined): value is PaletteKind {
  return value === 'color' || value === 'highlight';
}

export function installColourPopover({ currentEditor }: ColourPopoverHost): ColourPopover {
  const popover = byId('popover');
  const colorBar = byId('color-bar');
  const highlightBar = byId('highlight-bar');
  // Every page load starts from these two.
  const lastColours: Record<PaletteKind, string> = { color: '#c00000', highlight: '#ffff00' };

  const paintBars = (): void => {
    colorBar.style.setProperty('background', lastColours.color);
    highlightBar.style.setProperty('background', lastColours.highlight);
  };

  const closePopover = (): void => {
    popover.hidden = true;
    popover.dataset.kind = '';
  };

  const apply = (kind: PaletteKind, colour: string): void => {
    if (kind === 'color') currentEditor().formatting.setColor(colour);
    else currentEditor().formatting.setHighlight(colour);
  };

  // Null is "No colour": it clears the selection's highlight but leaves the button's colour alone.
  const choose = (kind: PaletteKind, colour: string | null): void => {
    closePopover();
    if (colour !== null) lastColours[kind] = colour;
    paintBars();
    apply(kind, colour ?? '');
  };

  const button = (text: string, onChoose: () => void): HTMLButtonElement => {
    const el = document.createElement('button');
    el.type = 'button';
    el.textContent = text;
    // The document keeps its selection while a colour is picked.
    el.addEventListener('mousedown', (event) => event.preventDefault());
    el.addEventListener('click', onChoose);
    return el;
  };

  const openPopover = (kind: PaletteKind, arrow: HTMLElement): void => {
    if (!popover.hidden && popover.dataset.kind === kind) {
      closePopover();
      return;
    }
    const wide =
      kind === 'color'
        ? button('Automatic', () => choose(kind, '#000000'))
        : button('No colour', () => choose(kind, null));
    wide.className = 'wide';
    const swatches = document.createElement('div');
    swatches.className = 'swatches';
    for (const colour of kind === 'color' ? FONT_COLOURS : HIGHLIGHT_COLOURS) {
      const swatch = button('', () => choose(kind, colour));
      swatch.style.background = colour;
      swatch.title = colour;
      swatch.setAttribute('aria-label', colour);
      swatches.append(swatch);
    }
    popover.replaceChildren(wide, swatches);
    if (kind === 'color') {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'color';
      input.value = lastColours.color;
      input.addEventListener('change', () => choose(kind, input.value));
      label.append(input, 'Custom colour');
      popover.append(label);
    }
    popover.dataset.kind = kind;
    const box = (arrow.closest('.split') ?? arrow).getBoundingClientRect();
    popover.style.setProperty('left', `${Math.min(box.left, window.innerWidth - RIGHT_ROOM_PX)}px`);
    popover.style.setProperty('top', `${box.bottom + GAP_BELOW_PX}px`);
    popover.hidden = false;
  };

  byId('color-apply').addEventListener('click', () => apply('color', lastColours.color));
  byId('highlight-apply').addEventListener('click', () => apply('highlight', lastColours.highlight));
  for (const arrow of document.querySelectorAll<HTMLElement>('.split-arrow[data-popover]')) {
    arrow.addEventListener('click', (event) => {
      // The window's listener would close what this click opens.
      event.stopPropagation();
      const kind = arrow.dataset.popover;
      if (isPaletteKind(kind)) openPopover(kind, arrow);
    });
  }
  window.addEventListener('click', (event) => {
    if (!(event.target instanceof Node && popover.contains(event.target))) closePopover();
  });
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') closePopover();
  });
  paintBars();
  closePopover();

  return { openPopover, closePopover };
}
