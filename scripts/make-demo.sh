#!/usr/bin/env bash
# Builds a complete KORVAN data directory from the text sources in demo/:
# the three configuration files (cp1252, CR LF, data and map folders made
# absolute), every table as DBF and the four structure files (through kvtool
# and the program's own table engine), the map-sheet table, the map pictures
# the DATEN, INDEX and REPORT folders and the report files. Index files are not built: the
# program builds them at start.
# Usage: scripts/make-demo.sh TARGET_DIR   (KVTOOL=path overrides build/kvtool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/demo

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "Aufruf: scripts/make-demo.sh ZIELVERZEICHNIS" >&2
  exit 2
fi
target=$1
kvtool=${KVTOOL:-$root/build/kvtool}
if [ ! -x "$kvtool" ]; then
  echo "make-demo: $kvtool fehlt – zuerst bauen (bash scripts/build.sh)" >&2
  exit 1
fi
# Never write over a data directory: it may hold what a user entered.
if [ -e "$target" ] && { [ ! -d "$target" ] || [ -n "$(ls -A "$target")" ]; }; then
  echo "make-demo: $target gibt es schon; für neue Demodaten den Ordner zuerst löschen" >&2
  exit 1
fi
created=
if [ ! -e "$target" ]; then created=1; fi
mkdir -p "$target"
abs=$(cd "$target" && pwd)

# Build beside the target and move it into place at the end, so a failed
# build never leaves a half (or an empty) data directory behind.
work=$(mktemp -d "$(dirname "$abs")/.make-demo.XXXXXX")
# kvtool's runtime folder lies beside it too: without one Qt would make
# runtime-<user> in the system's temporary folder and leave it there.
run=$(mktemp -d "$(dirname "$abs")/.make-demo-run.XXXXXX")
export XDG_RUNTIME_DIR=$run
trap 'rm -rf "$work" "$run"; if [ -n "$created" ]; then rmdir "$abs" 2>/dev/null || true; fi' EXIT
mkdir -p "$work/DATEN" "$work/INDEX" "$work/REPORT" "$work/KARTEN/TK25"

# Tables: one per DBF of the layout list; the map-sheet tables are scrambled
# by their own generator.
layouts=$demo/tables/layouts.csv
karten=()
tables=()
while IFS=, read -r dbf csv; do
  case "${dbf^^}" in
    BSKART*) karten+=("$dbf,$csv"); continue ;;
  esac
  tables+=("$dbf" "$demo/tables/$csv" "$work/$dbf")
done < <(tail -n +2 "$layouts" | tr -d '\r' | cut -d, -f1,2 | awk '!seen[$0]++')
"$kvtool" dbf make "$layouts" "${tables[@]}" >/dev/null

# The structure files the new-set command creates a set's tables from,
# written from the program's own field lists so they cannot drift.
for pair in AV:STRUART AD:STRUAD LI:STRULI NK:STRUNEST; do
  "$kvtool" struct make "${pair%%:*}" "$work/${pair#*:}.DBF" >/dev/null
done

# The active species group's list; the program copies it again at start.
cp "$work/ART_REFV.DBF" "$work/ART_REF.DBF"

usage=$("$kvtool" 2>&1 || true)
for entry in "${karten[@]}"; do
  dbf=${entry%%,*}
  csv=${entry#*,}
  if grep -q "kvtool karten make " <<<"$usage"; then
    # Scrambled with the key the program will read from its INI.
    "$kvtool" karten make "$demo/tables/$csv" "$work/$dbf" --ini "$demo/KORVAN.INI" >/dev/null
  else
    echo "make-demo: Hinweis: 'kvtool karten make' gibt es noch nicht – Blatttabelle $dbf ausgelassen" >&2
  fi
done

"$kvtool" pictures make "$demo/karten/BILDER.csv" "$work" >/dev/null

# The standard reports and the two record prints the report commands open.
cp "$root"/reports/*.RP1 "$root"/reports/*.rp1 "$work/REPORT/"

# Configuration files: UTF-8 -> cp1252 with CR LF; DataDir and the map folders
# become absolute paths of the finished directory.
python3 - "$demo" "$work" "$abs" <<'PY'
import os, re, sys
demo, work, final = sys.argv[1:4]
for name in ("KORVAN.INI", "CABROWSE.TAB", "DBCAUSW.INF"):
    with open(os.path.join(demo, name), encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        if name == "KORVAN.INI":
            m = re.match(r"(?i)^(DataDir|KartenDir)=(.*)$", line)
            if m and m.group(1).lower() == "datadir":
                line = m.group(1) + "=" + final
            elif m and m.group(2).strip() and not os.path.isabs(m.group(2).strip()):
                line = m.group(1) + "=" + os.path.join(final, *m.group(2).strip().replace("\\", "/").split("/"))
        out.append(line)
    with open(os.path.join(work, name), "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("cp1252"))
PY

chmod "$(printf '%04o' $(( 0777 & ~0$(umask) )))" "$work"
rmdir "$abs"
mv "$work" "$abs"
rm -rf "$run"
trap - EXIT
echo "Demodaten angelegt: $abs"
