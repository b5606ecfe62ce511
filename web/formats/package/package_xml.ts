// The XML of package parts.
import { nestsDeeperThan } from './tree_depth';

const DAMAGED_XML = 'The Word document contains damaged XML';
const XHTML = 'http://www.w3.org/1999/xhtml';
// Package XML may not declare a document type, and WebKit's parser expands internal
// entities without any limit: a part with a DOCTYPE is refused before it is parsed.
const DOCTYPE = /<!DOCTYPE/i;
// Elements nested deeper than this hold no document that Word writes or the editor
// can show, and the conversions walk the tree recursively. libxml2 and the XML
// readers built on it refuse such a part as ill-formed; so does this, whatever
// depth the engine's own parser would take.
const MAX_PART_DEPTH = 256;

/** Parses the text of a package part; ill-formed or too deeply nested XML fails with one sentence. */
export function parsePartXml(text: string): XMLDocument {
  if (DOCTYPE.test(text)) throw new Error(DAMAGED_XML);
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  // WebKit and Chromium report a parse error as an XHTML element inside the result.
  if (doc.getElementsByTagNameNS(XHTML, 'parsererror').length > 0) throw new Error(DAMAGED_XML);
  if (doc.documentElement && nestsDeeperThan(doc.documentElement, MAX_PART_DEPTH)) throw new Error(DAMAGED_XML);
  return doc;
}
