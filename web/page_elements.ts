// The page skeleton's elements are looked up by id; a missing one is a broken
// page, so it fails loudly at start-up instead of as a null much later.

export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`#${id} is missing from the page`);
  return el as T;
}
