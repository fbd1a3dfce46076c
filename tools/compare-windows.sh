#!/usr/bin/env bash
# Runs every bundled example (examples/*/command.txt) with the Linux engine and with the Windows
# engine under Wine, and compares what they leave byte for byte:
#   - every file of the output folder;
#   - the run record run.json, but for the program's own path, the start and end times and the
#     size and checksum of summary.json;
#   - summary.json, but for the program's own path at the head of its command line;
#   - the exit status;
#   - the console, but for the run time of "Calculation done in (s)" and the order in which the
#     windows of a time series, running in parallel, report that they are done.
# Both engines run with the case folder as a relative --root, so the paths they print are the
# same. Fails on any difference, printing it.
#   tools/compare-windows.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR]   (default: build build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=$(realpath "${1:-build}")
windows_build=$(realpath "${2:-build-windows}")
linux_engine=$linux_build/kavro-engine
windows_engine=$windows_build/kavro-engine.exe
wine_run=$PWD/tools/wine-run.sh
for engine in "$linux_engine" "$windows_engine"; do
    if [ ! -f "$engine" ]; then
        echo "No engine at $engine: build it first (make build, make windows)" >&2
        exit 2
    fi
done

work=$windows_build/compare-examples
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"

# The console with the run time masked and its lines sorted.
comparable_console() {
    tr '\r' '\n' < "$1" | sed -E 's/(Calculation done in \(s\): )[0-9.]+/\1TIME/' | LC_ALL=C sort
}

# A run record or summary with the program's path (the first word of its command line) masked.
mask_program() {
    awk 'after_command { sub(/"[^"]*"/, "\"PROGRAM\""); after_command = 0 }
         /"command_line": \[/ { after_command = 1 } { print }' "$1"
}

# The run record with the program's path, the times, and the size and checksum of summary.json
# (which holds that path) masked.
comparable_record() {
    mask_program "$1" | sed -E 's/^( *"(started|finished)": )"[^"]*"/\1"TIME"/' |
        awk 'in_summary && /"bytes":/ { sub(/[0-9]+/, "SIZE") }
             in_summary && /"sha256":/ { sub(/: "[0-9a-f]*"/, ": \"SHA256\"") }
             in_summary && /}/ { in_summary = 0 }
             /"name": "summary.json"/ { in_summary = 1 } { print }'
}

failed=0
examples=0
for example in examples/*/; do
    name=$(basename "$example")
    [ -f "$example/command.txt" ] || continue
    examples=$((examples + 1))
    mapfile -t options < "$example/command.txt"
    # command.txt may have been saved with Windows line ends.
    options=("${options[@]%$'\r'}")
    for side in linux windows; do
        mkdir -p "$work/$side/$name/output"
        cp -r "$example/input" "$work/$side/$name/input"
    done
    set +e
    (cd "$work/linux" && "$linux_engine" "${options[@]}" --root "$name" > "$name.console" 2> "$name.errors")
    linux_status=$?
    (cd "$work/windows" &&
        "$wine_run" "$windows_build/wine-prefix" "$windows_engine" "${options[@]}" --root "$name" \
            > "$name.console" 2> "$name.errors")
    windows_status=$?
    set -e

    differences=()
    [ "$linux_status" = "$windows_status" ] ||
        differences+=("exit status: Linux $linux_status, Windows $windows_status")
    linux_output=$work/linux/$name/output
    windows_output=$work/windows/$name/output
    if ! diff -r -q -x run.json -x summary.json "$linux_output" "$windows_output" \
            > "$work/$name.files.diff"; then
        differences+=("output files:" "$(cat "$work/$name.files.diff")")
    fi
    if [ -f "$linux_output/summary.json" ] || [ -f "$windows_output/summary.json" ]; then
        if ! diff <(mask_program "$linux_output/summary.json") \
                  <(mask_program "$windows_output/summary.json") > "$work/$name.summary.diff"; then
            differences+=("summary.json:" "$(head -20 "$work/$name.summary.diff")")
        fi
    fi
    if [ -f "$linux_output/run.json" ] || [ -f "$windows_output/run.json" ]; then
        if ! diff <(comparable_record "$linux_output/run.json") \
                  <(comparable_record "$windows_output/run.json") > "$work/$name.record.diff"; then
            differences+=("run.json:" "$(cat "$work/$name.record.diff")")
        fi
    fi
    if ! diff <(comparable_console "$work/linux/$name.console") \
              <(comparable_console "$work/windows/$name.console") > "$work/$name.console.diff"; then
        differences+=("console:" "$(head -20 "$work/$name.console.diff")")
    fi
    if ! cmp -s "$work/linux/$name.errors" "$work/windows/$name.errors"; then
        differences+=("standard error:" "$(diff "$work/linux/$name.errors" "$work/windows/$name.errors" | head -20)")
    fi

    files=$(find "$linux_output" -type f | wc -l)
    if [ ${#differences[@]} -eq 0 ]; then
        echo "IDENTICAL $name: $files files, status $linux_status"
    else
        failed=1
        echo "DIFFERENT $name:"
        printf '  %s\n' "${differences[@]}"
    fi
done

if [ "$examples" -eq 0 ]; then
    echo "No example with a command.txt under examples/" >&2
    exit 2
fi
exit $failed
