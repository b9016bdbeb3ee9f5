#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs message_fuzz for a bounded time on a copy
# of the seed corpus. Fails on any crash, sanitizer report, leak, slow input or oversized
# allocation; the input that did it is kept in BUILD_DIR/fuzz-artifacts.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS]   (SECONDS defaults to FUZZ_SECONDS, else 60)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-${FUZZ_SECONDS:-60}}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUBRAK_FUZZ=ON >/dev/null
cmake --build "$build" --target message_fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/fuzz-artifacts"
cp tests/fuzz/corpus/* "$work/corpus/"

# No input is larger than 4 KiB, so no single allocation needs more than a few MiB: a bigger
# one means a size was taken from the data unchecked.
echo "fuzz: message_fuzz for ${seconds}s" >&2
"$build/bin/message_fuzz" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=8 \
  -dict=tests/fuzz/message.dict -artifact_prefix="$build/fuzz-artifacts/" \
  -print_final_stats=1 "$work/corpus" 2>"$work/log" || {
  tail -n 60 "$work/log" >&2
  echo "fuzz: message_fuzz failed; the input is in $build/fuzz-artifacts" >&2
  exit 1
}
grep -E '^(Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" >&2 || true
