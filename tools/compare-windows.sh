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
# same. Then once more the single-map example (reentry-outside-ascii), in a case folder named
# "Jürgen Müller 日本 症例" and by copies of the engines in a folder "Kavro Ärzte". Fails on any
# difference, printing it.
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

# compare_run LABEL EXAMPLE CASE LINUX_ENGINE WINDOWS_ENGINE: runs the example folder EXAMPLE
# (with its command.txt) in a case folder named CASE, as a relative --root, with both engines,
# and compares what they leave; LABEL names the run and its files under $work.
compare_run() {
    local label=$1 example=$2 case=$3 linux_program=$4 windows_program=$5
    local options
    mapfile -t options < "$example/command.txt"
    # command.txt may have been saved with Windows line ends.
    options=("${options[@]%$'\r'}")
    for side in linux windows; do
        mkdir -p "$work/$side/$case/output"
        cp -r "$example/input" "$work/$side/$case/input"
    done
    local linux_status windows_status
    set +e
    (cd "$work/linux" && "$linux_program" "${options[@]}" --root "$case" \
        > "$label.console" 2> "$label.errors")
    linux_status=$?
    (cd "$work/windows" &&
        "$wine_run" "$windows_build/wine-prefix" "$windows_program" "${options[@]}" --root "$case" \
            > "$label.console" 2> "$label.errors")
    windows_status=$?
    set -e

    local differences=()
    [ "$linux_status" = "$windows_status" ] ||
        differences+=("exit status: Linux $linux_status, Windows $windows_status")
    local linux_output=$work/linux/$case/output
    local windows_output=$work/windows/$case/output
    if ! diff -r -q -x run.json -x summary.json "$linux_output" "$windows_output" \
            > "$work/$label.files.diff"; then
        differences+=("output files:" "$(cat "$work/$label.files.diff")")
    fi
    if [ -f "$linux_output/summary.json" ] || [ -f "$windows_output/summary.json" ]; then
        if ! diff <(mask_program "$linux_output/summary.json") \
                  <(mask_program "$windows_output/summary.json") > "$work/$label.summary.diff"; then
            differences+=("summary.json:" "$(head -20 "$work/$label.summary.diff")")
        fi
    fi
    if [ -f "$linux_output/run.json" ] || [ -f "$windows_output/run.json" ]; then
        if ! diff <(comparable_record "$linux_output/run.json") \
                  <(comparable_record "$windows_output/run.json") > "$work/$label.record.diff"; then
            differences+=("run.json:" "$(cat "$work/$label.record.diff")")
        fi
    fi
    if ! diff <(comparable_console "$work/linux/$label.console") \
              <(comparable_console "$work/windows/$label.console") > "$work/$label.console.diff"; then
        differences+=("console:" "$(head -20 "$work/$label.console.diff")")
    fi
    if ! cmp -s "$work/linux/$label.errors" "$work/windows/$label.errors"; then
        differences+=("standard error:" "$(diff "$work/linux/$label.errors" "$work/windows/$label.errors" | head -20)")
    fi

    local files
    files=$(find "$linux_output" -type f | wc -l)
    if [ ${#differences[@]} -eq 0 ]; then
        echo "IDENTICAL $label: $files files, status $linux_status"
    else
        failed=1
        echo "DIFFERENT $label:"
        printf '  %s\n' "${differences[@]}"
    fi
}

examples=0
for example in examples/*/; do
    name=$(basename "$example")
    [ -f "$example/command.txt" ] || continue
    examples=$((examples + 1))
    compare_run "$name" "$example" "$name" "$linux_engine" "$windows_engine"
done

if [ "$examples" -eq 0 ]; then
    echo "No example with a command.txt under examples/" >&2
    exit 2
fi

# The same outside ASCII: the single-map example in a case folder with German and Japanese
# letters in its name, run by copies of both engines installed in a folder with a German name.
# The engines take the name, print it and write it in run.json and summary.json in UTF-8 alike.
if [ -f examples/reentry/command.txt ]; then
    programs="$work/Kavro Ärzte"
    mkdir -p "$programs/linux" "$programs/windows"
    cp "$linux_engine" "$programs/linux/"
    cp "$windows_engine" "$programs/windows/"
    compare_run reentry-outside-ascii examples/reentry "Jürgen Müller 日本 症例" \
        "$programs/linux/kavro-engine" "$programs/windows/kavro-engine.exe"
fi
exit $failed
