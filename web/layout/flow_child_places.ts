// The margin rules name each unit by its place among its siblings
// (:nth-child). WebKit finds that place from the one cached on the block just
// before it, and where that block has none, its compiled selectors count back
// over every block to the first. A block caches its place only when a
// restyle matches it against an :nth-child selector that must count, which
// the margin rules do only for kinds of block that have one: every block
// after a heading, list or table without a rule of its kind cost a count
// over all the blocks before it, for each margin rule, in each restyle and
// each journal write, so placing a long document took time growing with the
// square of its length. This rule makes every block count its place; what it
// sets nothing reads.

/** Has every child of `flow` count its place in each restyle. */
export function countFlowChildPlaces(flow: HTMLElement): void {
  const text = `#${CSS.escape(flow.id || 'flow')} > :nth-child(n+2) { --flow-child-counted: 1; }`;
  const adopted = document.adoptedStyleSheets;
  if (adopted.some((sheet) => sheet.cssRules[0]?.cssText === text)) return;
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(text);
  document.adoptedStyleSheets = [...adopted, sheet];
}
