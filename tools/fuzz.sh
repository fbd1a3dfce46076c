#!/usr/bin/env bash
# Bounded fuzzing of the engine's contact with the outside: builds the libFuzzer targets of
# tests/fuzz with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in a build folder of
# their own, then runs each target on a copy of its seed corpus and its kept crash inputs for a
# fixed time. A crash, a sanitizer report, an input slower than 30 s or one that needs more than
# 2.5 GB fails the run; libFuzzer leaves that input under BUILD_DIR/artifacts/<target>/, to be
# kept as tests/fuzz/regressions/<target>/<name> once fixed.
#   tools/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]     (defaults: 60, build-fuzz)
# CMAKE_FLAGS (environment) adds options to the configuration, as for make.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${2:-build-fuzz}

tools/setup-deps.sh clang libclang-rt-14-dev libomp-14-dev
read -r -a extra_flags <<< "${CMAKE_FLAGS:-}"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DKAVRO_FUZZ=ON \
    "${extra_flags[@]}" > /dev/null
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_targets

failed=()
for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    corpus=$build_dir/corpus/$name
    artifacts=$build_dir/artifacts/$name
    rm -rf "$corpus"
    mkdir -p "$corpus" "$artifacts"
    cp tests/fuzz/corpus/"$name"/* "$corpus"/
    if [ -d tests/fuzz/regressions/"$name" ]; then
        cp tests/fuzz/regressions/"$name"/* "$corpus"/
    fi
    log=$build_dir/$name.log
    echo "Fuzzing $name for ${seconds} s"
    if "$build_dir/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=30 \
        -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" \
        > "$log" 2>&1; then
        # The last status line: runs, coverage (cov: edges, ft: features) and corpus size.
        grep -E '^#[0-9]+' "$log" | tail -1
    else
        failed+=("$name")
        echo "FAILED: $name (log $log, input under $artifacts/)"
        tail -n 60 "$log"
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}"
    exit 1
fi
echo "Fuzzing found nothing in ${seconds} s per target"
