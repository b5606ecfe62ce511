// Page side of the limits curve's Word documents: the file imported in the
// page, its body loaded into the editor and every page placed, in one go.
import { readDocx } from '../web/formats/docx_read/docx_import';
import * as pageSetup from '../web/document/page_setup';
import { elementSize } from '../web/formats/html_text/html_limits';
import type { Editor } from '../web/editor/editor';

interface DebugGlobal {
  editor?: Editor;
}

/** Milliseconds from the file's bytes to its import, its first frame in the editor and its last page placed. */
export async function docxCurvePoint(base64: string) {
  const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
  const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
  const app = () => (window as unknown as { __brinmorwrite?: DebugGlobal }).__brinmorwrite;
  while (!app()?.editor) await sleep(50);
  const editor = app()!.editor!;
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  await frame();
  const start = performance.now();
  const { body } = await readDocx(bytes, pageSetup);
  const imported = performance.now();
  const size = elementSize(body);
  editor.load(body.innerHTML, 'Open');
  await frame();
  const painted = performance.now();
  editor.paginator.flush();
  const placed = performance.now();
  return {
    importMs: imported - start,
    firstPaintMs: painted - start,
    placedMs: placed - start,
    blocks: size.blocks,
    pages: editor.paginator.pages,
  };
}

globalThis.brinmorDocxCurvePoint = docxCurvePoint;
