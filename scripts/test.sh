#!/usr/bin/env bash
# Sets up, builds and runs every test; KORVAN_JOBS=N builds with N jobs and
# runs N tests at once (without it, as many as there are cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh

# The tests write only into their own folders: they get a HOME, TMPDIR and
# XDG_RUNTIME_DIR of their own, and the root and the source tree (less the
# build folders) must look the same afterwards. The build and the fuzz runs
# get that TMPDIR and XDG_RUNTIME_DIR too, so that whatever the run makes
# for a while (a runtime folder Qt makes for a program without one among
# it) lies in the test command's own folder. The one program of the run
# that puts files into the system's temporary folder whatever TMPDIR says
# is the tests' X server (its lock and socket): the test support notes each
# one it starts in $own/started (pid, start, display). Only these are held
# against the run; other new entries of this user there are work beside it.
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
mkdir -p "$own/home" "$own/tmp" "$own/run" "$own/started"
chmod 700 "$own/run"
# Tests acting as other users reach their folders by whole paths too.
chmod 711 "$own"
outside() { ls -A /; git status --porcelain --untracked-files=all 2>/dev/null || true; }
temporary() { find /tmp /tmp/.X11-unix -mindepth 1 -maxdepth 1 -user "$(id -u)" 2>/dev/null | sort || true; }
# A process's start (clock ticks after boot), the 22nd field of its stat line.
start_of() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20 || true; }
# What the run itself left: its X servers still running, their locks and
# sockets, and runtime folders made for its programs.
left_by_the_run() {
  local note pid start display lock sock running
  for note in "$own"/started/xserver-*; do
    [ -e "$note" ] || continue
    read -r pid start display <"$note" || continue
    running=
    if [ "$(start_of "$pid")" = "$start" ]; then
      running=1
      echo "an X server of the tests, still running: pid $pid, display $display"
    fi
    for lock in /tmp/.X*-lock; do
      if [ -f "$lock" ] && [ "$(tr -dc 0-9 <"$lock" 2>/dev/null || true)" = "$pid" ]; then echo "$lock"; fi
    done
    # Its socket, new since the run began: while it runs, or where no other
    # server listens there now (one that took the display after it).
    sock=/tmp/.X11-unix/X${display#:}
    if [ "$display" != "-" ] && [ -S "$sock" ] && ! grep -qxF "$sock" <<<"$temporary_before" &&
      { [ -n "$running" ] || ! grep -q " $sock\$" /proc/net/unix; }; then
      echo "$sock"
    fi
  done
  find "$own/tmp" -mindepth 1 -maxdepth 1 -name 'runtime-*' 2>/dev/null || true
}
temporary_before=$(temporary)

# A new compiler warning fails the test command's build.
TMPDIR="$own/tmp" XDG_RUNTIME_DIR="$own/run" bash scripts/build.sh -DKORVAN_WERROR=ON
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
    TMPDIR="$own/tmp" XDG_RUNTIME_DIR="$own/run" build-fuzz/fuzz/fuzz_$target -max_total_time=60 -max_len=65536 -rss_limit_mb=2048 \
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
HOME="$own/home" TMPDIR="$own/tmp" XDG_RUNTIME_DIR="$own/run" KV_TEST_STARTED="$own/started" ctest --test-dir build --output-on-failure -j "$jobs"
after=$(outside)
# The fault sweep's count of steps, summed over its parts: what each
# command was tried with.
log=build/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  grep -hE '^[A-Za-z]+: [0-9]+ of its [0-9]+ [a-z]+ calls tried with a (fault|kill)$' "$log" |
    awk '{ c=$1; sub(":", "", c); m=$NF; t[c" "m]+=$2; if (!(c in seen)) { seen[c]=1; order[++k]=c } }
      END { if (k) print "Fault sweep, steps tried per command:";
            for (i=1;i<=k;i++) { c=order[i]; printf "  %s: %d with a fault, %d with a kill\n", c, t[c" fault"], t[c" kill"] } }'
fi
if [ "$before" != "$after" ]; then
  echo "The tests wrote outside the build and temporary folders:"
  diff <(echo "$before") <(echo "$after") || true
  exit 1
fi
left=$(left_by_the_run | sort -u)
beside=$(comm -13 <(echo "$temporary_before") <(temporary) | grep -vxF -f <(echo "$left") || true)
if [ -n "$beside" ]; then
  echo "New in the system's temporary folder meanwhile, not the run's:"
  echo "$beside"
fi
if [ -n "$left" ]; then
  echo "The run left this behind:"
  echo "$left"
  exit 1
fi
echo "Nothing written outside the build and temporary folders"
