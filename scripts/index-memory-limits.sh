#!/usr/bin/env bash
# Index builds that run out of address space. Twelve tags over a table of
# 200 001 find records (with --long-key a thirteenth of 240 characters) are
# built under `prlimit --as` at each limit, several runs each, two ways: by
# `kvtool cdx make` (through a .part file) and by the program's own path
# (bench_indexmemory: the table server's create_orders straight into the
# index file). Every run must end with the index built (`kvtool cdx check`
# passes, every tag there) or with the message that memory ran out and no
# index file; never a crash, a hang or a file left behind. Each way is
# built once without a limit first, and each run's time is printed beside
# that one's; a run that takes more than ten times as long (and over 5 s)
# fails, one that has not ended after 120 s has its threads printed (gdb)
# before it is ended. Takes a few minutes; the build folder must hold
# kvtool and bench/bench_indexmemory (KVTOOL and DRIVER name others).
# Usage: scripts/index-memory-limits.sh [--long-key] [FROM_MB TO_MB STEP_MB RUNS]   (default 150 260 10 3)
set -euo pipefail
cd "$(dirname "$0")/.."
long_key=
if [ "${1:-}" = --long-key ]; then
  long_key=1
  shift
fi
from=${1:-150} to=${2:-260} step=${3:-10} runs=${4:-3}
kvtool=$(realpath "${KVTOOL:-build/kvtool}")
driver=$(realpath "${DRIVER:-build/bench/bench_indexmemory}")
limit_s=120
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The find records: species, places and dates of random words and numbers.
python3 - "$work/T.DBF" <<'EOF'
import random, struct, sys
n = 200001
fields = [("ART", 'C', 4), ("ARTCODE", 'C', 7), ("DATUM", 'C', 21), ("ORTSNAME", 'C', 30),
          ("ORTLOKAL", 'C', 40), ("QUADR", 'C', 7), ("BIOTOP", 'C', 6), ("REFNR", 'N', 8),
          ("GK_R", 'N', 10), ("GK_H", 'N', 10), ("NAME", 'C', 20)]
rng = random.Random(7)
letters = "ABCDEFGHIJKLMNOPRSTUVWZ"
def word(k): return ''.join(rng.choice(letters) for _ in range(k))
species = [word(4) for _ in range(400)]
with open(sys.argv[1], 'wb') as f:
    f.write(struct.pack('<BBBBIHH20x', 3, 124, 1, 1, n, 33 + 32 * len(fields), 1 + sum(w for _, _, w in fields)))
    at = 1
    for name, kind, width in fields:
        f.write(struct.pack('<11scIBB14x', name.encode(), kind.encode(), at, width, 0))
        at += width
    f.write(b'\r')
    for _ in range(n):
        values = [rng.choice(species), str(1000000 + rng.randrange(9000000)),
                  "%02d.%02d.%04d" % (1 + rng.randrange(28), 1 + rng.randrange(12), 1950 + rng.randrange(70)),
                  word(3 + rng.randrange(20)), word(10 + rng.randrange(30)),
                  "%04d-%02d" % (3000 + rng.randrange(2000), 11 + rng.randrange(33)), word(6),
                  rng.randrange(50000), 3400000 + rng.randrange(200000), 5600000 + rng.randrange(200000), word(20)]
        f.write((' ' + ''.join(str(v).rjust(w) if kind == 'N' else str(v).ljust(w)
                               for (_, kind, w), v in zip(fields, values))).encode())
    f.write(b'\x1a')
EOF

tags=(ORTLOKAL=ORTLOKAL ORT_LOKAL=ORTSNAME+ORTLOKAL QUA_LOKAL=QUADR+ORTLOKAL BIO_LOKAL=BIOTOP+ORTLOKAL
      UPLOKAL='UPPER(ORTLOKAL)' NAM_LOKAL=NAME+ORTLOKAL ART_ORT=ART+ORTSNAME DAT_LOKAL=DATUM+ORTLOKAL
      UPNAME='UPPER(NAME)' ORTSNAME=ORTSNAME CODE_LOKAL=ARTCODE+ORTLOKAL GK_R=GK_R)
