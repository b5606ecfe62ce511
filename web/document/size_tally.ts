// A document's size added up as its pieces come: a piece's text is measured
// by its bytes at most once, however many pieces follow it, where adding the
// pieces' sizes and checking the sum measured all the text so far each time.

import { type DocumentSize, MAX_DOCUMENT_TEXT_BYTES, requireBytesWithin, requireSizeWithin } from './document_limits';

export class SizeTally {
  private blocks = 0;
  private elements = 0;
  private pictureBytes = 0;
  /** The UTF-16 units of all the text added. */
  private textUnits = 0;
  /** The UTF-8 bytes of the text measured so far, and the pieces not yet measured. */
  private textBytes = 0;
  private unmeasured: string[] = [];

  add(size: DocumentSize): void {
    this.blocks += size.blocks;
    this.elements += size.elements;
    this.pictureBytes += size.pictureBytes;
    for (const piece of size.text ?? []) {
      this.textUnits += piece.length;
      this.unmeasured.push(piece);
    }
  }

  /** Throws as `requireSizeWithin` does for the sum of everything added. */
  requireWithin(refusal: string): void {
    requireSizeWithin({ blocks: this.blocks, elements: this.elements, pictureBytes: this.pictureBytes }, refusal);
    // A UTF-16 unit is one to three UTF-8 bytes: the bytes are measured only when they could be past the limit.
    requireBytesWithin(this.textUnits, MAX_DOCUMENT_TEXT_BYTES, refusal);
    if (this.textUnits * 3 <= MAX_DOCUMENT_TEXT_BYTES) return;
    if (this.unmeasured.length > 0) {
      this.textBytes += new Blob(this.unmeasured).size;
      this.unmeasured = [];
    }
    requireBytesWithin(this.textBytes, MAX_DOCUMENT_TEXT_BYTES, refusal);
  }
}
