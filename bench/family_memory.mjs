// Resident memory of a program together with its helper processes (the web
// process above all), read from /proc.
import { readFileSync } from 'node:fs';
import { descendants } from '../tests/e2e/harness.mjs';

/** Resident memory of `pid` and every process below it, in bytes. */
export function familyRss(/** @type {number} */ pid) {
  let total = 0;
  for (const member of [pid, ...descendants(pid)]) {
    try {
      const kb = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${member}/status`, 'utf8'))?.[1];
      total += Number(kb ?? 0) * 1024;
    } catch {
      // Ended meanwhile.
    }
  }
  return total;
}
