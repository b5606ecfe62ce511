// Which history step a browser input event belongs to, and the key under
// which runs of such inputs merge into one step.

export type InputStep = [label: string, key: string | null];

const TYPING_TYPES = new Set([
  'insertReplacementText',
  'insertCompositionText',
  'insertParagraph',
  'insertLineBreak',
]);

export function inputTypeStep(inputType: string): InputStep {
  if (inputType.startsWith('insertText') || TYPING_TYPES.has(inputType)) return ['Typing', 'typing'];
  if (inputType === 'deleteByCut') return ['Cut', null];
  if (inputType === 'deleteByDrag' || inputType === 'insertFromDrop') return ['Move', 'drag'];
  if (inputType.startsWith('delete')) return ['Delete', 'delete'];
  if (inputType === 'insertFromPaste') return ['Paste', null];
  if (inputType.startsWith('format')) return ['Format', null];
  return ['Edit', null];
}
