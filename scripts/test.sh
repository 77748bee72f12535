#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash scripts/check-literals.sh

# Bounded fuzz run over the table engine's DBF and memo readers (clang, own build folder).
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVAN_BUILD_FUZZ=ON -DKORVAN_BUILD_TESTS=OFF \
    -DKORVAN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz --target fuzz_dbf >/dev/null
  corpus=$(mktemp -d)
  cp fuzz/corpus/dbf/* "$corpus"/
  if ! build-fuzz/fuzz/fuzz_dbf -max_total_time=60 -max_len=65536 -rss_limit_mb=2048 \
       -artifact_prefix=build-fuzz/ "$corpus" >build-fuzz/fuzz_dbf.log 2>&1; then
    tail -n 40 build-fuzz/fuzz_dbf.log
    rm -rf "$corpus"
    exit 1
  fi
  rm -rf "$corpus"
  echo "fuzz_dbf: 60 s over the DBF and memo readers, no finding"
fi

jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build --output-on-failure -j "$jobs"
