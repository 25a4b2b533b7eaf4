#!/bin/bash
# Report cost: kestrel-report in each of its formats against "kestrel -export" of the same
# files, with peak memory and output rate; then on a project of KG_BENCH_PROJECT_FILES (500)
# sources, every format against lcov's own tools (lcov --summary and genhtml without
# sources) run on the lcov tracefile kestrel-report wrote of it; then the HTML report with
# the project's sources (generated where the tracefile names them) against genhtml with
# them, both from that tracefile; last the HTML report of the import benchmark's tracefile of
# KG_BENCH_HTML_FILES (40000) sources, imported first (target: under 30 s for both).
# Usage: bench/report_bench.sh BUILD_DIR
# Data: as export_bench.sh, KG_BENCH_FILES (20) generated files of KG_BENCH_RECORDS (5000)
# records, 50 functions of 20 blocks, with branch outcomes; consecutive files share half
# their records. The project: one data file of a record per source, 50 functions of 40
# blocks each. genhtml takes minutes on the large data, so lcov's tools run on the project.
# The HTML format (a folder, a page per source) is timed on the project and the large
# tracefile only, replacing the report of the run before as a user remaking it does.
# KG_BENCH_NO_LCOV=1 leaves lcov's tools out; genhtml with sources runs once (it is slow).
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
FORMATS="text json lcov cobertura sonarqube markdown"
for f in $FORMATS; do
  run_report "$f" "${inputs[@]}" || { echo "report_bench: kestrel-report --format $f failed"; exit 1; }
done

. "$(dirname "$0")/timing.inc"
# Each format is timed in turn with kestrel -export, run for run, and its ratio taken to the
# export's best of those same runs: the machine's pace drifts, and a ratio of runs minutes
# apart would measure the drift.
paired() {  # paired FORMAT: "s kb cpu export_s export_kb export_cpu", the best of each
  local s kb cpu es ekb ecpu bs="" bkb="" bcpu="" bes="" bekb="" becpu=""
  for ((run = 0; run < RUNS; run++)); do
    read -r es ekb ecpu < <(measure bash -c 'run_export "$@"' bash "${inputs[@]}")
    read -r s kb cpu < <(measure bash -c 'run_report "$@"' bash "$1" "${inputs[@]}")
    if [ -z "$bes" ] || awk -v a="$es" -v b="$bes" 'BEGIN { exit !(a < b) }'; then bes=$es bekb=$ekb becpu=$ecpu; fi
    if [ -z "$bs" ] || awk -v a="$s" -v b="$bs" 'BEGIN { exit !(a < b) }'; then bs=$s bkb=$kb bcpu=$cpu; fi
  done
  echo "$bs $bkb $bcpu $bes $bekb $becpu"
}
printf "report_bench: %d files, %.1f MB in (best of %d runs, each format's taken in turn with as many\n" "$FILES" \
  "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$RUNS"
printf "  of kestrel -export, its ratio to the best of those; CPU = user + system time)\n"
export_s=""
for f in $FORMATS; do
  out_bytes=$("$BUILD/bin/kestrel-report" -q --adjustments "$WORK/adjust" --format "$f" "${inputs[@]}" | wc -c)
  read -r s kb cpu es ekb ecpu < <(paired "$f")
  if [ -z "$export_s" ] || awk -v a="$es" -v b="$export_s" 'BEGIN { exit !(a < b) }'; then
    export_s=$es export_kb=$ekb export_cpu=$ecpu
  fi
  awk -v f="$f" -v s="$s" -v kb="$kb" -v cpu="$cpu" -v es="$es" -v ob="$out_bytes" 'BEGIN {
    printf "  %-20s %6.2f s  (CPU %.2f s)  peak memory %.1f MB  output %8.1f MB  %6.1f MB/s  export %.2f s, ratio %.2f\n",
      "--format " f, s, cpu, kb * 1024 / 1e6, ob / 1e6, (s > 0 ? ob / 1e6 / s : 0), es, (es > 0 ? s / es : 0)
  }'
done
printf "  %-20s %6.2f s  (CPU %.2f s)  peak memory %.1f MB  (its best of all runs)\n" "kestrel -export" "$export_s" \
  "$export_cpu" "$(awk -v k="$export_kb" 'BEGIN { print k * 1024 / 1e6 }')"

# The project of many sources, and lcov's tools on the tracefile written of it.
PROJECT=${KG_BENCH_PROJECT_FILES:-500}
echo "generate records=$PROJECT functions=50 blocks=40 branches=1 seed=7" | "$BUILD/bin/kgv-make" - "$WORK/project.kgv"
run_report lcov "$WORK/project.kgv" -o "$WORK/project.info" ||
  { echo "report_bench: kestrel-report --format lcov of the project failed"; exit 1; }
