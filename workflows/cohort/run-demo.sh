#!/usr/bin/env bash
# Runs the demo cohort: 20 synthetic maps with known answers and one deliberately broken case,
# through the workflow with Snakemake on CORES cores, in a fresh folder under the build folder;
# then compares the findings with the known answers and says where the tables are.
#   workflows/cohort/run-demo.sh [BUILD_DIR] [CORES] [THREADS]
# Snakemake ends with a non-zero status when a case of the cohort failed, so here it must: the
# demo succeeds when broken-comma is the only failure and every other case matches its answer.
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
cores=${2:-2}
threads=${3:-1}
workflow=$(cd "$(dirname "$0")" && pwd)
demo=$build_dir/cohort-demo
for program in kavro-engine kavro-import kavro-export generate_case; do
    if [ ! -x "$build_dir/$program" ]; then
        echo "$build_dir/$program is missing (run 'make build')" >&2
        exit 1
    fi
done
if ! command -v snakemake > /dev/null; then
    echo "snakemake is missing (apt-get install snakemake, or run 'make setup')" >&2
    exit 1
fi

rm -rf "$demo"
python3 "$workflow/scripts/make_demo.py" --generator "$build_dir/generate_case" --out "$demo" \
    --broken
command=(snakemake -s "$workflow/Snakefile" --cores "$cores"
         --config "sheet=$demo/cohort.csv" "results=$demo/results" "bin=$build_dir"
         "threads=$threads")
echo "Running: (cd $demo && ${command[*]})"
start=$(date +%s.%N)
status=0
(cd "$demo" && "${command[@]}" > "$demo/snakemake.log" 2>&1) || status=$?
end=$(date +%s.%N)
failures=$demo/results/cohort_failures.csv
failed=""
if [ -f "$failures" ]; then
    failed=$(python3 -c 'import csv, sys
print(" ".join(row["case"] for row in csv.DictReader(open(sys.argv[1], newline=""))))' \
        "$failures")
fi
if [ "$status" -eq 0 ] || [ "$failed" != "broken-comma" ] ||
   ! grep -q '^\[ERROR\] The cohort has 1 failure(s)' "$demo/snakemake.log"; then
    tail -n 30 "$demo/snakemake.log" >&2
    echo "Snakemake ended with status $status and the failed cases '${failed:-no table}';" \
         "expected a non-zero status with broken-comma alone failed. Its log:" \
         "$demo/snakemake.log" >&2
    exit 1
fi
echo "Snakemake ended with status $status, as it should: broken-comma is broken on purpose."
echo "Wall time of the workflow: $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }') s" \
     "($cores cores, $threads engine thread(s) per job)"
echo
python3 "$workflow/scripts/check_answers.py" --sheet "$demo/cohort.csv" \
    --findings "$demo/results/cohort_findings.csv"
echo
echo "Failures (broken-comma is broken on purpose):"
sed 's/^/  /' "$demo/results/cohort_failures.csv"
echo
echo "Findings: $demo/results/cohort_findings.csv"
echo "Failures: $demo/results/cohort_failures.csv"
echo "Case folders (input/, output/, output/vtk/): $demo/results/cases/"
echo "Run it again (redoes only the failed case, which fails again, so Snakemake ends with" \
     "status 1 again): cd $demo && ${command[*]}"
