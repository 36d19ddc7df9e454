#!/usr/bin/env python3
"""The workbench's folders are layers: a file may include headers of its own
folder and of folders below it, never of a folder above. Headers are found by
their bare name, as the targets' include directories make them visible.

check_layers.py WORKBENCH_DIR: prints every upward include; exit 1 if any.
"""
import os
import re
import sys

# Top first. Folders on one line are side by side and include neither other.
LAYERS = [
    ["app"],
    ["mainwindow"],
    ["examples", "feedback", "forms"],
    ["capturefiles"],
    ["capture"],
    ["views"],
    ["devices"],
    ["design"],
    ["physics"],
    ["resources"],
]
RANK = {folder: depth for depth, row in enumerate(LAYERS) for folder in row}
INCLUDE = re.compile(r'\s*#\s*include\s*[<"]([^">]+)[">]')


def folder_of(root, path):
    return os.path.relpath(path, root).split(os.sep)[0]


def main(root):
    headers = {}
    sources = []
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            if name.endswith(".h"):
                headers.setdefault(name, set()).add(folder_of(root, path))
            if name.endswith((".h", ".cpp")):
                sources.append(path)
    unknown = {folder_of(root, p) for p in sources} - RANK.keys()
    if unknown:
        print("folders without a layer:", ", ".join(sorted(unknown)))
        return 1
    upward = []
    for path in sorted(sources):
        here = folder_of(root, path)
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                for there in headers.get(os.path.basename(match.group(1)), ()):
                    if there != here and RANK[there] <= RANK[here]:
                        upward.append(f"{os.path.relpath(path, root)}:{number}: {here} -> {there} "
                                      f"({match.group(1)})")
    for line in upward:
        print(line)
    print(f"{len(sources)} files, {len(upward)} includes against the layers")
    return 1 if upward else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
