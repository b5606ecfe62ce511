// A Word body of every construct whose state runs from one block to the next:
// numbered lists that carry on across interruptions and levels, tables with
// lists in their cells, page breaks before paragraphs and inside runs, section
// breaks, content controls, empty paragraphs, headings and neighbouring runs
// of one look.
import { para } from './docx_bytes';

const style = (id: string, name: string, body = '') =>
  `<w:style w:type="paragraph" w:styleId="${id}"><w:name w:val="${name}"/>${body}</w:style>`;

export const LONG_STYLES =
  '<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:after="160"/></w:pPr></w:pPrDefault></w:docDefaults>' +
  style('Normal', 'Normal') +
  style('Heading1', 'heading 1', '<w:rPr><w:sz w:val="36"/></w:rPr>') +
  style('Quote', 'Quote');

const level = (ilvl: number, format: string) => `<w:lvl w:ilvl="${ilvl}"><w:start w:val="1"/><w:numFmt w:val="${format}"/></w:lvl>`;

export const LONG_NUMBERING =
  `<w:abstractNum w:abstractNumId="0">${level(0, 'decimal')}${level(1, 'lowerLetter')}${level(2, 'bullet')}</w:abstractNum>` +
  `<w:abstractNum w:abstractNumId="1">${level(0, 'bullet')}</w:abstractNum>` +
  '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>' +
  '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>';

const item = (numId: number, ilvl: number, text: string) =>
  para(text, `<w:numPr><w:ilvl w:val="${ilvl}"/><w:numId w:val="${numId}"/></w:numPr>`);
const run = (text: string, rPr = '') => `<w:r>${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
const cell = (content: string) => `<w:tc>${content}</w:tc>`;

/** About `count` blocks, each construct in turn. */
export function longWordBody(count: number): string {
  const blocks: string[] = [];
  for (let i = 0; blocks.length < count; i++) {
    switch (i % 12) {
      case 0:
        blocks.push(para(`Section ${i}`, '<w:pStyle w:val="Heading1"/>'));
        break;
      case 1:
        blocks.push(item(1, 0, `point ${i}`), item(1, 1, `detail ${i}`), item(1, 2, `aside ${i}`), item(1, 0, `next ${i}`));
        break;
      case 2:
        blocks.push(`<w:p>${run('bold ', '<w:b/>')}${run('still bold', '<w:b/>')}${run(` plain ${i}`)}</w:p>`);
        break;
      case 3:
        // The numbers of list 1 carry on after this paragraph.
        blocks.push(para(`between ${i}`), item(1, 0, `carried on ${i}`), item(2, 0, `bullet ${i}`));
        break;
      case 4:
        blocks.push(
          `<w:tbl><w:tr>${cell(para(`cell ${i}`))}${cell(item(2, 0, `in a cell ${i}`) + item(2, 0, 'and another'))}</w:tr></w:tbl>`,
        );
        break;
      case 5:
        blocks.push(para(`new page ${i}`, '<w:pageBreakBefore/>'));
        break;
      case 6:
        blocks.push(`<w:p>${run(`before ${i}`)}<w:r><w:br w:type="page"/></w:r>${run(`after ${i}`)}</w:p>`);
        break;
      case 7:
        blocks.push('<w:p/>', para(`quoted ${i}`, '<w:pStyle w:val="Quote"/>'));
        break;
      case 8:
        blocks.push(`<w:sdt><w:sdtContent>${para(`controlled ${i}`)}${item(1, 0, `controlled item ${i}`)}</w:sdtContent></w:sdt>`);
        break;
      case 9:
        blocks.push(para(`section ends ${i}`, '<w:sectPr><w:pgSz w:w="12240" w:h="15840"/></w:sectPr>'));
        break;
      case 10:
        blocks.push(`<w:p>${run(`text ${i} `)}${run('red', '<w:color w:val="C00000"/>')}${run(' red too', '<w:color w:val="C00000"/>')}</w:p>`);
        break;
      default:
        blocks.push(para(`Paragraph ${i} runs on for a while like ordinary prose does in a long report.`));
    }
  }
  return blocks.join('');
}
