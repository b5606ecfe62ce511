// The median every bench prints, shared by the page scripts and the Node
// drivers alike, so plain JavaScript with no Node module: the middle value,
// or the mean of the two middle values of an even count; NaN for none.

/** @param {readonly number[]} values */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const at = (/** @type {number} */ index) => sorted[index] ?? NaN;
  return sorted.length % 2 ? at(middle) : (at(middle - 1) + at(middle)) / 2;
}
