// The three document kinds as file names show them, and the Base64 form the
// program carries Word bytes in.

import { DOCX_TYPE, isDocx } from '../formats/docx_read/docx_import';

export type DocumentFormat = 'docx' | 'html' | 'txt';

const DOCUMENT_NAME = /\.(html|htm|txt|docx)$/i;

export function formatFromName(name: string | null | undefined): DocumentFormat {
  if (isDocx(name)) return 'docx';
  if ((name ?? '').toLowerCase().endsWith('.txt')) return 'txt';
  return 'html';
}

export function isDocumentName(name: string): boolean {
  return DOCUMENT_NAME.test(name);
}

export function stripExtension(name: string): string {
  return name.replace(DOCUMENT_NAME, '');
}

/** The media type of a file, from the text after the last dot of its name. */
export function mimeForName(name: string): string {
  const dot = name.lastIndexOf('.');
  const extension = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  if (extension === 'txt') return 'text/plain';
  if (extension === 'docx') return DOCX_TYPE;
  return 'text/html';
}

const BASE64_SLICE = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  // Slices keep the argument list of fromCharCode within the engine's limits.
  let binary = '';
  for (let at = 0; at < bytes.length; at += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(at, at + BASE64_SLICE));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
