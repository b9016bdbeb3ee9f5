#!/usr/bin/env bash
# Installs what building, running and testing Nubrak needs on Debian 12.
# Idempotent: packages already present are left alone and nothing is fetched.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libglib2.0-dev libglib2.0-bin libgtk-3-dev
  libgtest-dev libgmock-dev
  dbus dbus-daemon shared-mime-info xdg-utils desktop-file-utils
  libfile-mimeinfo-perl  # xdg-mime reads the user's MIME database only through it
  attr util-linux python3  # python3: an independent attribute reader in the storage tests
  xvfb xauth xdotool x11-utils x11-apps imagemagick
  openbox wmctrl  # the window tests where keys and frames matter need a window manager
  xclip  # the paste test puts copied files on the clipboard
  at-spi2-core python3-pyatspi  # the accessibility test: its private bus and a real client
  weston  # the Wayland test: a headless compositor
  # The install, its caches and its package: validators, icon cache, CPack's .deb.
  appstream gtk-update-icon-cache dpkg-dev file man-db
  clang libclang-rt-14-dev
  firefox-esr sqlite3  # a real browser imports the exported bookmark file; sqlite3 reads what it took
  dunst  # a real notification daemon shows what each drop did, in the drop notification tests
)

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
"${as_root[@]}" apt-get update -q </dev/null
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
