// Where a person types into text, for the tests that compare the editor's own
// insertion of a letter with the engine's: in Chromium (page tests) and in
// WebKitGTK (the real window).

/**
 * `at`: the caret's text node, by its text, and the offset in it; `bold`
 * toggles bold at the caret first; `own`: how many of the keys the page types
 * itself (the engine types a caret's first letter at a paragraph's start or
 * after a toggled format, and the letter after a link's end, which it types
 * past the link).
 * @type {{ name: string, html: string, at: [string, number], keys: string, bold?: boolean, own: number }[]}
 */
export const TYPED_TEXT_CASES = [
  { name: 'inside a word', html: '<p>hello world</p>', at: ['hello world', 3], keys: 'p me', own: 4 },
  { name: 'at the end of a paragraph, spaces kept as typed', html: '<p>one</p><p>two</p>', at: ['two', 3], keys: '  and  ', own: 7 },
  { name: 'at the end of a bold run with text after it', html: '<p>a <b>bold</b> word</p>', at: ['bold', 4], keys: 'er', own: 2 },
  { name: 'at the start of a paragraph', html: '<p>start</p>', at: ['start', 0], keys: 'Re', own: 1 },
  { name: 'at the end of a link', html: '<p>see <a href="https://example.com/">here</a></p>', at: ['here', 4], keys: ' now', own: 3 },
  { name: 'after bold is toggled at the caret', html: '<p>plain text</p>', at: ['plain text', 5], keys: 'XY', bold: true, own: 1 },
  { name: 'in a table cell', html: '<table><tbody><tr><td>cell</td><td>b</td></tr></tbody></table>', at: ['cell', 2], keys: 'xx', own: 2 },
  { name: 'in a list item', html: '<ul><li>item</li><li>next</li></ul>', at: ['item', 4], keys: ' one', own: 4 },
];
