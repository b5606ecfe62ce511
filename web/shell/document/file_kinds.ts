// The three document kinds as file names show them.

import { DOCX_TYPE, isDocx } from '../../formats/docx_read/docx_import';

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
