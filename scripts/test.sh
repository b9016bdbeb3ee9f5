#!/usr/bin/env bash
# Runs every suite of a configured and built tree: ctest, in parallel.
set -euo pipefail
build=${1:-build}
# GTK and GLib keep caches for the process's life; only our own leaks are of interest.
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
