// The fixed styles and the list numbering of a written Word document. The
// values are the editor's own document look: heading sizes 20, 16, 14 and
// 11 points, link colour 467886, quote indents of 0.6 inch.
import type { OrderedList } from './docx_export_writer';
import { W_AND_R, XML_DECLARATION } from './docx_export_xml';

const DISPLAY_FONT = '<w:rFonts w:ascii="Aptos Display" w:hAnsi="Aptos Display" w:cs="Aptos Display" w:eastAsia="Aptos Display"/>';
const size = (half: number): string => `<w:sz w:val="${half}"/><w:szCs w:val="${half}"/>`;
const color = (hex: string): string => `<w:color w:val="${hex}"/>`;
const KEEP = '<w:keepNext/><w:keepLines/>';

function paragraphStyle(id: string, name: string, pPr: string, rPr: string): string {
  return (
    `<w:style w:type="paragraph" w:styleId="${id}"><w:name w:val="${name}"/><w:basedOn w:val="Normal"/>` +
    `<w:next w:val="Normal"/><w:qFormat/><w:pPr>${pPr}</w:pPr><w:rPr>${rPr}</w:rPr></w:style>`
  );
}

function heading(level: number, before: number, after: number, rPr: string): string {
  return paragraphStyle(
    `Heading${level}`,
    `heading ${level}`,
    `${KEEP}<w:spacing w:before="${before}" w:after="${after}"/><w:outlineLvl w:val="${level - 1}"/>`,
    rPr,
  );
}

export function stylesXml(): string {
  return (
    `${XML_DECLARATION}<w:styles ${W_AND_R}>` +
    '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Aptos" w:hAnsi="Aptos" w:cs="Aptos" w:eastAsia="Aptos"/>' +
    `${size(22)}<w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>` +
    '<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>' +
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>' +
    heading(1, 360, 80, DISPLAY_FONT + color('0F4761') + size(40)) +
    heading(2, 160, 80, DISPLAY_FONT + color('0F4761') + size(32)) +
    heading(3, 160, 80, DISPLAY_FONT + color('0F4761') + size(28)) +
    heading(4, 80, 40, `${DISPLAY_FONT}<w:i/><w:iCs/>${color('0F4761')}${size(22)}`) +
    paragraphStyle(
      'Title',
      'Title',
      '<w:spacing w:after="80" w:line="240" w:lineRule="auto"/><w:contextualSpacing/>',
      `${DISPLAY_FONT}<w:spacing w:val="-10"/><w:kern w:val="28"/>${size(56)}`,
    ) +
    paragraphStyle('Subtitle', 'Subtitle', '<w:spacing w:after="160"/>', `${color('595959')}<w:spacing w:val="15"/>${size(28)}`) +
    paragraphStyle(
      'Quote',
      'Quote',
      '<w:spacing w:before="200" w:after="160"/><w:ind w:left="864" w:right="864"/><w:jc w:val="center"/>',
      `<w:i/><w:iCs/>${color('404040')}`,
    ) +
    paragraphStyle('ListParagraph', 'List Paragraph', '<w:ind w:left="720"/><w:contextualSpacing/>', '') +
    `<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/><w:rPr>${color('467886')}<w:u w:val="single"/></w:rPr></w:style>` +
    '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>' +
    '<w:pPr><w:spacing w:after="0"/></w:pPr><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar>' +
    '<w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>' +
    '</w:tblCellMar></w:tblPr></w:style></w:styles>'
  );
}

const BULLETS = ['\u2022', 'o', '\u25AA'];
const OTHER_LEVEL_FORMATS = ['decimal', 'lowerLetter', 'lowerRoman'];
const LEVELS = 9;

function level(l: number, start: number, format: string, text: string): string {
  return (
    `<w:lvl w:ilvl="${l}"><w:start w:val="${start}"/><w:numFmt w:val="${format}"/><w:lvlText w:val="${text}"/>` +
    `<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="${720 * (l + 1)}" w:hanging="360"/></w:pPr></w:lvl>`
  );
}

function abstract(id: number, levels: string): string {
  return `<w:abstractNum w:abstractNumId="${id}"><w:multiLevelType w:val="hybridMultilevel"/>${levels}</w:abstractNum>`;
}

export function numberingXml(lists: readonly OrderedList[]): string {
  const levels = (make: (l: number) => string): string => Array.from({ length: LEVELS }, (_, l) => make(l)).join('');
  let abstracts = abstract(0, levels((l) => level(l, 1, 'bullet', BULLETS[l % 3]!)));
  let instances = '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>';
  lists.forEach((list, index) => {
    const k = index + 1;
    const own = Math.min(list.depth, LEVELS - 1);
    abstracts += abstract(
      k,
      levels((l) =>
        l === own
          ? level(l, list.start, list.format, `%${l + 1}.`)
          : level(l, 1, OTHER_LEVEL_FORMATS[l % 3]!, `%${l + 1}.`),
      ),
    );
    instances += `<w:num w:numId="${k + 1}"><w:abstractNumId w:val="${k}"/></w:num>`;
  });
  return `${XML_DECLARATION}<w:numbering ${W_AND_R}>${abstracts}${instances}</w:numbering>`;
}
