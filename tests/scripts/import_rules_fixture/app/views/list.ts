import { itemName } from '../model/item';

export const listView = (): string => `<li>${itemName()}</li>`;
