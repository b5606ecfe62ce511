import type { Label } from '../views/label';

export const itemName = (): string => 'item';
export type ItemLabel = Label;
