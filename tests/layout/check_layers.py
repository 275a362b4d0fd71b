#!/usr/bin/env python3
"""Checks that host/ keeps its layers: a folder includes only from folders below it.

The order is the one host/CMakeLists.txt describes; a folder not listed here fails the check, so
that a new folder is placed on purpose.
"""
import pathlib
import re
import sys

LAYERS = ["table", "platform", "encoding", "database", "filter", "values", "writers", "output", "input",
          "export", "cli"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"host/([a-z_]+)/')


def main() -> int:
    root = pathlib.Path(__file__).resolve().parents[2] / "host"
    rank = {name: i for i, name in enumerate(LAYERS)}
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c"):
            continue
        folder = path.relative_to(root).parts[0]
        if folder not in rank:
            faults.append(f"{path.relative_to(root.parent)}: folder {folder}/ has no layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and rank.get(match.group(1), len(LAYERS)) > rank[folder]:
                faults.append(f"{path.relative_to(root.parent)}:{number}: {folder}/ includes "
                              f"{match.group(1)}/, a layer above it")
    for fault in faults:
        print(fault)
    print(f"host layers: {len(faults)} upward includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
