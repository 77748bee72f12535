#!/usr/bin/env bash
# Sets up, builds and runs every test; KORVAN_JOBS=N builds with N jobs and
# runs N tests at once (without it, as many as there are cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh

# The tests write only into their own folders: they get a HOME, TMPDIR and
# XDG_RUNTIME_DIR of their own, and the root and the source tree (less the
# build folders) must look the same afterwards. Nor may the build or the
# tests leave anything of this user's in the system's temporary folder (a
# runtime-<user> folder Qt makes without a runtime folder, an X server's
# lock or socket); what other users' work puts there is not theirs.
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
mkdir -p "$own/home" "$own/tmp" "$own/run"
chmod 700 "$own/run"
outside() { ls -A /; git status --porcelain --untracked-files=all 2>/dev/null || true; }
temporary() { find /tmp /tmp/.X11-unix -mindepth 1 -maxdepth 1 -user "$(id -u)" 2>/dev/null | sort || true; }
# What the run's own programs are known to leave there when something goes
# wrong: Qt's runtime folder made without XDG_RUNTIME_DIR, the lock and socket
# of an X server no longer running, work files named after the program. Other
# new entries of this user may be work beside the run (another build's or
# test command's files): they are named, not held against it.
ours() {
  local f=$1 n pid
  case "${f##*/}" in
    runtime-*|kv*|KV*|~kv*|korvan*|KORVAN*) return 0 ;;
    .X*-lock) pid=$(tr -dc 0-9 <"$f" 2>/dev/null || true) ;;
    X[0-9]*) n=${f##*/X}; pid=$(tr -dc 0-9 <"/tmp/.X$n-lock" 2>/dev/null || true) ;;
    *) return 1 ;;
  esac
  ! { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }
}
temporary_before=$(temporary)

# A new compiler warning fails the test command's build.
bash scripts/build.sh -DKORVAN_WERROR=ON
bash scripts/check-literals.sh
python3 scripts/check-includes.py

# Bounded fuzz runs over the readers of outside files (clang, own build folder):
# the DBF and memo readers, the index files read and written, and the list
# maps' metafile reader. The table engine's library is built there too, so
# that it stays free of clang's errors and warnings.
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVAN_BUILD_FUZZ=ON -DKORVAN_BUILD_TESTS=OFF \
    -DKORVAN_BUILD_BENCH=OFF -DKORVAN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  targets=(dbf index wmf)
  if ! cmake --build build-fuzz -j "$jobs" --target kv_xbase "${targets[@]/#/fuzz_}" >build-fuzz/build.log 2>&1; then
    tail -n 60 build-fuzz/build.log
    exit 1
  fi
  # The three run side by side: each keeps its full minute, the run waits one.
  pids=()
  corpora=()
  for target in "${targets[@]}"; do
    corpus=$(mktemp -d -p "$own/tmp")
    corpora+=("$corpus")
    cp fuzz/corpus/$target/* "$corpus"/
    TMPDIR="$own/tmp" build-fuzz/fuzz/fuzz_$target -max_total_time=60 -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/ "$corpus" >build-fuzz/fuzz_$target.log 2>&1 &
    pids+=($!)
  done
  failed=
  for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
      echo "fuzz_${targets[$i]}: 60 s, no finding"
    else
      tail -n 40 "build-fuzz/fuzz_${targets[$i]}.log"
      failed=1
    fi
  done
  rm -rf "${corpora[@]}"
  if [ -n "$failed" ]; then exit 1; fi
fi

before=$(outside)
HOME="$own/home" TMPDIR="$own/tmp" XDG_RUNTIME_DIR="$own/run" ctest --test-dir build --output-on-failure -j "$jobs"
after=$(outside)
if [ "$before" != "$after" ]; then
  echo "The tests wrote outside the build and temporary folders:"
  diff <(echo "$before") <(echo "$after") || true
  exit 1
fi
left= beside=
while IFS= read -r f; do
  [ -n "$f" ] && [ -e "$f" ] || continue
  if ours "$f"; then left+="$f"$'\n'; else beside+="$f"$'\n'; fi
done < <(comm -13 <(echo "$temporary_before") <(temporary))
if [ -n "$beside" ]; then
  echo "New in the system's temporary folder meanwhile, not taken as this run's:"
  printf '%s' "$beside"
fi
if [ -n "$left" ]; then
  echo "The build or the tests left this in the system's temporary folder:"
  printf '%s' "$left"
  exit 1
fi
echo "Nothing written outside the build and temporary folders"
