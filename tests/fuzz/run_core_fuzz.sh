#!/usr/bin/env bash
# Fuzzes the core's packet decoder for the given number of seconds (default 20)
# with libFuzzer, AddressSanitizer and UBSan. Fails on a crash, a hang (an
# input taking over 5 s), or an answer that is neither reply bytes (8, or a
# multiple of 16 for the operations over many pages or units) nor one of the core's own texts.
#
#   tests/fuzz/run_core_fuzz.sh [seconds]
# The build goes to $BRINMOR_FUZZ_DIR (default: a temporary folder).
set -euo pipefail
seconds="${1:-20}"
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"

# libstdc++ 12 hides std::expected unless __cpp_concepts says 202002L, which
# clang 16 does not announce although it has the conditionally trivial special
# members that std::expected needs; clang 14 lacks them and cannot compile it.
concepts=(-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
cxx=""
for candidate in clang++-16 clang++-17 clang++-18 clang++; do
  if command -v "$candidate" >/dev/null && \
     printf '#include <expected>\n#include <string>\nstd::expected<std::string,int> e{"x"};\nint main(){return e->size()-1;}\n' | \
       "$candidate" -std=c++2b "${concepts[@]}" -x c++ - -o /dev/null 2>/dev/null; then
    cxx="$candidate"
    break
  fi
done
if [ -z "$cxx" ]; then
  echo "run_core_fuzz: no clang++ that compiles std::expected (install clang-16 and libclang-rt-16-dev)" >&2
  exit 1
fi

work="${BRINMOR_FUZZ_DIR:-}"
scratch=""
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  scratch="$work"
fi
mkdir -p "$work/corpus"
"$cxx" -std=c++2b "${concepts[@]}" -O1 -g -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$repo" -I"$repo/src" \
  "$here/core_packet_fuzz.cpp" "$repo/core/wire.cpp" "$repo/core/native.cpp" "$repo/core/unit_run.cpp" "$repo/core/view_positions.cpp" "$repo"/src/json/*.cpp \
  -o "$work/core_packet_fuzz"

echo "run_core_fuzz: $cxx, ${seconds} s"
# New inputs go to the scratch corpus; the checked-in seeds stay as they are.
"$work/core_packet_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=8192 \
  -dict="$here/core_packet.dict" -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/corpus" "$here/corpus/core_packet" 2>"$work/fuzz.log" || {
  status=$?
  tail -n 40 "$work/fuzz.log" >&2
  echo "run_core_fuzz: failed (status $status); inputs kept in $work" >&2
  exit "$status"
}
grep -E '^(#[0-9]+.*DONE|Done [0-9]+ runs|stat::number_of_executed_units)' "$work/fuzz.log" || true
echo "run_core_fuzz: no crash, no hang, every answer listed"
[ -n "$scratch" ] && rm -rf "$scratch"
exit 0
