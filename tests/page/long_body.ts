// The body of a long document for the tests of a load in parts: paragraphs of
// mixed length, lists, headings and, unless told otherwise, page breaks, one
// block each; words split by line breaks count twice.

export function longBody(count: number, { pageBreaks = true } = {}): string {
  const parts: string[] = [];
  for (let i = 0; i < count; i++) {
    if (pageBreaks && i % 97 === 50) parts.push('<hr class="page-break">');
    else if (i % 41 === 7) parts.push(`<ul><li>item ${i}</li><li>item<br>${i} b</li></ul>`);
    else if (i % 53 === 11) parts.push(`<h2>Heading ${i}</h2>`);
    else parts.push(`<p>para ${i}<br>${'word '.repeat((i * 37) % 90)}end</p>`);
  }
  return parts.join('');
}
