// The page's core calls, answered by the real native core.
import type { JSHandle, Page, Request } from '@playwright/test';
import { test, expect, pageModule } from './fixtures';

type Core = typeof import('../../web/core/core');

/** The packet that asks the core for `op`: the page's own work asks it other questions meanwhile. */
function postedFor(page: Page, op: string): Promise<Request> {
  return page.waitForRequest(
    (request) => request.url() === 'http://brinmor-core.localhost/call' && (request.postDataBuffer()?.includes(`"op":"${op}"`) ?? false),
  );
}

async function loadCore(page: Page): Promise<JSHandle<Core>> {
  await page.goto('/');
  return pageModule<Core>(page, 'web/core/core.ts');
}

// Counts the packets the page sends from here on in `window.coreSends`. A
// test reads it before and after its calls within one task: the page's own
// work (the history learning its answers once keys pause) asks the core too.
async function countCoreSends(page: Page): Promise<void> {
  await page.evaluate(() => {
    window.coreSends = 0;
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function (this: XMLHttpRequest, body?: Document | XMLHttpRequestBodyInit | null) {
      window.coreSends! += 1;
      send.call(this, body);
    };
  });
}

test('the wrappers answer with the core results', async ({ page }) => {
  const core = await loadCore(page);
  const answers = await core.evaluate((m) => ({
    a4Width: m.coreMmToPx(210),
    a4Height: m.coreMmToPx(297),
    inch: m.coreMmToPx(25.4),
    negative: m.coreMmToPx(-10),
    moved: m.corePageTarget(940, 10, 1147, 931, -1),
    afterBreak: m.corePageTarget(2400, 5, 1147, 931, 0),
    pages: m.corePageCount(1148, 1147, -1),
    pageAt: m.corePageAt(99999, 1147, 3),
    columns: m.coreViewColumns(5, 2, 2000, 794),
    x: m.coreViewX(-1, 3, 794),
    y: m.coreViewY(4, 3, 1123),
    viewPageAt: m.coreViewPageAt(1e6, 1e6, 2, 794, 1123, 5),
    overBudget: m.coreHistoryOverBudget(201, 0),
    withinBudget: m.coreHistoryOverBudget(2, 134217728),
    coalesces: m.coreCanCoalesce(true, false, true, 1499),
    windowPassed: m.coreCanCoalesce(true, false, true, 1500),
    ontoSaved: m.coreCanCoalesce(true, true, true, 0),
  }));
  expect(answers).toEqual({
    a4Width: 794,
    a4Height: 1123,
    inch: 96,
    negative: -38,
    moved: 1147,
    afterBreak: 2294,
    pages: 2,
    pageAt: 2,
    columns: 2,
    x: -818,
    y: 1147,
    viewPageAt: 4,
    overBudget: true,
    withinBudget: false,
    coalesces: true,
    windowPassed: false,
    ontoSaved: false,
  });
});

test('a reply with bytes of 128 and above survives the text transport', async ({ page }) => {
  const core = await loadCore(page);
  const { bytes, value } = await core.evaluate((m) => ({
    bytes: Array.from(m.sendCorePacket('page_target', [0.4, 2000, 1147, 931, -1])),
    value: m.corePageTarget(0.4, 2000, 1147, 931, -1),
  }));
  expect(bytes).toEqual([0, 0, 0, 0, 0, 0, 0xf0, 0xbf]);
  expect(value).toBe(-1);
});

test('failures throw the core-failure error with status and text', async ({ page }) => {
  const core = await loadCore(page);
  const messages = await core.evaluate((m) => {
    const failure = (call: () => unknown): string => {
      try {
        call();
        return 'no error';
      } catch (error) {
        return error instanceof Error ? error.message : String(error);
      }
    };
    // The page's callers may pass too few arguments; the wrapper sends null.
    const mmToPx = m.coreMmToPx as (...args: unknown[]) => number;
    return {
      missing: failure(() => mmToPx()),
      notANumber: failure(() => m.corePageAt(Number.NaN, 1147, 3)),
      unknown: failure(() => m.runCoreOp('nope', [])),
      zeroPitch: failure(() => m.corePageCount(10, 0, -1)),
    };
  });
  expect(messages).toEqual({
    missing: 'Native core failed (400): Arguments must be finite numbers',
    notANumber: 'Native core failed (400): Arguments must be finite numbers',
    unknown: 'Native core failed (400): Unknown native core operation',
    zeroPitch: 'Native core failed (400): Geometry dimensions must be positive',
  });
});

