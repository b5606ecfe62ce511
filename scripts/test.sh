#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: type checks of the
# test and bench code, the page's import graph (no cycle, and only the imports
# the README's table allows), the native libraries' links and includes against
# the README's table, native unit tests, the core fuzzer for a bounded time,
# page tests in Chromium against the real core, and end-to-end tests of the
# real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

export BRINMOR_BUILD_DIR="$PWD/build"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
status=0
step() {
  echo "== $1"
  shift
  "$@" || { echo "== FAILED: $*"; status=1; }
}

step "test code types" npx tsc -p tests
step "bench code types" npx tsc -p bench
step "page import cycles" node scripts/check_import_cycles.mjs web
step "page import rules" node scripts/check_import_rules.mjs README.md web
step "native library layers" node scripts/check_native_layers.mjs README.md build/graphviz/targets.dot build/compile_commands.json
step "script tests" node --test tests/scripts/
step "native tests" ctest --test-dir build --output-on-failure --parallel "$(nproc)"
step "core fuzzing" bash tests/fuzz/run_core_fuzz.sh "${BRINMOR_FUZZ_SECONDS:-20}"
step "page tests" npx playwright test --config tests/page/playwright.config.ts
# -noreset: by default Xvfb resets when its last client leaves, and a program
# starting during the reset finds no display (seen once between two tests).
# Our own authority file: xvfb-run ends with status 5 when it cannot remove the
# folder it would otherwise make for one (seen once in CI, after the tests ran).
xauthority=$(mktemp)
trap 'rm -f "$xauthority"' EXIT
step "end-to-end tests" xvfb-run -a -f "$xauthority" -s "-screen 0 1600x1000x24 -noreset" node --test --test-concurrency=1 tests/e2e/
exit "$status"
