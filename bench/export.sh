#!/usr/bin/env bash
# Times nubrak-export on a tree of COUNT favorites (default 10000, 100 to a folder), side by
# side: the favorites as they come, the same tree once the program has converted it, and
# the restore of those bookmarks. Needs a built tree: make build (the test programs too).
#   bash bench/export.sh [BUILD] [COUNT]
set -euo pipefail
build=${1:-build}
count=${2:-10000}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree=$work/Favorites
for ((i = 0; i < count; i++)); do
  folder=$tree/Folder$((i / 100))
  [ -d "$folder" ] || mkdir -p "$folder"
  printf '[InternetShortcut]\r\nURL=http://www.example.com/page/%d?from=bench&n=%d\r\n' "$i" "$i" \
    >"$folder/Favorite $i.url"
done

timed() {  # LABEL COMMAND...: wall time of one run, output to $work/out
  local start end
  start=$(date +%s.%N)
  "${@:2}" >"$work/out" 2>"$work/err" || true
  end=$(date +%s.%N)
  printf '%-34s %7.3f s  %9d bytes out  %d lines on stderr\n' "$1" "$(echo "$end - $start" | bc)" \
    "$(stat -c %s "$work/out")" "$(wc -l <"$work/err")"
}

echo "nubrak-export, $count favorites in $((count / 100 + (count % 100 > 0))) folders"
timed "export of the favorites" "$bin/nubrak-export" "$tree"
find "$tree" -name '*.url' -print0 | xargs -0 "$bin/export-convert" >/dev/null
timed "export of the converted bookmarks" "$bin/nubrak-export" "$tree"
grep -c '<DT><A HREF=' "$work/out" | sed 's/^/  entries in the bookmark file: /'
timed "restore of the bookmarks" "$bin/nubrak-export" --restore "$tree"
