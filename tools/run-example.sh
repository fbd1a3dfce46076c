#!/usr/bin/env bash
# Runs the engine on the bundled single-map example and summarises what it found.
set -euo pipefail
build_dir=${1:-build}
example=examples/reentry
if [ ! -f "$example/command.txt" ]; then
    echo "The bundled example is not here yet: the analysis pipelines are still being built." >&2
    echo "Use 'make test' to build and test what exists." >&2
    exit 1
fi
exec "$example/run.sh" "$build_dir"
