#!/usr/bin/env bash
# Runs the engine on one bundled example (default: the single-map reentry) in a copy under the
# build folder, then says where the results are, what the engine found (the top source of
# output/summary.json) and whether that is the example's known answer (examples/NAME/answer.txt).
#   tools/run-example.sh [BUILD_DIR] [EXAMPLE]
# Exits non-zero when the run fails; a wrong answer is reported, not an error.
set -euo pipefail
build_dir=${1:-build}
name=${2:-reentry}
source_dir=examples/$name
engine=$build_dir/kavro-engine
if [ ! -f "$source_dir/command.txt" ] || [ ! -f "$source_dir/answer.txt" ]; then
    echo "No example '$name' under examples/ (it needs command.txt and answer.txt)" >&2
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
status=0
"$engine" "${options[@]}" --root "$run_dir" > "$log" || status=$?
# The progress lines of a time series end in a carriage return, so lines may share one line of
# the log. A time series prefixes a window's top source with "Time <t>: ".
tr '\r' '\n' < "$log" \
    | grep -E '^(\[(INFO|KAVRO|WARNING|ERROR)\]|(Time [0-9]+: )?Top source:)' \
    | grep -v 'Finding loops for' || true
if [ "$status" -ne 0 ]; then
    echo "The engine failed (status $status); its whole console is in $log" >&2
    exit "$status"
fi

read -r kind ax ay az < "$source_dir/answer.txt"
echo
python3 -c '
import json, math, sys

output, kind = sys.argv[1], sys.argv[2]
ax, ay, az = map(float, sys.argv[3:6])
with open(output + "/summary.json") as f:
    summary = json.load(f)

names = {"circuit": "a circuit", "focal": "a focal source"}
if kind == "axis":
    expected, place = "circuit", "the axis"
    known = (f"activation circulates around the vertical line through ({ax:.1f}, {ay:.1f}); "
             "right is a circuit within 5 mm of that line")
elif kind == "focus":
    expected, place = "focal", "the focus"
    known = f"a focus at ({ax:.1f}, {ay:.1f}, {az:.1f}); right is a focal source within 5 mm of it"
else:
    sys.exit(f"Unknown kind {kind!r} in the answer file (axis or focus)")


def grade(entry):
    """The answer of one map or window, and True or False for right or wrong (None: no grade)."""
    if "top_source" not in entry:
        return "no ranked sources (the fields stage did not run): not graded", None
    top = entry["top_source"]
    if top is None:
        return "no source found: wrong", False
    x, y, z, found = top["x"], top["y"], top["z"], top["kind"]
    answer = entry.get("answer") or f"{found} at ({x:.1f}, {y:.1f}, {z:.1f}) mm"
    if kind == "axis":
        distance = math.hypot(x - ax, y - ay)
    else:
        distance = math.dist((x, y, z), (ax, ay, az))
    right = found == expected and distance <= 5.0
    verdict = "right" if right else "wrong"
    if found != expected:
        verdict += f" ({names.get(found, found)}, not {names[expected]})"
    return f"{answer}; {distance:.1f} mm from {place}: {verdict}", right


def plural(count, word):
    return f"{count} {word}" + ("" if count == 1 else "s")


times = sorted(summary.get("times", []), key=lambda entry: entry["time"])
period = summary.get("settings", {}).get("period")
series = period == -1 if period is not None else "top_source" not in summary and len(times) > 1
if not series:
    # A single map: its top source and answer are at the top level.
    found = ""
    if times:
        loops = plural(times[0]["loop_count"], "loop")
        points = plural(times[0]["focal_point_count"], "focal point")
        found = f" ({loops}, {points})"
    print(f"Result files: {output}{found}")
    print(f"Known answer: {known}.")
    text, _ = grade(summary)
    print(f"Answer: {text}")
else:
    windows = plural(len(times), "window")
    print(f"Result files: {output} ({windows})")
    print(f"Known answer: {known}.")
    if not any("top_source" in entry for entry in times):
        print("Answer: no ranked sources in any window (a time series runs the fields stage only "
              "with --fields 1): not graded")
    else:
        print("Answer per window:")
        grades = []
        for entry in times:
            text, right = grade(entry)
            grades.append(right)
            time = entry["time"]
            print(f"  t = {time} ms: {text}")
        print(f"Right in {grades.count(True)} of {len(grades)} windows.")
' "$run_dir/output" "$kind" "$ax" "$ay" "$az"
