#!/usr/bin/env bash
# Sets up, builds and starts KORVAN on the demo data directory demo-data/.
# Builds only what running needs (the program and kvtool, which makes the
# demo data), not the tests; without a display it stops before all of it.
# The directory is made from demo/ when it is missing and kept afterwards, so
# what a user entered survives the next start (delete it for fresh demo data).
set -euo pipefail
cd "$(dirname "$0")/.."
data=$PWD/demo-data
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "KORVAN braucht eine grafische Oberfläche, aber es ist kein Bildschirm da (DISPLAY und WAYLAND_DISPLAY sind leer)." >&2
  echo "Bitte in einer Desktop-Sitzung starten (oder unter xvfb-run)." >&2
  exit 1
fi
bash scripts/setup.sh
bash scripts/build.sh korvan kvtool
if [ ! -d "$data" ]; then
  bash scripts/make-demo.sh "$data"
elif [ "$(grep -a -i -m1 '^DataDir=' "$data/KORVAN.INI" 2>/dev/null | tr -d '\r' | cut -d= -f2-)" != "$data" ]; then
  echo "Hinweis: $data/KORVAN.INI zeigt auf ein anderes Datenverzeichnis (Ordner verschoben?); für neue Demodaten den Ordner löschen." >&2
elif [ ! -e "$data/BSKART01.DBF" ] && grep -q "kvtool karten make " <<<"$(build/kvtool 2>&1 || true)"; then
  echo "Hinweis: $data wurde ohne Blatttabelle angelegt; für vollständige Demodaten den Ordner löschen und neu starten." >&2
fi
export KORVAN_HOME=$data
exec build/korvan "$@"
