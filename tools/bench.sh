#!/usr/bin/env bash
# Benchmark: generates the benchmark cases with tools/generate_case, runs the engine on each and
# prints wall time, CPU time and peak memory per case (the median of several runs) and, from
# bench_stages, per stage.
#   tools/bench.sh [BUILD_DIR]
# Settings (environment):
#   BENCH_CASES    the cases to run (default "S M M2 L T")
#   BENCH_REPEAT   runs per case and thread count, the median taken (default 3)
#   BENCH_THREADS  OpenMP thread counts (default "2"); T also runs with 1 thread
#   BENCH_CPUS     the CPUs to run on, for taskset (default "0,1"; empty: all)
#   BENCH_OPTIONS  engine options added to every case's own (such as "--fields 0")
# Cases, on a 25 mm sphere unless said otherwise:
#   S   single map, 500 points, 5,000-vertex mesh, full sweep
#   M   single map, 3,000 points, 20,000-vertex mesh, full sweep
#   M2  M with twice the points and mesh vertices at the same density (sphere of 25 sqrt 2 mm)
#   L   single map, 20,000 points, 50,000-vertex mesh, full sweep
#   T   time series, 2,000 points, 100 windows, fronts on a 20,000-vertex mesh
#   D10, D30, D100  the mesh-density sweep: single map, 2,000 points on a 10,000-, 30,000- and
#       100,000-vertex mesh (not run by default)
#   XL  single map, 20,000 points, 200,000-vertex mesh (not run by default)
set -euo pipefail
build_dir=${1:-build-bench}
cases=${BENCH_CASES:-S M M2 L T}
repeat=${BENCH_REPEAT:-3}
threads_list=${BENCH_THREADS:-2}
cpus=${BENCH_CPUS-0,1}
read -r -a extra <<< "${BENCH_OPTIONS:-}"
engine=$build_dir/kavro-engine
generator=$build_dir/generate_case
stages=$build_dir/bench_stages
for program in "$engine" "$generator" "$stages"; do
    if [ ! -x "$program" ]; then
        echo "Missing $program (run 'make bench')" >&2
        exit 1
    fi
done
if [ ! -x /usr/bin/time ]; then
    echo "GNU time (/usr/bin/time) is needed for the peak memory" >&2
    exit 1
fi
pin=()
if [ -n "$cpus" ]; then
    pin=(taskset -c "$cpus")
fi
work=$build_dir/bench
mkdir -p "$work"

# generate NAME GENERATOR-OPTIONS...: the case folder $work/cases/NAME.
generate() {
    local name=$1
    shift
    local dir=$work/cases/$name
    rm -rf "$dir"
    "$generator" --out "$dir" "$@" > /dev/null
}

prepare() {
    case $1 in
    S) generate S --points 500 --spacing 1.22 --seed 11 ;;
    M) generate M --points 3000 --spacing 0.609 --seed 12 ;;
    M2) generate M2 --points 6000 --spacing 0.609 --radius 35.355 --seed 13 ;;
    L) generate L --points 20000 --spacing 0.3854 --seed 14 ;;
    D10) generate D10 --points 2000 --spacing 0.861 --seed 21 ;;
    D30) generate D30 --points 2000 --spacing 0.4972 --seed 24 ;;
    D100) generate D100 --points 2000 --spacing 0.2723 --seed 22 ;;
    XL) generate XL --points 20000 --spacing 0.1926 --seed 23 ;;
    T)
        # 28 beats; windows every 55 ms from 0 to 5445: 100 windows.
        generate T --series 1 --points 2000 --spacing 0.609 --cycles 28 --seed 15
        sed -i '/^--end$/{n;s/.*/5445/}' "$work/cases/T/command.txt"
        ;;
    *)
        echo "Unknown case $1" >&2
        exit 1
        ;;
    esac
}

# run CASE THREADS PROGRAM: one run in a fresh copy; prints "wall cpu peak_kib".
run() {
    local name=$1 threads=$2 program=$3
    local root=$work/run/$name
    rm -rf "$root"
    mkdir -p "$root/output"
    cp -r "$work/cases/$name/input" "$root/input"
    local options
    mapfile -t options < "$work/cases/$name/command.txt"
    OMP_NUM_THREADS=$threads /usr/bin/time -f "%e %U %S %M" -o "$root/time.txt" \
        "${pin[@]}" "$program" "${options[@]}" "${extra[@]}" --root "$root" > "$root/console.txt" \
        2> "$root/stages.txt"
    awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$root/time.txt"
}

echo "KAVRO benchmark: $(nproc) CPUs here, runs on CPUs ${cpus:-all}, median of $repeat"
summary=()
for name in $cases; do
    prepare "$name"
    counts=$threads_list
    if [ "$name" = T ]; then
        counts="1 $threads_list"
    fi
    for threads in $counts; do
        echo
        echo "== $name, $threads thread(s): stages (bench_stages)"
        run "$name" "$threads" "$stages" > /dev/null
        cat "$work/run/$name/stages.txt"
        results=()
        for ((r = 0; r < repeat; ++r)); do
            results+=("$(run "$name" "$threads" "$engine")")
        done
        median=$(printf '%s\n' "${results[@]}" | sort -n -k1,1 | sed -n "$(((repeat + 1) / 2))p")
        read -r wall cpu peak <<< "$median"
        summary+=("$(printf '%-4s %8s %10s %10s %12.1f' "$name" "$threads" "$wall" "$cpu" \
            "$(awk "BEGIN { print $peak / 1024 }")")")
    done
done
echo
echo "== Whole runs of kavro-engine (median of $repeat)"
printf '%-4s %8s %10s %10s %12s\n' case threads "wall (s)" "CPU (s)" "peak (MiB)"
printf '%s\n' "${summary[@]}"
