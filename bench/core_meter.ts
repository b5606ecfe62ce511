/** Counts the page's synchronous core requests and the time spent waiting for them. */
export function meterCore(): { calls: number; ms: number } {
  const meter = { calls: 0, ms: 0 };
  const send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function (this: XMLHttpRequest, body?: Document | XMLHttpRequestBodyInit | null) {
    const start = performance.now();
    try {
      send.call(this, body);
    } finally {
      meter.calls += 1;
      meter.ms += performance.now() - start;
    }
  };
  return meter;
}
