// A document file as the program hands it to the page and back.

/** A file the program read or wrote, as the page keeps it to save there again. */
export interface NativeFileHandle {
  nativePath: string;
  /** The last part of the path, extension included; empty when the path does not end in a plain name. */
  name: string;
}

/** A document file: its handle, with the file's text or, for a Word package, its bytes in Base64. */
export interface DocumentPayload extends NativeFileHandle {
  text?: string;
  data?: string;
}
