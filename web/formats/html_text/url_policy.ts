// Which addresses foreign HTML may not keep: those that run script when they are
// followed. The decision reads the address the way a browser's URL parser does,
// so that tricks such as "java&#9;script:" (a tab the parser drops) or leading
// control characters cannot hide a script scheme. Every other address stays:
// what the window may fetch or follow is the web view's policy, not the document's.

const SCRIPT_SCHEMES: ReadonlySet<string> = new Set(['javascript', 'vbscript']);

// C0 controls, space and DEL around the address are dropped by the URL parser, and
// tabs and line breaks anywhere inside it. Other control characters inside are
// dropped here too, so that none of them can hide a script scheme either.
const EDGE_JUNK = /^[\u0000-\u0020\u007f]+|[\u0000-\u0020\u007f]+$/g;
const INNER_CONTROLS = /[\u0000-\u001f\u007f]/g;
const SCHEME = /^([a-zA-Z][a-zA-Z0-9+.\-]*):/;

/** The scheme the browser would see in the address, lower-cased; null for a relative reference. */
export function urlScheme(address: string): string | null {
  const cleaned = address.replace(EDGE_JUNK, '').replace(INNER_CONTROLS, '');
  const scheme = SCHEME.exec(cleaned)?.[1];
  return scheme === undefined ? null : scheme.toLowerCase();
}

/** An address that runs script: javascript: or vbscript:, however it is disguised. */
export function isScriptUrl(address: string): boolean {
  const scheme = urlScheme(address);
  return scheme !== null && SCRIPT_SCHEMES.has(scheme);
}
