#!/usr/bin/env bash
# Makes the README's pictures by scripted runs of KORVAN on fresh demo data:
# the entry form on the birds' find file and a distribution map of the
# common toad on the list map of Kiel. The step files lie beside the
# pictures in docs/bilder (one NAME.txt per NAME.png).
# Usage: scripts/screenshots.sh [TARGET_DIR]   (default docs/bilder; KORVAN
# and KVTOOL override build/korvan and build/kvtool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$(mkdir -p "${1:-$root/docs/bilder}" && cd "${1:-$root/docs/bilder}" && pwd)
korvan=${KORVAN:-$root/build/korvan}
kvtool=${KVTOOL:-$root/build/kvtool}
if [ ! -x "$korvan" ] || [ ! -x "$kvtool" ]; then
  echo "screenshots: $korvan oder $kvtool fehlt – zuerst bauen (bash scripts/build.sh)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A desktop screen of 1400 x 900.
printf '{"screens": [{"name": "kv", "x": 0, "y": 0, "width": 1400, "height": 900, "dpi": 96, "dpr": 1}]}' >"$work/screen.json"

# shot NAME GROUP [FILE]: the run of docs/bilder/NAME.txt in species group
# GROUP, a file dialog answered by FILE of the data folder.
shot() {
  local name=$1 group=$2 file=${3:-}
  local data=$work/$name
  KVTOOL=$kvtool bash "$root/scripts/make-demo.sh" "$data" >/dev/null
  "$kvtool" ini set "$data/KORVAN.INI" Setup Artengruppe "$group" >/dev/null
  mkdir -p "$work/run-$name"
  chmod 700 "$work/run-$name"
  rm -f "$target/$name.png"
  local answer=()
  if [ -n "$file" ]; then answer=(KORVAN_FILEANSWER="$data/$file"); fi
  (cd "$target" && env -u KORVAN_FILEANSWER -u KORVAN_BOXANSWER KORVAN_HOME="$data" \
    KORVAN_SCRIPT="$root/docs/bilder/$name.txt" KORVAN_SNAPLOG="$work/$name.snap" KORVAN_BOXLOG="$work/$name.boxes" \
    "${answer[@]}" QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" XDG_RUNTIME_DIR="$work/run-$name" "$korvan" 2>/dev/null) || { echo "screenshots: Lauf $name endete mit Fehler" >&2; cat "$work/$name.snap" >&2; exit 1; }
  if [ ! -s "$target/$name.png" ]; then
    echo "screenshots: $name.png fehlt" >&2
    exit 1
  fi
  echo "$target/$name.png"
}

shot eingabemaske V
shot verbreitungskarte L DATEN/LBASISAV.DBF
