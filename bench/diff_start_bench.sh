#!/bin/bash
# What comparing with a git revision adds to the viewer's start: 5,000 source files in a git
# repository (50 folders of 100, 120 lines each) with generated coverage data of the same
# names; the working tree then changes 5 lines in each of 200 files (1,000 changed lines).
# "kestrel -view" starts KG_BENCH_RUNS (5) times without and with -diff=HEAD, timed by the
# program itself (KG_TIMINGS: start to window up); the medians and their difference.
# Target: the difference under 200 ms.
# Usage: bench/diff_start_bench.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KG_BENCH_INNER:-}" ]; then
  KG_BENCH_INNER=1 exec "$HERE/../tools/xvfb-run-here.sh" "$0" "$@"
fi
RUNS=${KG_BENCH_RUNS:-5}
WORK=$(mktemp -d /tmp/kg-diff-bench.XXXXXX)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK"

# The data name their sources gen/dirD/fileK.c, relative to the folder the viewer starts in.
echo "generate records=5000 functions=4 blocks=20 seed=1" | "$BUILD/bin/kgv-make" - "$WORK/big.kgv"
mkdir -p repo && cd repo
for ((d = 0; d < 50; d++)); do mkdir -p "gen/dir$d"; done
awk 'BEGIN {
  for (k = 0; k < 5000; k++) {
    f = sprintf("gen/dir%d/file%d.c", int(k / 100), k)
    for (l = 1; l <= 120; l++) printf "/* file %d line %d */\n", k, l > f
    close(f)
  }
}'
git init -q . && git add -A && git -c user.name=bench -c user.email=bench@example commit -q -m data
# Every 25th file: lines 20 to 24 (inside the first function) edited.
for ((k = 0; k < 5000; k += 25)); do
  sed -i '20,24s/line/edited line/' "gen/dir$((k / 100))/file$k.c"
done
changed=$(git diff --numstat | awk '{ s += $1 } END { print s }')
cp "$WORK/big.kgv" .

export HOME="$WORK" KESTREL_HOME="$BUILD"
run() {  # the window-up time in ms of one start with these options
  export KG_TIMINGS="$WORK/timings"
  rm -f "$KG_TIMINGS"
  "$BUILD/bin/kestrel" -view "$@" big.kgv >/dev/null 2>"$WORK/err" &
  pid=$!
  for _ in $(seq 600); do
    grep -q '^window-up' "$KG_TIMINGS" 2>/dev/null && break
    sleep 0.05
  done
  grep -q '^window-up' "$KG_TIMINGS" 2>/dev/null || { echo "diff_start_bench: the window did not come up" >&2; cat "$WORK/err" >&2; exit 1; }
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if grep -q "Could not compare" "$WORK/err"; then echo "diff_start_bench: git was not asked" >&2; cat "$WORK/err" >&2; exit 1; fi
  awk '/^window-up/ { print $2 }' "$KG_TIMINGS"
  awk '/^diff wait/ { print $3 }' "$KG_TIMINGS" >>"$WORK/waits"
  awk '/^diff git/ { print $3 }' "$KG_TIMINGS" >>"$WORK/gits"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
plain=$(for ((i = 0; i < RUNS; i++)); do run; done | median)
diffed=$(for ((i = 0; i < RUNS; i++)); do run -diff=HEAD; done | median)
echo "diff_start_bench: 5000 files, $changed changed lines in 200 files, median of $RUNS starts"
echo "  window up: ${plain} ms without -diff, ${diffed} ms with -diff=HEAD"
awk -v a="$plain" -v b="$diffed" 'BEGIN { printf "  -diff adds %.0f ms (target < 200 ms)\n", b - a }'
echo "  the window waited for git after it was made: median $(median <"$WORK/waits") ms"
echo "  finding the changed lines (git and their names) in the viewer: median $(median <"$WORK/gits") ms"
# Git alone, as the viewer asks it (diff against the revision, then the untracked files).
gitms=$( (for ((i = 0; i < RUNS; i++)); do
  s=$(date +%s%N)
  git diff --no-color --no-ext-diff --no-textconv -M --unified=0 HEAD -- >/dev/null
  git ls-files --others --exclude-standard -z >/dev/null
  echo $((($(date +%s%N) - s) / 1000000))
done) | median)
echo "  git's own diff and untracked listing: median $gitms ms"