printf "report_bench: project of %d sources, %.1f MB in, lcov tracefile %.1f MB\n" "$PROJECT" \
  "$(awk -v b="$(wc -c <"$WORK/project.kgv")" 'BEGIN { print b / 1e6 }')" \
  "$(awk -v b="$(wc -c <"$WORK/project.info")" 'BEGIN { print b / 1e6 }')"
lcov_s=0 genhtml_s=0
if [ -z "${KG_BENCH_NO_LCOV:-}" ] && command -v lcov >/dev/null && command -v genhtml >/dev/null; then
  read -r lcov_s kb cpu < <(best lcov --summary "$WORK/project.info")
  printf "  %-20s %6.2f s  (CPU %.2f s)  peak memory %.1f MB\n" "lcov --summary" "$lcov_s" "$cpu" \
    "$(awk -v k="$kb" 'BEGIN { print k * 1024 / 1e6 }')"
  # No sources: genhtml (lcov 1.16) is told to write no source pages and not to miss them.
  run_genhtml() { rm -rf "$WORK/html" && genhtml -q --no-source --ignore-errors source -o "$WORK/html" "$WORK/project.info"; }
  export -f run_genhtml
  read -r genhtml_s kb cpu < <(best bash -c run_genhtml)
  printf "  %-20s %6.2f s  (CPU %.2f s)  peak memory %.1f MB\n" "genhtml --no-source" "$genhtml_s" "$cpu" \
    "$(awk -v k="$kb" 'BEGIN { print k * 1024 / 1e6 }')"
else
  echo "  (lcov and genhtml not run: no ratios to them; Debian package 'lcov', KG_BENCH_NO_LCOV unset)"
fi
read -r export_s kb cpu < <(best bash -c 'run_export "$@"' bash "$WORK/project.kgv")
printf "  %-20s %6.2f s\n" "kestrel -export" "$export_s"
for f in $FORMATS; do
  out_bytes=$("$BUILD/bin/kestrel-report" -q --adjustments "$WORK/adjust" --format "$f" "$WORK/project.kgv" | wc -c)
  read -r s kb cpu < <(best bash -c 'run_report "$@"' bash "$f" "$WORK/project.kgv")
  awk -v f="$f" -v s="$s" -v kb="$kb" -v es="$export_s" -v ls="$lcov_s" -v gs="$genhtml_s" -v ob="$out_bytes" '
    function ratio(a, b) { return b > 0 ? sprintf("%.3f", a / b) : "-" }
    BEGIN {
      printf "  %-20s %6.3f s  peak memory %.1f MB  output %.1f MB  ratio to export %s, to lcov --summary %s, to genhtml %s\n",
        "--format " f, s, kb * 1024 / 1e6, ob / 1e6, ratio(s, es), ratio(s, ls), ratio(s, gs)
    }'
done
run_report html:"$WORK/project-html" "$WORK/project.kgv" ||
  { echo "report_bench: kestrel-report --format html of the project failed"; exit 1; }
read -r s kb cpu < <(best bash -c 'run_report "$@"' bash html:"$WORK/project-html" "$WORK/project.kgv")
out_bytes=$(du -sb "$WORK/project-html" | cut -f1)
pages=$(find "$WORK/project-html/files" -name '*.html' | wc -l)
awk -v s="$s" -v kb="$kb" -v es="$export_s" -v ls="$lcov_s" -v gs="$genhtml_s" -v ob="$out_bytes" -v p="$pages" '
  function ratio(a, b) { return b > 0 ? sprintf("%.3f", a / b) : "-" }
  BEGIN {
    printf "  %-20s %6.3f s  peak memory %.1f MB  output %.1f MB in %d pages  ratio to export %s, to lcov --summary %s, to genhtml %s\n",
      "--format html", s, kb * 1024 / 1e6, ob / 1e6, p, ratio(s, es), ratio(s, ls), ratio(s, gs)
  }'

# With sources: a text for each source of the tracefile, as long as its last line with code
# and a few lines more, where the tracefile names it (relative names, from $WORK). Ours reads
# the tracefile as a user would, through kestrel-import.
awk -v dir="$WORK" '
  /^SF:/ { name = substr($0, 4) }
  /^DA:/ { split(substr($0, 4), a, ","); if (a[1] + 0 > last[name]) last[name] = a[1] + 0 }
  END {
    for (n in last) { d = n; sub(/\/[^\/]*$/, "", d); dirs[d] = 1 }
    for (d in dirs) system("mkdir -p \"" dir "/" d "\"")
    for (n in last) {
      f = dir "/" n
      for (l = 1; l <= last[n] + 5; l++) printf "  value = value * %d + %d;  /* line %d of the generated source */\n", l % 7 + 2, l, l > f
      close(f)
    }
  }' "$WORK/project.info"
