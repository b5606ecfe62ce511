#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests, fuzzer or
# benchmarks), and opens the editor with any arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The program and the guide files it reads beside itself.
bash scripts/build.sh brinmorwrite brinmor_guide_files
exec build/bin/brinmorwrite "$@"