# 40 + 20 + 30 + 40 + 20 + 30 + 40 + 20 characters: the longest key a tag may have.
[ -n "$long_key" ] && tags+=(LANGSCHL=ORTLOKAL+NAME+ORTSNAME+ORTLOKAL+NAME+ORTSNAME+ORTLOKAL+NAME)
no_memory="Indexdatei T.CDX kann nicht erstellt werden: zu wenig Arbeitsspeicher"

# Seconds since the start given, to the hundredth.
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }

# One run in its own folder, under a limit of MB megabytes (0: none); prints
# its outcome ("built", "no memory") and its time, or what went wrong, and
# fails for the latter.
run() {
  local way=$1 mb=$2 dir="$work/run"
  rm -rf "$dir"
  mkdir "$dir"
  cp "$work/T.DBF" "$dir/"
  local cmd=("$kvtool" cdx make T.DBF T.CDX "${tags[@]}")
  [ "$way" = program ] && cmd=("$driver" T.DBF T.CDX "${tags[@]}")
  [ "$mb" -gt 0 ] && cmd=(prlimit --as=$((mb * 1024 * 1024)) "${cmd[@]}")
  rm -f "$work/took"
  (
    cd "$dir"
    start=$EPOCHREALTIME rc=0
    "${cmd[@]}" >out.txt 2>&1 || rc=$?
    since "$start" >"$work/took"
    exit $rc
  ) &
  local pid=$! waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt $((limit_s * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "hung after ${limit_s} s; its threads:"
    gdb -batch -p "$(pgrep -P "$pid" || echo "$pid")" -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' | head -80 || true
    pkill -9 -P "$pid" || true
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  local rc=0
  wait "$pid" || rc=$?
  local took
  took=$(cat "$work/took")
  local left
  left=$(cd "$dir" && ls | grep -v -x -e T.DBF -e out.txt -e T.CDX || true)
  if [ -n "$left" ]; then
    echo "left behind: $left"
    return 1
  fi
  case $rc in
    0)
      local check
      check=$("$kvtool" cdx check "$dir/T.DBF" "$dir/T.CDX" 2>&1 || true)
      if [ "$check" != ok ] || [ "$("$kvtool" cdx tags "$dir/T.CDX" | wc -l)" != ${#tags[@]} ]; then
        echo "built, but the index is not sound: $check"
        return 1
      fi
      echo "built $took" ;;
    1)
      if ! grep -q "$no_memory" "$dir/out.txt" || [ -e "$dir/T.CDX" ]; then
        echo "failed otherwise: $(head -c 300 "$dir/out.txt") $(ls "$dir" | tr '\n' ' ')"
        return 1
      fi
      echo "no memory $took" ;;
    *)
      echo "ended with code $rc: $(tail -c 300 "$dir/out.txt")"
      return 1 ;;
  esac
}

# Whether a run's time (the last word of its outcome) is more than ten
# times the unlimited build's and over 5 s.
too_slow() {
  awk -v took="${1##* }" -v base="$2" 'BEGIN { exit !(took > 10 * base && took > 5) }'
}

failed=0
for way in kvtool program; do
  if ! unlimited=$(run "$way" 0) || [ "${unlimited% *}" != "built" ]; then
    echo "$way without a limit: FAILED ($unlimited)"
    failed=1
    continue
  fi
  base=${unlimited##* }
  echo "$way without a limit: $base s"
  for ((mb = from; mb <= to; mb += step)); do
    line="$way $mb MB (without a limit $base s):"
    for ((i = 1; i <= runs; i++)); do
      if ! outcome=$(run "$way" "$mb"); then
        line="$line FAILED ($outcome);"
        failed=1
      elif too_slow "$outcome" "$base"; then
        line="$line FAILED (too slow: $outcome s);"
        failed=1
      else
        line="$line $outcome s;"
      fi
    done
    echo "$line"
  done
done
if [ $failed = 0 ]; then echo "No crash, no hang, no slow run, nothing left behind"; else echo "FAILED"; exit 1; fi
