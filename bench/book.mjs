// A book's mix of blocks, the same for every bench that needs one: headings,
// paragraphs with bold words and a link, short numbered lists and small
// tables. A module of plain JavaScript, so that benches run by Node and those
// bundled into the page share it.

const sentence = (/** @type {number} */ i) => `Paragraph ${i} holds a sentence of ordinary words that runs on for one line.`;

/** About `blocks` blocks, counted as the document limits count them. */
export function bookHtml(/** @type {number} */ blocks) {
  /** @type {string[]} */
  const parts = [];
  let count = 0;
  for (let i = 0; count < blocks; i++) {
    if (i % 25 === 0) {
      parts.push(`<h2>Section ${i / 25 + 1}</h2>`);
      count += 1;
    } else if (i % 10 === 3) {
      parts.push(`<ol><li>Numbered point ${i}</li><li>Another point with <em>emphasis</em></li></ol>`);
      count += 3;
    } else if (i % 50 === 7) {
      parts.push('<table><tbody><tr><td>Apples</td><td>3</td></tr><tr><td>Pears</td><td>5</td></tr></tbody></table>');
      count += 8;
    } else {
      parts.push(`<p>${sentence(i)} It has <b>bold words</b> and a <a href="https://example.com/${i}">link</a>.</p>`);
      count += 1;
    }
  }
  return parts.join('');
}
