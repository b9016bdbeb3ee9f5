#!/usr/bin/env bash
# Runs the tests a build machine can: those labelled "unit", which need no display, no
# network and no root. Run as root, they run where none is to be had (a network namespace
# of their own, no X server to start), so a test that needs one shows at once.
set -euo pipefail
build=${1:-build}
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$build"
run=(ctest -L '^unit$' --output-on-failure -j "$(nproc)" --timeout 300)
unset DISPLAY WAYLAND_DISPLAY
if [ "$(id -u)" -eq 0 ] && unshare --net --mount true 2>/dev/null; then
  xvfb=$(command -v Xvfb || true)
  exec unshare --net --mount -- bash -c '
    if [ -n "$1" ]; then mount --bind /dev/null "$1"; fi
    shift
    exec "$@"' check "$xvfb" "${run[@]}"
fi
exec "${run[@]}"
