// Runs in the page: the cost of one core call next to one remembered answer.
// Takes the page's core module (web/core/core.ts) and answers microseconds
// per call. Any host that can hand the page's core module to this function can
// run it: Chromium through core_call_cost.mjs, and the desktop window, where
// the core crosses into the native process, by evaluating this same text.
/** @param {typeof import('../web/core/core')} core */
(core) => {
  const calls = 400;
  const hitRounds = 50;
  const mm = (/** @type {number} */ i) => 1 + i / 1024; // distinct exact values, so each first call asks the core
  let sink = 0;
  let start = performance.now();
  for (let i = 0; i < calls; i++) sink += core.coreMmToPx(mm(i));
  const callMicros = ((performance.now() - start) * 1000) / calls;
  start = performance.now();
  for (let round = 0; round < hitRounds; round++) {
    for (let i = 0; i < calls; i++) sink += core.coreMmToPx(mm(i));
  }
  const hitMicros = ((performance.now() - start) * 1000) / (calls * hitRounds);
  return { calls, callMicros, hitMicros, sink };
}
