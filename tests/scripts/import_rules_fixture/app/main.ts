import { listView } from './views/list';

export const start = (): string => listView();
