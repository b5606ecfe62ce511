#!/usr/bin/env bash
# Configures and builds into build/: the targets named as arguments and what
# they depend on, or everything when none is named. The configure step leaves
# the target graph in build/graphviz/ and the compile commands in build/ for
# scripts/check_native_layers.mjs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo --graphviz=build/graphviz/targets.dot >/dev/null
cmake --build build --parallel "$(nproc)" ${1:+--target "$@"}
