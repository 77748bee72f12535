# Sourced by build.sh and test.sh: sets `jobs`, the compile jobs and tests
# run at once. KORVAN_JOBS names their number (to keep cores free on a
# shared machine); without it, every core.
jobs=${KORVAN_JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "KORVAN_JOBS muss eine ganze Zahl ab 1 sein, nicht „$jobs“." >&2
  exit 1
fi
