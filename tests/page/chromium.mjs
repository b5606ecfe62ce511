// How tests and benches start Debian's Chromium: headless, quiet on this
// machine's closed network, with both page hosts mapped to the local page
// server so the page loads from http://brinmorwrite.localhost/ and reaches
// the real core at http://brinmor-core.localhost/call.
/**
 * @param {number} port
 * @returns {import('@playwright/test').LaunchOptions}
 */
export function chromiumLaunchOptions(port) {
  return {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      `--host-resolver-rules=MAP brinmorwrite.localhost 127.0.0.1:${port}, MAP brinmor-core.localhost 127.0.0.1:${port}`,
    ],
  };
}
