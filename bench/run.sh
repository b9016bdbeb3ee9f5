#!/usr/bin/env bash
# `make bench`: every benchmark, side by side in one run; the report goes to standard
# output as Markdown (bench/README.md keeps the latest one).
#   run.sh [BUILD] [BEFORE]   BEFORE: another build's folder, whose program runs beside
set -euo pipefail
build=${1:-build}
before=${2:-}

# strace counts the system calls, callgrind (valgrind) the instructions; only the
# benchmarks need them.
for tool in strace:strace valgrind:valgrind; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q \
      -o DPkg::Lock::Timeout=600 "${tool##*:}" </dev/null >&2
  fi
done

echo "## Open requests (nubrak-bench-open 50)"
echo
echo '```'
"$build/bin/nubrak-bench-open" 50
echo '```'
echo
python3 bench/conversion.py "$build/bin" ${before:+--before "$before/bin"}
