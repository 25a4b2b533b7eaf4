#!/bin/bash
# Diff coverage's first step: the changed lines of a working tree, git included. A repository
# of KG_BENCH_TREE (5000) C files in folders of 50 is committed, then 190 files get 5 lines
# edited or added each and 10 new untracked files of 5 lines come beside them: 1000 lines
# over 200 files. Usage: bench/source_changes_bench.sh BUILD_DIR (KG_KEEP=1 keeps the repository)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
TREE=${KG_BENCH_TREE:-5000}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then TMPDIR=/dev/shm; fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kg-changes-bench.XXXXXX")
trap '[ -n "${KG_KEEP:-}" ] || rm -rf "$WORK"' EXIT
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "source_changes_bench: /usr/bin/time is needed (Debian package 'time')"; exit 1; }
DRIVER=$BUILD/bench/source_changes_driver
[ -x "$DRIVER" ] || { echo "source_changes_bench: build $DRIVER first"; exit 1; }
source "$(dirname "$0")/timing.inc"

echo "source_changes_bench: making a repository of $TREE files..."
REPO=$WORK/repo
mkdir -p "$REPO"
awk -v repo="$REPO" -v n="$TREE" 'BEGIN {
  for (i = 0; i < n; i++) {
    dir = sprintf("%s/mod%03d", repo, int(i / 50))
    if (i % 50 == 0) system("mkdir -p " dir)
    f = sprintf("%s/file%05d.c", dir, i)
    print f > (repo "/../sources.txt")
    for (l = 1; l <= 120; l++) printf "int f%d_%d(int x) { return x + %d; }\n", i, l, l > f
    close(f)
  }
}'
git_q() { git -C "$REPO" -c user.name=bench -c user.email=bench@example.org -c commit.gpgsign=false "$@"; }
git_q init -q
git_q add -A
git_q commit -q -m tree
# 190 files: lines 10 and 60 edited, three lines added after line 100; 10 new files.
awk -v repo="$REPO" 'BEGIN {
  for (k = 0; k < 190; k++) {
    i = k * 26
    f = sprintf("%s/mod%03d/file%05d.c", repo, int(i / 50), i)
    out = ""
    n = 0
    while ((getline line < f) > 0) {
      n++
      if (n == 10 || n == 60) line = line " /* edited */"
      out = out line "\n"
      if (n == 100) out = out "int added1;\nint added2;\nint added3;\n"
    }
    close(f)
    printf "%s", out > f
    close(f)
  }
  for (k = 0; k < 10; k++) {
    f = sprintf("%s/mod000/new%02d.c", repo, k)
    for (l = 1; l <= 5; l++) printf "int new%d_%d;\n", k, l > f
    close(f)
  }
}'
"$DRIVER" HEAD "$WORK/sources.txt"
read -r s kb cpu < <(best "$DRIVER" HEAD "$WORK/sources.txt")
printf 'source_changes_bench: %d sources, 200 changed files, 1000 lines: %.3f s (CPU %.2f s, %d KB peak)\n' \
  "$TREE" "$s" "$cpu" "$kb"
