#!/bin/sh
# Builds what the benchmarks need and prints their figures, one run each:
# the page's core call in WebKitGTK (the real window under Xvfb) and in
# Chromium, then pagination in both engines.
#
#   bench/run.sh [--no-pagination] [sizes…]     (pagination sizes default to 1000 10000)
#
# Build folder: $BRINMOR_BUILD_DIR, default build-bench in the repository.
# Benchmarks measure; they assert nothing, and CI does not run them.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BRINMOR_BUILD_DIR:-$repo/build-bench}
pagination=yes
if [ "${1:-}" = "--no-pagination" ]; then
  pagination=no
  shift
fi

for tool in xvfb-run node cmake ninja; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! log=$(cmake --build "$build" --target brinmor-webkit-bench brinmor-page-server 2>&1); then
  printf '%s\n' "$log" >&2
  exit 1
fi

export BRINMOR_BUILD_DIR="$build"
cd "$repo"
node bench/core_call_cost.mjs
if [ "$pagination" = yes ]; then
  echo
  node bench/pagination_engines.mjs "$@"
fi
