#!/usr/bin/env bash
# Configures and builds into build/: with no target named, KORVAN, kvtool,
# the tests and the benchmarks; otherwise only the named targets (and what
# they need), e.g. "scripts/build.sh korvan kvtool".
# Optimised without debug information: with it, the ~40 test programs (each
# linking the whole program statically) need over 7 GB of disk. For a debug
# build pass e.g. -DCMAKE_BUILD_TYPE=RelWithDebInfo (later -D options win).
# KORVAN_JOBS=N compiles N files at once (without it, as many as there are cores).
# Usage: scripts/build.sh [-DNAME=VALUE ...] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
options=()
targets=()
for arg in "$@"; do
  case "$arg" in
    -*) options+=("$arg") ;;
    *) targets+=("$arg") ;;
  esac
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" "${options[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build build -j "$jobs" --target "${targets[@]}"
else
  cmake --build build -j "$jobs"
fi
