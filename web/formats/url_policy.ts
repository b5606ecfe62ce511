// Which addresses foreign HTML may keep. The decision reads the address the way a
// browser's URL parser does, so that tricks such as "java&#9;script:" (a tab the
// parser drops) or leading control characters cannot hide a script scheme.

const LINK_SCHEMES: ReadonlySet<string> = new Set(['http', 'https', 'mailto', 'ftp']);
const SOURCE_SCHEMES: ReadonlySet<string> = new Set(['data', 'blob', 'http', 'https']);

// C0 controls, space and DEL around the address are dropped by the URL parser, and
// tabs and line breaks anywhere inside it. Other control characters inside are
// dropped here too: no safe address needs them, and dropping them can only turn a
// harmless relative reference into a refused one.
const EDGE_JUNK = /^[\u0000-\u0020\u007f]+|[\u0000-\u0020\u007f]+$/g;
const INNER_CONTROLS = /[\u0000-\u001f\u007f]/g;
const SCHEME = /^([a-zA-Z][a-zA-Z0-9+.\-]*):/;

/** The scheme the browser would see in the address, lower-cased; null for a relative reference. */
export function urlScheme(address: string): string | null {
  const cleaned = address.replace(EDGE_JUNK, '').replace(INNER_CONTROLS, '');
  const scheme = SCHEME.exec(cleaned)?.[1];
  return scheme === undefined ? null : scheme.toLowerCase();
}

/** A link target: web, mail and FTP addresses, relative references and fragments. */
export function isAllowedLinkUrl(address: string): boolean {
  const scheme = urlScheme(address);
  return scheme === null || LINK_SCHEMES.has(scheme);
}

/** A picture or media source: data and blob addresses and web addresses. */
export function isAllowedSourceUrl(address: string): boolean {
  const scheme = urlScheme(address);
  return scheme !== null && SOURCE_SCHEMES.has(scheme);
}
