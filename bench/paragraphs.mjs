// The same ordinary text for every bench: `count` paragraphs of 12 to 61
// words, varied so lines wrap differently, reproducible from run to run. A
// module of plain JavaScript, so that the benches run by Node (the documents
// person_typing.mjs opens) and those bundled into the page share it.
const WORDS = 'the page holds every paragraph of text that a person writes and reads again later on'.split(' ');

/** @param {number} count */
export function paragraphs(count) {
  let seed = 12345;
  /** @type {string[]} */
  const parts = [];
  for (let i = 0; i < count; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const length = 12 + (seed % 50);
    /** @type {string[]} */
    const words = [];
    for (let w = 0; w < length; w++) words.push(/** @type {string} */ (WORDS[(w * 7 + i + (seed >> 8)) % WORDS.length]));
    parts.push(`<p>Paragraph ${i + 1}: ${words.join(' ')}.</p>`);
  }
  return parts.join('');
}
