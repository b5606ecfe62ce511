#!/bin/sh
# Builds what the benchmarks need and prints their figures, one run each:
# the page's core call in WebKitGTK (the real window under Xvfb) and in
# Chromium, then pagination in both engines, then typing latency in both,
# then agents' calls on the live editor over MCP in the real program, then
# the largest inputs the real program takes.
#
#   bench/run.sh [--no-pagination] [--typing[=SIZE,…]] [--mcp] [--limits] [sizes…]
#   (pagination sizes default to 1000 10000; typing runs only when asked,
#   with sizes 10 and 10000 unless a comma-separated list follows; so do
#   the MCP calls, at 10, 1000 and 10000 paragraphs, and the limits with
#   the curve they are set from)
#
#   bench/run.sh --table [--rounds=N]
#   prints instead the long-document table alone (bench/table.mjs): every
#   figure beside the engine's or a peer's and its goal, each the median of
#   N rounds (default 3).
#
# Build folder: $BRINMOR_BUILD_DIR, default build-bench in the repository.
# Benchmarks measure; they assert nothing, and CI does not run them.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BRINMOR_BUILD_DIR:-$repo/build-bench}
pagination=yes
typing=
mcp=no
limits=no
table=no
rounds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --no-pagination) pagination=no ;;
    --typing) typing="10 10000" ;;
    --typing=*) typing=$(printf '%s' "${1#--typing=}" | tr ',' ' ') ;;
    --mcp) mcp=yes ;;
    --limits) limits=yes ;;
    --table) table=yes ;;
    --rounds=*) rounds=${1#--rounds=} ;;
    *) break ;;
  esac
  shift
done

tools="xvfb-run node cmake ninja"
if [ "$table" = yes ]; then tools="$tools pandoc xdotool xwininfo xprop import"; fi
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets="brinmor-webkit-bench brinmor-page-server"
if [ "$mcp" = yes ] || [ "$limits" = yes ]; then targets="$targets brinmorwrite"; fi
if [ "$table" = yes ]; then targets="brinmor-webkit-bench brinmorwrite brinmor-bare-webview brinmor-paint-watch brinmor-typing-watch"; fi
# shellcheck disable=SC2086 # one argument per target
if ! log=$(cmake --build "$build" --target $targets 2>&1); then
  printf '%s\n' "$log" >&2
  exit 1
fi

export BRINMOR_BUILD_DIR="$build"
cd "$repo"
if [ "$table" = yes ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/table.mjs "--rounds=$rounds"
fi
node bench/core_call_cost.mjs
if [ "$pagination" = yes ]; then
  echo
  node bench/pagination_engines.mjs "$@"
fi
if [ -n "$typing" ]; then
  echo
  # shellcheck disable=SC2086 # one argument per size
  node bench/typing.mjs $typing
fi
if [ "$mcp" = yes ]; then
  echo
  xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/mcp_editor.mjs
fi
if [ "$limits" = yes ]; then
  echo
  xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node bench/limits.mjs
fi
