// Page side of the DOCX open bench: imports the same Word document twice (the
// first run warms the engine's code paths) and reports the second.
import { readDocx } from '../web/formats/docx_read/docx_import';
import * as pageSetup from '../web/document/page_setup';

function bytesOf(base64: string): Uint8Array {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function importOnce(bytes: Uint8Array): Promise<{ ms: number; blocks: number; characters: number }> {
  const started = performance.now();
  const { body } = await readDocx(bytes, pageSetup);
  const ms = performance.now() - started;
  return { ms, blocks: body.childElementCount, characters: body.textContent?.length ?? 0 };
}

/** Milliseconds from the file's bytes to the editor's body, setup and regions. */
export async function brinmorDocxOpenBench(base64: string): Promise<{ ms: number; blocks: number; characters: number }> {
  const bytes = bytesOf(base64);
  await importOnce(bytes);
  return importOnce(bytes);
}

globalThis.brinmorDocxOpenBench = brinmorDocxOpenBench;
