#!/usr/bin/env bash
# Runs the built program: its window on the desktop when there is one, headless otherwise.
# Files are dropped on it from a terminal with the scripting tool, over the session bus; one
# line on standard error says how. Without a session bus the program gets a bus of its own
# (dbus-run-session) and the line gives that bus's address. Exits with the program's status.
set -euo pipefail

build=${1:-build}
bin_dir=$(cd "$build/bin" 2>/dev/null && pwd) || {
  echo "run.sh: no programs in $build/bin: build first (make build)" >&2
  exit 1
}
program=$bin_dir/nubrak
script=$bin_dir/nubrak-script
for file in "$program" "$script"; do
  [[ -x $file ]] || { echo "run.sh: $file is missing: build first (make build)" >&2; exit 1; }
done

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  export NUBRAK_DISPLAY=headless
  where="headless (no DISPLAY or WAYLAND_DISPLAY)"
else
  where="on the desktop"
fi

have_bus() {
  [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] && return 0
  [[ -n ${XDG_RUNTIME_DIR:-} && -S $XDG_RUNTIME_DIR/bus ]]
}

if have_bus; then
  echo "run.sh: nubrak runs $where; drop files on it with: $script drop FILE..." >&2
  exec "$program"
fi

command -v dbus-run-session >/dev/null || {
  echo "run.sh: no session bus, and dbus-run-session is not installed (apt-get install dbus)" >&2
  exit 1
}
# The bus lives as long as the program; its address is known only inside it.
export NUBRAK_RUN_WHERE=$where NUBRAK_RUN_PROGRAM=$program NUBRAK_RUN_SCRIPT=$script
exec dbus-run-session -- bash -c '
  printf "run.sh: nubrak runs %s on a session bus of its own; drop files on it with: DBUS_SESSION_BUS_ADDRESS=%q %q drop FILE...\n" \
    "$NUBRAK_RUN_WHERE" "$DBUS_SESSION_BUS_ADDRESS" "$NUBRAK_RUN_SCRIPT" >&2
  unset NUBRAK_RUN_WHERE NUBRAK_RUN_SCRIPT
  program=$NUBRAK_RUN_PROGRAM
  unset NUBRAK_RUN_PROGRAM
  exec "$program"'
