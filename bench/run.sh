#!/usr/bin/env bash
# `make bench`: every benchmark, side by side in one run; the report goes to standard
# output as Markdown (bench/README.md keeps the latest one).
set -euo pipefail
build=${1:-build}

# strace counts the system calls; only the benchmarks need it.
if ! command -v strace >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q \
    -o DPkg::Lock::Timeout=600 strace </dev/null >&2
fi

echo "## Open requests (nubrak-bench-open 50)"
echo
echo '```'
"$build/bin/nubrak-bench-open" 50
echo '```'
echo
python3 bench/conversion.py "$build/bin"
