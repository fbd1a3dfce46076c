#!/usr/bin/env python3
"""Checks that the sources of src/ keep to their layers.

The engine's folders are layers from the ground up:

    core < log < settings < input < graph < detect < front < maps < output < pipeline

A file may include headers of its own folder and of the layers below it. src/interop may use
every engine layer below pipeline, src/launcher only core and log, src/main.cpp every engine
layer. Reported, one line each as "path:line: message":
  - an include of a header of a layer the file may not use,
  - a folder (or a file directly in src/) the table above does not know,
  - an include that names no file of src/,
  - includes that form a cycle between files,
  - a comment that names a file of the project as folder/name.h (or .cpp) that is neither
    in src/ nor in the folder above it (a file that was moved or removed).

    tools/check_layers.py [SRC_DIR]     (default: the src/ beside tools/)

Exits with 0 when there is nothing to report, 1 otherwise.
"""

import os
import re
import sys

ENGINE_LAYERS = ["core", "log", "settings", "input", "graph", "detect", "front", "maps",
                 "output", "pipeline"]

# The folders of src/ and what each may include.
ALLOWED = {layer: ENGINE_LAYERS[:i + 1] for i, layer in enumerate(ENGINE_LAYERS)}
ALLOWED["interop"] = ENGINE_LAYERS[:-1] + ["interop"]
ALLOWED["launcher"] = ["core", "log", "launcher"]
# The files directly in src/ and what each may include.
ROOT_FILES = {"main.cpp": ENGINE_LAYERS}

SOURCE_SUFFIXES = (".h", ".hpp", ".hxx", ".cpp", ".cc", ".cxx")
# A quoted include, or a bracketed one that names a file of src/.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# A file named in a comment the way the project's includes name them: folder/name.h.
COMMENT = re.compile(r"//(.*)")
NAMED_FILE = re.compile(r"\b((?:[A-Za-z0-9_.-]+/)+[A-Za-z0-9_.-]+\.(?:h|hpp|cpp))\b")


def folder_of(path):
    """The folder of src/ a path relative to src/ lies in; "" for a file directly in src/."""
    parts = path.split("/")
    return parts[0] if len(parts) > 1 else ""


def allowed_for(path):
    """The folders a file (relative to src/) may include, or None when it is in no known
    folder."""
    folder = folder_of(path)
    if folder == "":
        return ROOT_FILES.get(path)
    return ALLOWED.get(folder)


def source_files(src):
    """Every source file under src, as paths relative to it with forward slashes, sorted."""
    files = []
    for directory, subdirectories, names in os.walk(src):
        subdirectories.sort()
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                relative = os.path.relpath(os.path.join(directory, name), src)
                files.append(relative.replace(os.sep, "/"))
    return sorted(files)


def resolve(src, including, name):
    """The file of src/ an include names, looked up as the compiler does: beside the including
    file first, then from src/. None when it names no file there."""
    for base in (os.path.dirname(including), ""):
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(src, candidate)):
            return candidate
    return None


def read_includes(src, path):
    """(line number, included file relative to src/ or None, name as written) per include of a
    file; bracketed includes only when they name a file of src/."""
    includes = []
    with open(os.path.join(src, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, bracketed = match.groups()
            if quoted is not None:
                includes.append((number, resolve(src, path, quoted), quoted))
            else:
                target = resolve(src, "", bracketed)
                if target is not None:
                    includes.append((number, target, bracketed))
    return includes


def named_files(src, path):
    """(line number, name) per file a comment of the file names as folder/name.h that is
    neither in src/ nor in the folder above it."""
    root = os.path.dirname(os.path.abspath(src))
    missing = []
    with open(os.path.join(src, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, start=1):
            comment = COMMENT.search(line)
            if not comment:
                continue
            for name in NAMED_FILE.findall(comment.group(1)):
                if not any(os.path.isfile(os.path.join(base, name)) for base in (src, root)):
                    missing.append((number, name))
    return missing


def find_cycles(edges):
    """One cycle per group of files that include each other, each as the list of its files
    with the first one repeated at the end, starting at the smallest file of the group."""
    # Tarjan's strongly connected components, iteratively, in sorted order for a stable report.
    index = {}
    low = {}
    on_stack = set()
    stack = []
    groups = []
    counter = 0
    for root in sorted(edges):
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges[successor]))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.add(member)
                    if member == node:
                        break
                if len(group) > 1 or node in edges[node]:
                    groups.append(group)

    cycles = []
    for group in groups:
        start = min(group)
        # The shortest way from the start back to itself inside the group.
        previous = {}
        frontier = [start]
        found = False
        while frontier and not found:
            following = []
            for node in frontier:
                for successor in sorted(edges[node]):
                    if successor not in group:
                        continue
                    if successor == start:
                        previous[start] = node
                        found = True
                        break
                    if successor not in previous:
                        previous[successor] = node
                        following.append(successor)
                if found:
                    break
            frontier = following
        cycle = [start]
        node = previous[start]
        while node != start:
            cycle.append(node)
            node = previous[node]
        cycle.append(start)
        cycles.append(list(reversed(cycle)))
    return sorted(cycles)


def check(src):
    """Every report on the tree under src, as sorted "path:line: message" lines."""
    reports = []
    files = source_files(src)
    edges = {path: set() for path in files}
    lines = {}
    reported_folders = set()
    for path in files:
        folder = folder_of(path)
        allowed = allowed_for(path)
        if allowed is None:
            if folder == "":
                reports.append(f"src/{path}:1: a file directly in src/ other than "
                               f"{', '.join(sorted(ROOT_FILES))}")
            elif folder not in reported_folders:
                reported_folders.add(folder)
                reports.append(f"src/{path}:1: the folder src/{folder}/ is not a known layer "
                               f"(known: {', '.join(sorted(ALLOWED))})")
        for number, target, name in read_includes(src, path):
            if target is None:
                reports.append(f"src/{path}:{number}: includes \"{name}\", "
                               f"which is no file of src/")
                continue
            edges[path].add(target)
            lines.setdefault((path, target), number)
            used = folder_of(target)
            if allowed is not None and used not in allowed:
                who = folder or path
                reports.append(f"src/{path}:{number}: {who} includes {target}, but {who} may "
                               f"use only {', '.join(allowed)}")
        for number, name in named_files(src, path):
            reports.append(f"src/{path}:{number}: a comment names {name}, which is no file")
    for cycle in find_cycles(edges):
        steps = " -> ".join(cycle)
        first = lines[(cycle[0], cycle[1])]
        reports.append(f"src/{cycle[0]}:{first}: includes form a cycle: {steps}")
    return sorted(reports)


def main(argv):
    if len(argv) > 2:
        print("usage: check_layers.py [SRC_DIR]", file=sys.stderr)
        return 2
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src")
    src = os.path.normpath(argv[1] if len(argv) == 2 else default)
    if not os.path.isdir(src):
        print(f"check_layers.py: no folder {src}", file=sys.stderr)
        return 2
    reports = check(src)
    for report in reports:
        print(report)
    if reports:
        print(f"{len(reports)} layering problem(s) in {src}", file=sys.stderr)
        return 1
    print(f"The includes of {src} keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
