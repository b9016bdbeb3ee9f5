#!/usr/bin/env bash
# Exports a converted tree of COUNT favorites (default 10000, 100 to a folder) and has a real
# Firefox ESR import the file at its first start, headless, on a fresh profile that reaches
# nothing outside; then reads its places.sqlite: how long the import took, how many
# bookmarks it holds, and whether each sits in its folder under its title.
# Needs a built tree (make build; export-convert is one of the test programs), firefox-esr
# and sqlite3 (make deps installs both).
#   bash bench/firefox_import.sh [BUILD] [COUNT]
set -euo pipefail
build=${1:-build}
count=${2:-10000}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
firefox=
trap '[ -n "$firefox" ] && kill "$firefox" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/profile"

tree=$work/Favorites
for ((i = 0; i < count; i++)); do
  folder=$tree/Folder$((i / 100))
  [ -d "$folder" ] || mkdir -p "$folder"
  printf '[InternetShortcut]\r\nURL=http://www.example.com/page/%d\r\n' "$i" >"$folder/Favorite $i.url"
done
find "$tree" -name '*.url' -print0 | xargs -0 -n 500 "$bin/export-convert" >/dev/null

start=$(date +%s.%N)
"$bin/nubrak-export" "$tree" >"$work/bookmarks.html"
end=$(date +%s.%N)
printf 'export of %d bookmarks: %.3f s, %d bytes\n' "$count" "$(echo "$end - $start" | bc)" \
  "$(stat -c %s "$work/bookmarks.html")"

{
  echo "user_pref(\"browser.places.importBookmarksHTML\", true);"
  echo "user_pref(\"browser.bookmarks.file\", \"$work/bookmarks.html\");"
  # Every connection goes to a proxy that refuses it at once.
  for pref in '"network.proxy.type", 1' '"network.proxy.http", "127.0.0.1"' \
    '"network.proxy.http_port", 9' '"network.proxy.ssl", "127.0.0.1"' '"network.proxy.ssl_port", 9' \
    '"network.proxy.socks", "127.0.0.1"' '"network.proxy.socks_port", 9' \
    '"network.proxy.no_proxies_on", ""' '"app.update.enabled", false' \
    '"browser.shell.checkDefaultBrowser", false' '"toolkit.telemetry.enabled", false' \
    '"datareporting.policy.dataSubmissionEnabled", false'; do
    echo "user_pref($pref);"
  done
} >"$work/profile/user.js"

# The live database may be locked and half in its write-ahead log: a copy of both is read.
query() {
  cp "$work/profile/places.sqlite" "$work/copy.sqlite"
  rm -f "$work/copy.sqlite-wal"
  if [ -f "$work/profile/places.sqlite-wal" ]; then cp "$work/profile/places.sqlite-wal" "$work/copy.sqlite-wal"; fi
  sqlite3 "$work/copy.sqlite" "$1"
}
HOME=$work/home MOZ_CRASHREPORTER_DISABLE=1 \
  firefox-esr --headless --no-remote --profile "$work/profile" about:blank >/dev/null 2>&1 &
firefox=$!
start=$(date +%s.%N)
imported=0
while [ "$imported" -lt "$count" ] && [ "$(echo "$(date +%s.%N) - $start < 120" | bc)" = 1 ]; do
  sleep 0.5
  [ -f "$work/profile/places.sqlite" ] || continue
  imported=$(query "SELECT count(*) FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk
                    WHERE p.url LIKE 'http://www.example.com/page/%'" 2>/dev/null || echo 0)
done
printf 'Firefox imported %d bookmarks within %.1f s of its start\n' "$imported" \
  "$(echo "$(date +%s.%N) - $start" | bc)"
# "Favorite N" in "FolderN/100", from the address's N.
query "SELECT count(*) FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk
       JOIN moz_bookmarks f ON f.id = b.parent
       WHERE b.title = 'Favorite ' || substr(p.url, 29)
         AND f.title = 'Folder' || (CAST(substr(p.url, 29) AS INTEGER) / 100)" |
  sed 's/$/ of them in their folder under their title/'
query "SELECT count(DISTINCT b.parent) FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk
       WHERE p.url LIKE 'http://www.example.com/page/%'" | sed 's/$/ folders/'
