#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on a copy of
# its seed corpus: message_fuzz (flattened messages), bookmark_fuzz (favorite files),
# address_fuzz (the browser hand-over's address check), desktop_list_fuzz (the user's
# choices files) and bus_config_fuzz (the bus daemon's configuration and its includes). Fails on any crash, sanitizer
# report, leak, slow input or oversized allocation; the input that did it is kept in
# BUILD_DIR/fuzz-artifacts.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS]   (seconds per target; defaults to
# FUZZ_SECONDS, else 20)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-${FUZZ_SECONDS:-20}}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUBRAK_FUZZ=ON >/dev/null
cmake --build "$build" --target message_fuzz bookmark_fuzz address_fuzz desktop_list_fuzz \
  bus_config_fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-artifacts"

# fuzz TARGET CORPUS [OPTIONS...]
fuzz() {
  local target=$1 corpus=$2
  shift 2
  mkdir -p "$work/$target"
  cp "$corpus"/* "$work/$target/"
  echo "fuzz: $target for ${seconds}s" >&2
  TMPDIR="$work" "$build/bin/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
    -artifact_prefix="$build/fuzz-artifacts/$target-" -print_final_stats=1 "$@" \
    "$work/$target" 2>"$work/$target.log" || {
    tail -n 60 "$work/$target.log" >&2
    echo "fuzz: $target failed; the input is in $build/fuzz-artifacts" >&2
    exit 1
  }
  grep -E '^(Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" >&2 || true
  grep -E '^#[0-9]+.*(DONE|pulse)' "$work/$target.log" | tail -n 1 >&2 || true
}

# No input is larger than 4 KiB, so no single allocation needs more than a few MiB: a bigger
# one means a size was taken from the data unchecked.
fuzz message_fuzz tests/fuzz/corpus -max_len=4096 -malloc_limit_mb=8 -dict=tests/fuzz/message.dict
fuzz bookmark_fuzz tests/fuzz/bookmark-corpus -max_len=4096 -malloc_limit_mb=8
fuzz address_fuzz tests/fuzz/address-corpus -max_len=1024 -malloc_limit_mb=8
fuzz desktop_list_fuzz tests/fuzz/desktop-list-corpus -max_len=4096 -malloc_limit_mb=8
fuzz bus_config_fuzz tests/fuzz/bus-config-corpus -max_len=4096 -malloc_limit_mb=8 \
  -dict=tests/fuzz/bus_config.dict
