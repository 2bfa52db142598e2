#!/usr/bin/env python3
"""The folders' dependencies point one way.

Checks, for every folder that is a library:
- the folders its code includes are exactly the folders its CMake library declares;
- the declared graph has no cycle;
- <jni.h> is included only in host/ (and in platform's Android files);
- the README's dependency block (under "### Layout") is the declared graph.
Usage: folder_graph.py SOURCE_DIR FOLDER_DEPS_FILE
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z_]+)/')
JNI = re.compile(r'\s*#\s*include\s+<jni\.h>')
SKIPPED = {"tests", "bench", "fuzz"}


def declared_graph(path):
    graph = {}
    for line in open(path):
        name, _, deps = line.partition(":")
        if name.strip():
            graph[name.strip()] = set(deps.split())
    return graph


def code_files(root, folder):
    for directory, subdirectories, files in os.walk(os.path.join(root, folder)):
        subdirectories[:] = [d for d in subdirectories if d not in SKIPPED]
        for name in files:
            if name.endswith((".h", ".hpp", ".c", ".cc", ".cpp")):
                yield os.path.join(directory, name)


def included_folders(root, folder, folders):
    used = {}
    for path in code_files(root, folder):
        for number, line in enumerate(open(path, errors="replace"), 1):
            match = INCLUDE.match(line)
            if match and match.group(1) != folder and match.group(1) in folders:
                used.setdefault(match.group(1), f"{os.path.relpath(path, root)}:{number}")
    return used


def jni_outside_host(root, folders):
    found = []
    for folder in folders:
        for path in code_files(root, folder):
            relative = os.path.relpath(path, root)
            if folder == "host" or (folder == "platform" and "_android" in relative):
                continue
            if any(JNI.match(line) for line in open(path, errors="replace")):
                found.append(relative)
    return found


def cycle(graph):
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for dep in sorted(graph.get(node, ())):
            if state.get(dep) == "open":
                return trail + [node, dep]
            if dep not in state:
                found = visit(dep, trail + [node])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def readme_graph(root):
    text = open(os.path.join(root, "README.md")).read()
    section = text.split("### Layout", 1)[1] if "### Layout" in text else ""
    block = re.search(r"```text\n(.*?)```", section, re.S)
    graph = {}
    if block:
        for line in block.group(1).splitlines():
            name, arrow, deps = line.partition("->")
            if arrow:
                graph[name.strip()] = {d.strip() for d in deps.split(",") if d.strip()}
    return graph


def main():
    root, deps_file = sys.argv[1], sys.argv[2]
    graph = declared_graph(deps_file)
    folders = set(graph)
    faults = []
    for folder in sorted(folders):
        used = included_folders(root, folder, folders)
        for extra in sorted(set(used) - graph[folder]):
            faults.append(f"{folder} includes {extra} without declaring it ({used[extra]})")
        for unused in sorted(graph[folder] - set(used)):
            faults.append(f"{folder} declares {unused} but includes nothing of it")
    found = cycle(graph)
    if found:
        faults.append("cycle: " + " -> ".join(found))
    for path in jni_outside_host(root, folders):
        faults.append(f"<jni.h> outside host/: {path}")
    documented = readme_graph(root)
    if documented != graph:
        for folder in sorted(folders | set(documented)):
            if documented.get(folder) != graph.get(folder):
                faults.append(f"README layout says {folder} -> {sorted(documented.get(folder, []))}, "
                              f"CMake says {sorted(graph.get(folder, []))}")
    for fault in faults:
        print(fault)
    print(f"{len(folders)} folders checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