src_bytes=$(cat "$WORK"/gen/*/* | wc -c)
cd "$WORK"
read -r import_s kb import_cpu < <(best "$BUILD/bin/kestrel-import" -q -o "$WORK/imported.kgv" "$WORK/project.info")
run_report html:"$WORK/source-html" "$WORK/imported.kgv" ||
  { echo "report_bench: kestrel-report --format html of the project with sources failed"; exit 1; }
[ -z "$(find "$WORK/source-html" -name '*.html' -exec grep -l 'The source was not found' {} +)" ] ||
  { echo "report_bench: the HTML report of the project did not find its sources"; exit 1; }
read -r html_s kb html_cpu < <(best bash -c 'run_report "$@"' bash html:"$WORK/source-html" "$WORK/imported.kgv")
out_bytes=$(du -sb "$WORK/source-html" | cut -f1)
biggest=$(find "$WORK/source-html" -name '*.html' -printf '%s\n' | sort -n | tail -1)
printf "report_bench: project of %d sources with their texts (%.1f MB), from its lcov tracefile\n" "$PROJECT" \
  "$(awk -v b="$src_bytes" 'BEGIN { print b / 1e6 }')"
genhtml_src_s=0
if [ -z "${KG_BENCH_NO_LCOV:-}" ] && command -v genhtml >/dev/null; then
  run_genhtml_sources() { rm -rf "$WORK/genhtml-src" && genhtml -q -o "$WORK/genhtml-src" "$WORK/project.info"; }
  export -f run_genhtml_sources
  read -r genhtml_src_s kb cpu < <(RUNS=1 best bash -c run_genhtml_sources)
  printf "  %-32s %7.2f s  (CPU %.2f s)  peak memory %.1f MB  output %.1f MB\n" "genhtml (with sources)" \
    "$genhtml_src_s" "$cpu" "$(awk -v k="$kb" 'BEGIN { print k * 1024 / 1e6 }')" \
    "$(awk -v b="$(du -sb "$WORK/genhtml-src" | cut -f1)" 'BEGIN { print b / 1e6 }')"
fi
awk -v i="$import_s" -v h="$html_s" -v g="$genhtml_src_s" -v ob="$out_bytes" -v big="$biggest" -v ic="$import_cpu" \
  -v hc="$html_cpu" 'BEGIN {
  t = i + h
  printf "  %-32s %7.2f s  (CPU %.2f s)\n", "kestrel-import of the tracefile", i, ic
  printf "  %-32s %7.2f s  (CPU %.2f s)  output %.1f MB, largest page %.0f KB\n", "--format html (with sources)", h, hc,
    ob / 1e6, big / 1024
  printf "  %-32s %7.2f s  (target < 2 s); genhtml takes %s times as long (target >= 10)\n", "import + html", t,
    (g > 0 && t > 0 ? sprintf("%.1f", g / t) : "-")
}'
cd - >/dev/null

# The import benchmark's large tracefile: imported, then its HTML report.
. "$(dirname "$0")/gen_lcov.inc"
LARGE=${KG_BENCH_HTML_FILES:-40000}
gen_lcov "$LARGE" >"$WORK/large.info"
read -r import_s kb import_cpu < <(best "$BUILD/bin/kestrel-import" -q --root / -o "$WORK/large.kgv" "$WORK/large.info")
run_report html:"$WORK/large-html" "$WORK/large.kgv" ||
  { echo "report_bench: kestrel-report --format html of the large tracefile failed"; exit 1; }
read -r html_s html_kb html_cpu < <(best bash -c 'run_report "$@"' bash html:"$WORK/large-html" "$WORK/large.kgv")
biggest=$(find "$WORK/large-html" -name '*.html' -printf '%s\n' | sort -n | tail -1)
awk -v n="$LARGE" -v mb="$(wc -c <"$WORK/large.info")" -v i="$import_s" -v h="$html_s" -v kb="$html_kb" \
  -v ob="$(du -sb "$WORK/large-html" | cut -f1)" -v big="$biggest" -v ic="$import_cpu" -v hc="$html_cpu" 'BEGIN {
  printf "report_bench: tracefile of %d sources (%.1f MB, no source texts)\n", n, mb / 1e6
  printf "  import %.2f s (CPU %.2f s) + --format html %.2f s (CPU %.2f s, peak memory %.1f MB, output %.1f MB, largest page %.0f KB) = %.2f s (target < 30 s)\n",
    i, ic, h, hc, kb * 1024 / 1e6, ob / 1e6, big / 1024, i + h
}'
