#!/bin/bash
# Eight "kestrel -merge" writers into one file at the same moment, reaching it by its name,
# through a symbolic link, by a relative name through ".." and by its absolute name: the locks
# must let each add its run exactly once. Usage: tests/stress/concurrent_writers.sh BUILD_DIR [ROUNDS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
ROUNDS=${2:-${KG_STRESS_ROUNDS:-10}}
WRITERS=8
K="$BUILD/bin/kestrel"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kg-writers.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/data" "$WORK/other"
cd "$WORK/data"
ln -s data/all.kgv ../link.kgv
fail() { echo "concurrent_writers: $*" >&2; exit 1; }

run() {  # run NAME HITS
  printf 'record src/a.c build=100 first=1700000000 last=1700000100\nfunction main line=3 calls=1\nblock 4 hits=%d\n' "$2" |
    "$BUILD/bin/kgv-make" - "$1"
}
hits() { "$K" -export all.kgv | awk -F '\t' '$1 == "bl" { print $3; exit }'; }

for ((i = 1; i <= WRITERS; i++)); do run "run$i.kgv" "$i"; done
expected_add=$((WRITERS * (WRITERS + 1) / 2))
for ((r = 1; r <= ROUNDS; r++)); do
  run all.kgv 1
  pids=()
  for ((i = 1; i <= WRITERS; i++)); do
    case $((i % 4)) in
      0) (exec "$K" -merge=all.kgv all.kgv "run$i.kgv") 2>"err$i" & ;;
      1) (exec "$K" -merge=../link.kgv ../link.kgv "run$i.kgv") 2>"err$i" & ;;
      2) (cd ../other && exec "$K" -merge=../data/all.kgv ../data/all.kgv "../data/run$i.kgv") 2>"err$i" & ;;
      3) (exec "$K" -merge="$WORK/data/all.kgv" "$WORK/link.kgv" "run$i.kgv") 2>"err$i" & ;;
    esac
    pids+=($!)
  done
  for ((i = 0; i < WRITERS; i++)); do
    wait "${pids[$i]}" || fail "round $r: writer $((i + 1)) failed: $(cat "err$((i + 1))")"
  done
  got=$(hits)
  [ "$got" = "$((1 + expected_add))" ] || fail "round $r: $got hits, expected $((1 + expected_add))"
  [ -L ../link.kgv ] || fail "round $r: the link was replaced"
  ls -A . .. | grep -q -e '\.new\.' -e '^\.lock' && fail "round $r: left behind: $(ls -A . .. | grep -e '\.new\.' -e '^\.lock')"
done
echo "concurrent_writers: $ROUNDS rounds of $WRITERS writers, every run added exactly once"
