#!/usr/bin/env bash
# Configures and builds KORVAN, kvtool, the tests and the benchmarks into build/.
# Optimised without debug information: with it, the ~40 test programs (each
# linking the whole program statically) need over 7 GB of disk. For a debug
# build pass e.g. -DCMAKE_BUILD_TYPE=RelWithDebInfo (later -D options win).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" "$@" >/dev/null
cmake --build build -j "$jobs"
