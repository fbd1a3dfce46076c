#!/usr/bin/env bash
# Runs the engine on one bundled example (default: the single-map reentry) in a copy under the
# build folder, then says where the results are and what the engine found.
#   tools/run-example.sh [BUILD_DIR] [EXAMPLE]
set -euo pipefail
build_dir=${1:-build}
name=${2:-reentry}
source_dir=examples/$name
engine=$build_dir/kavro-engine
if [ ! -f "$source_dir/command.txt" ]; then
    echo "No example '$name' under examples/" >&2
    exit 1
fi
if [ ! -x "$engine" ]; then
    echo "The engine is not built: $engine is missing (run 'make build')" >&2
    exit 1
fi

# Work on a copy, so the bundled inputs stay as they are.
run_dir=$build_dir/examples/$name
rm -rf "$run_dir"
mkdir -p "$run_dir/output"
cp -r "$source_dir/input" "$run_dir/input"
mapfile -t options < "$source_dir/command.txt"

log=$run_dir/engine.log
echo "Running: $engine ${options[*]} --root $run_dir"
"$engine" "${options[@]}" --root "$run_dir" > "$log"
tr '\r' '\n' < "$log" | grep -E '^\[(INFO|KAVRO)\]' | grep -v 'Finding loops for' || true

output=$run_dir/output
echo
echo "Result files: $output"
loops_file=$(ls "$output"/result_loops_t*.csv | head -n 1)
focal_file=$(ls "$output"/result_focal_t*.csv | head -n 1)
loops=$(grep -c . "$loops_file" || true)
focal_points=$(cut -d, -f1-3 "$focal_file" | sort -u | grep -c . || true)
if [ "$loops" -gt 0 ]; then
    centre=$(head -n 1 "$loops_file" | cut -d, -f1-3 | tr ',' ' ')
    loop_text="$loops loop(s) in $(basename "$loops_file"), the first centred at ($centre)"
else
    loop_text="no loop in $(basename "$loops_file")"
fi
echo "Summary: $loop_text; $focal_points focal source point(s) in $(basename "$focal_file")."
read -r kind ax ay az < "$source_dir/answer.txt"
if [ "$kind" = axis ] && [ "$loops" -gt 0 ]; then
    awk -F, -v x="$ax" -v y="$ay" 'NR == 1 {
        printf "Known answer: activation circulates around the vertical line through (%s, %s); the loop centre lies %.1f mm from it.\n", x, y, sqrt(($1 - x) ^ 2 + ($2 - y) ^ 2) }' "$loops_file"
elif [ "$kind" = focus ] && [ "$focal_points" -gt 0 ]; then
    awk -F, -v x="$ax" -v y="$ay" -v z="$az" '{ d = sqrt(($1 - x) ^ 2 + ($2 - y) ^ 2 + ($3 - z) ^ 2); if (NR == 1 || d < best) best = d }
        END { printf "Known answer: a focus at (%s, %s, %s); the nearest focal point lies %.1f mm from it.\n", x, y, z, best }' "$focal_file"
else
    echo "Known answer: $kind ($ax, $ay, $az)."
fi
