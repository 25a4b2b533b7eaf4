#!/bin/bash
# Report cost: kestrel-report in each of its formats against "kestrel -export" of the same
# files, with peak memory. Usage: bench/report_bench.sh BUILD_DIR
# Data: as export_bench.sh, KG_BENCH_FILES (20) generated files of KG_BENCH_RECORDS (5000)
# records, 50 functions of 20 blocks, with branch outcomes; consecutive files share half
# their records.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
FILES=${KG_BENCH_FILES:-20}
RECORDS=${KG_BENCH_RECORDS:-5000}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then TMPDIR=/dev/shm; fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kg-report-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "report_bench: /usr/bin/time is needed (Debian package 'time')"; exit 1; }

echo "report_bench: generating $FILES files of $RECORDS records..."
inputs=()
for ((i = 0; i < FILES; i++)); do
  echo "generate records=$RECORDS first=$((i * RECORDS / 2)) functions=50 blocks=20 branches=1 seed=$((i + 1))" |
    "$BUILD/bin/kgv-make" - "$WORK/run$i.kgv"
  inputs+=("$WORK/run$i.kgv")
done
echo "Kestrelgauge Adjustments File 1.0" >"$WORK/adjust"  # none
bytes=$(cat "${inputs[@]}" | wc -c)
cat "${inputs[@]}" >/dev/null  # every run reads from the page cache

export HOME=$WORK  # no per-user settings of the machine's user
run_export() { "$BUILD/bin/kestrel" -export "-adjustmentfilename=$WORK/adjust" "$@" >/dev/null; }
run_report() {
  local format=$1
  shift
  "$BUILD/bin/kestrel-report" -q --adjustments "$WORK/adjust" --format "$format" "$@" >/dev/null
}
export -f run_export run_report
export BUILD WORK

run_export "${inputs[@]}" || { echo "report_bench: kestrel -export failed"; exit 1; }
for f in text json lcov; do
  run_report "$f" "${inputs[@]}" || { echo "report_bench: kestrel-report --format $f failed"; exit 1; }
done

. "$(dirname "$0")/timing.inc"
read -r export_s export_kb export_cpu < <(best bash -c 'run_export "$@"' bash "${inputs[@]}")
printf "report_bench: %d files, %.1f MB in (best of %d runs; CPU = user + system time)\n" "$FILES" \
  "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$RUNS"
printf "  %-16s %6.2f s  (CPU %.2f s)  peak memory %.1f MB\n" "kestrel -export" "$export_s" "$export_cpu" \
  "$(awk -v k="$export_kb" 'BEGIN { print k * 1024 / 1e6 }')"
for f in text json lcov; do
  out_bytes=$("$BUILD/bin/kestrel-report" -q --adjustments "$WORK/adjust" --format "$f" "${inputs[@]}" | wc -c)
  read -r s kb cpu < <(best bash -c 'run_report "$@"' bash "$f" "${inputs[@]}")
  awk -v f="$f" -v s="$s" -v kb="$kb" -v cpu="$cpu" -v es="$export_s" -v ob="$out_bytes" 'BEGIN {
    printf "  %-16s %6.2f s  (CPU %.2f s)  peak memory %.1f MB  output %.1f MB  ratio to export %.2f\n",
      "--format " f, s, cpu, kb * 1024 / 1e6, ob / 1e6, (es > 0 ? s / es : 0)
  }'
done
