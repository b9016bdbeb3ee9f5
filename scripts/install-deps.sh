#!/usr/bin/env bash
# Installs the Debian 12 packages Nubrak needs for each purpose named: build, run, test.
# Usage: scripts/install-deps.sh PURPOSE...   (default: build run test)
# Idempotent: packages already present are left alone and nothing is fetched.
set -euo pipefail

# Building the programs, their tests and the .deb.
build_packages=(
  build-essential cmake ninja-build pkg-config
  libglib2.0-dev libgtk-3-dev
  libgtest-dev libgmock-dev  # the tests are part of every build
  dpkg-dev file  # CPack's .deb: dpkg-shlibdeps, and file to find what to strip
)

# Running it on the desktop, and installing it (the caches an install refreshes).
run_packages=(
  dbus dbus-daemon shared-mime-info xdg-utils desktop-file-utils
  libfile-mimeinfo-perl  # xdg-mime reads the user's MIME database only through it
  gtk-update-icon-cache
)

# Only the tests, the fuzzers and the benchmarks.
test_packages=(
  libglib2.0-bin  # gdbus and gio, which the tests drive the desktop's side with
  attr util-linux python3  # python3: an independent attribute reader in the storage tests
  xvfb xauth xdotool x11-utils x11-apps imagemagick
  # The install and its package: validators and manual pages.
  appstream appstream-util man-db lintian
  devscripts  # hardening-check, Debian's check of every program's hardening
  clang libclang-rt-14-dev  # the fuzzers
  openbox wmctrl  # the window tests where keys and frames matter need a window manager
  xclip  # the paste test puts copied files on the clipboard
  at-spi2-core python3-pyatspi  # the accessibility test: its private bus and a real client
  orca speech-dispatcher  # the screen reader tests: what Orca says, on a null sound device
  weston  # the Wayland test: a headless compositor
  firefox-esr sqlite3  # a real browser imports the exported bookmark file; sqlite3 reads what it took
  chromium  # the other browser, importing the file the window's export wrote
  dunst  # a real notification daemon shows what each drop did, in the drop notification tests; its dunstctl chooses a notification's Undo
  thunar  # a real file manager drags favorites onto the window in the drag tests
)

purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(build run test)
packages=()
for purpose in "${purposes[@]}"; do
  case $purpose in
    build) packages+=("${build_packages[@]}") ;;
    run) packages+=("${run_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    *) echo "install-deps: unknown purpose $purpose (build, run or test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root, or install sudo, to install them." >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Other installs may hold dpkg's lock for a while: wait for it rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${as_root[@]}" "${apt[@]}" update -q </dev/null
"${as_root[@]}" "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}" </dev/null