test('a missing argument goes out as null in the packet header', async ({ page }) => {
  const core = await loadCore(page);
  const posted = postedFor(page, 'page_at');
  await core.evaluate((m) => {
    try {
      (m.corePageAt as (...args: unknown[]) => number)(5, 1147);
    } catch {
      // The core refuses it; the packet is what is checked here.
    }
  });
  const body = (await posted).postDataBuffer()!;
  const headerLength = body.readUInt32LE(0);
  expect(body.length).toBe(4 + headerLength);
  expect(body.subarray(4).toString('utf8')).toBe('{"op":"page_at","args":[5,1147,null],"lengths":[]}');
});

test('buffers follow the header in order', async ({ page }) => {
  const core = await loadCore(page);
  const posted = postedFor(page, 'mm_to_px');
  const message = await core.evaluate((m) => {
    try {
      m.sendCorePacket('mm_to_px', [1], [new Uint8Array([1, 2]), undefined, new DataView(new Uint8Array([7, 8, 9]).buffer, 1)]);
      return 'no error';
    } catch (error) {
      return (error as Error).message;
    }
  });
  // The core cut all three buffers cleanly before refusing them for mm_to_px.
  expect(message).toBe('Native core failed (400): Wrong argument or buffer count');
  const body = (await posted).postDataBuffer()!;
  const header = '{"op":"mm_to_px","args":[1],"lengths":[2,0,2]}';
  expect(body.readUInt32LE(0)).toBe(header.length);
  expect(body.subarray(4, 4 + header.length).toString('utf8')).toBe(header);
  expect([...body.subarray(4 + header.length)]).toEqual([1, 2, 8, 9]);
});

test('remembered answers equal the core answers and skip the request', async ({ page }) => {
  const core = await loadCore(page);
  await countCoreSends(page);
  const { answers, sent } = await core.evaluate((m) => {
    const before = window.coreSends!;
    const answers = [
      m.coreMmToPx(210),
      m.coreMmToPx(210),
      m.corePageTarget(0.4, 2000, 1147, 931, -1),
      m.corePageTarget(0.4, 2000, 1147, 931, -1),
      m.runCoreOp('can_coalesce', [true, false, true, 0]),
      m.runCoreOp('can_coalesce', [1, 0, 1, 0]),
    ];
    return { answers, sent: window.coreSends! - before };
  });
  expect(answers).toEqual([794, 794, -1, -1, 1, 1]);
  // Three distinct questions; booleans and their numbers are the same question.
  expect(sent).toBe(3);
});

test('the history questions go to the core every time and leave the memo to layout', async ({ page }) => {
  const core = await loadCore(page);
  await countCoreSends(page);
  const { answers, sent } = await core.evaluate((m) => {
    const before = window.coreSends!;
    const answers = [
      m.corePageTarget(0.4, 2000, 1147, 931, -1),
      m.coreCanCoalesce(true, false, true, 1499),
      m.coreCanCoalesce(true, false, true, 1499),
      m.coreCanCoalesce(true, false, true, 1500),
      m.coreHistoryOverBudget(201, 10),
      m.coreHistoryOverBudget(201, 10),
      m.coreHistoryOverBudget(1, 134_217_729),
      m.corePageTarget(0.4, 2000, 1147, 931, -1),
    ];
    return { answers, sent: window.coreSends! - before };
  });
  expect(answers).toEqual([-1, true, true, false, true, true, false, -1]);
  // Elapsed times and byte counts seldom come again: remembered, they would crowd out layout's answers.
  expect(sent).toBe(7);
});

test('failed calls are asked again, not remembered', async ({ page }) => {
  const core = await loadCore(page);
  await countCoreSends(page);
  const { thrown, sent } = await core.evaluate((m) => {
    const before = window.coreSends!;
    let thrown = 0;
    for (let i = 0; i < 2; i++) {
      try {
        m.corePageCount(10, 0, -1);
      } catch {
        thrown++;
      }
    }
    return { thrown, sent: window.coreSends! - before };
  });
  expect(thrown).toBe(2);
  expect(sent).toBe(2);
});
