// Base64 in slices: a picture's bytes become one string, and that string its
// bytes, without a byte-per-character string of the whole picture between them.

// Whole groups of 3 bytes, so no slice but the last is padded; few enough
// characters for one call's argument list.
const ENCODE_SLICE = 3 * 8192;
// Whole groups of 4 characters.
const DECODE_SLICE = 4 * 8192;
const ASCII_WHITESPACE = /[\t\n\f\r ]/g;

/** `prefix` followed by the Base64 of `bytes`, made as one string. */
export function base64Text(bytes: Uint8Array, prefix = ''): string {
  const parts = [prefix];
  for (let at = 0; at < bytes.length; at += ENCODE_SLICE) {
    parts.push(btoa(String.fromCharCode(...bytes.subarray(at, at + ENCODE_SLICE))));
  }
  return parts.join('');
}

/** The bytes of Base64 text, read as `atob` reads it; undefined where `atob` would fail. */
export function base64Bytes(text: string): Uint8Array<ArrayBuffer> | undefined {
  const data = text.replace(ASCII_WHITESPACE, '');
  let end = data.length;
  if (end % 4 === 0 && data.endsWith('==')) end -= 2;
  else if (end % 4 === 0 && data.endsWith('=')) end -= 1;
  // A slice would take padding inside the text, or a lone last character, which the whole text refuses.
  const padding = data.indexOf('=');
  if (end % 4 === 1 || (padding !== -1 && padding < end)) return undefined;
  const bytes = new Uint8Array(Math.floor((end * 3) / 4));
  let filled = 0;
  try {
    for (let at = 0; at < end; at += DECODE_SLICE) {
      const binary = atob(data.slice(at, Math.min(at + DECODE_SLICE, end)));
      for (let i = 0; i < binary.length; i++) bytes[filled + i] = binary.charCodeAt(i);
      filled += binary.length;
    }
  } catch {
    return undefined;
  }
  return bytes;
}
