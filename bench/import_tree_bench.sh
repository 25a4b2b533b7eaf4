#!/bin/bash
# Importing a real build tree: kestrel-import against "lcov --capture" and gcovr on the same
# .gcda files, from one run of each, with the ratios the importer must keep (at least 10
# times lcov's speed and 15 times gcovr's). The tree is made here: KG_BENCH_TREE_FILES (540)
# C sources in 27 folders, built with gcc --coverage into one program that runs and one
# that never does (its 20 objects count zero). Usage: bench/import_tree_bench.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
FILES=${KG_BENCH_TREE_FILES:-540}
command -v lcov >/dev/null || { echo "import_tree_bench: lcov is needed (Debian package 'lcov')"; exit 1; }
[ -x "$BUILD/bin/kestrel-import" ] || { echo "import_tree_bench: $BUILD/bin/kestrel-import is missing; build it first"; exit 1; }
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then TMPDIR=/dev/shm; fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kg-tree-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
TREE=$WORK/tree
mkdir -p "$TREE"

echo "import_tree_bench: building $FILES sources with --coverage in $TREE..."
# Each source: a few functions with branches and a loop, called from a table in main.c.
for ((f = 0; f < FILES; f++)); do
  d=$TREE/d$((f % 27))
  mkdir -p "$d"
  cat >"$d/f$f.c" <<C
static int pick$f(int x) {
  if (x < 0) return -x;
  else if (x == $f) return 0;
  switch (x % 4) { case 0: return 1; case 1: return x; default: break; }
  return x > 10 ? 2 : 3;
}
static int never$f(int y) { return y ? y + $f : 0; }
int run$f(int n) {
  int s = 0;
  for (int i = 0; i < n; i++) s += pick$f(i - 2);
  if (n > 1000) s += never$f(n);
  return s;
}
C
done
{
  echo "int main(void) { int s = 0;"
  for ((f = 20; f < FILES; f++)); do echo "  { extern int run$f(int); s += run$f($((f % 9))); }"; done
  echo "  return s == -1; }"
} >"$TREE/main.c"
{
  echo "int main(void) { int s = 0;"
  for ((f = 0; f < 20; f++)); do echo "  { extern int run$f(int); s += run$f(3); }"; done
  echo "  return s == -1; }"
} >"$TREE/tool.c"
cd "$TREE"
find . -name '*.c' | xargs -P "$(nproc)" -n 40 sh -c 'for c; do gcc --coverage -O0 -c "$c" -o "${c%.c}.o"; done' sh
ran=$(for ((f = 20; f < FILES; f++)); do echo "d$((f % 27))/f$f.o"; done)
gcc --coverage -o prog main.o $ran
gcc --coverage -o tool tool.o $(for ((f = 0; f < 20; f++)); do echo "d$((f % 27))/f$f.o"; done)
./prog
rm -f tool.gcda
echo "import_tree_bench: $(find . -name '*.gcda' | wc -l) objects ran, $(find . -name '*.gcno' | wc -l) compiled"

seconds() {  # wall seconds of one run of the command, its output dropped
  local start=${EPOCHREALTIME/,/.}
  "$@" >/dev/null 2>&1 || { echo "import_tree_bench: '$*' failed" >&2; exit 1; }
  local end=${EPOCHREALTIME/,/.}
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
kg=$(seconds "$BUILD/bin/kestrel-import" -q -o "$WORK/tree.kgv" "$TREE")
lc=$(seconds lcov -q --rc lcov_branch_coverage=1 --capture --directory "$TREE" --output-file "$WORK/tree.info")
printf "  kestrel-import %7.2f s\n  lcov --capture %7.2f s   ratio %5.1f (target >= 10)\n" "$kg" "$lc" \
  "$(awk -v a="$lc" -v b="$kg" 'BEGIN { print a / b }')"
if command -v gcovr >/dev/null; then
  gc=$(seconds gcovr -r "$TREE" -o "$WORK/gcovr.txt")
  printf "  gcovr          %7.2f s   ratio %5.1f (target >= 15)\n" "$gc" "$(awk -v a="$gc" -v b="$kg" 'BEGIN { print a / b }')"
else
  echo "  gcovr: not installed (Debian package 'gcovr'), no ratio"
fi
