// What the bench page scripts leave on `globalThis` for their drivers to call,
// declared once for the scripts and the drivers alike.
import type { runBareLayout } from './bare_layout_page';
import type { docxCurvePoint } from './docx_curve_page';
import type { brinmorDocxOpenBench as openDocx } from './docx_open_page';
import type { runFrameCost } from './experiments/frame_cost_page';
import type { runLetterCost } from './experiments/letter_cost_page';
import type { runJournal } from './experiments/journal_page';
import type { runRestyle } from './experiments/restyle_page';
import type { runPaginationBench } from './pagination_page';
import type { runTypingBench } from './typing_page';

declare global {
  var brinmorPaginationBench: typeof runPaginationBench;
  var brinmorTypingBench: typeof runTypingBench;
  var brinmorRestyle: typeof runRestyle;
  var brinmorJournal: typeof runJournal;
  var brinmorLetterCost: typeof runLetterCost;
  var brinmorFrameCost: typeof runFrameCost;
  var brinmorDocxOpenBench: typeof openDocx;
  var brinmorDocxCurvePoint: typeof docxCurvePoint;
  var brinmorBareLayout: typeof runBareLayout;
}
