#!/usr/bin/env python3
"""Checks that every room of the program includes only the rooms beneath it.

Usage: include_graph.py <source tree>. Prints each include that reaches a room its own room may not
use, and the room graph as found; exits 1 when an include runs the wrong way or a source file stands
in a room the table does not know.
"""
import pathlib
import re
import sys

# What each room may include besides itself, from the ground up.
ALLOWED = {
    "base": set(),
    "diagnostics": {"base"},
    "contract": {"base"},
    "database": {"base", "diagnostics"},
    "service": {"base", "diagnostics", "contract", "database"},
    "web/http": {"base", "diagnostics"},
    "web/soap": {"base", "diagnostics", "contract", "web/http"},
    "web/wsdl": {"base", "diagnostics", "contract", "web/http", "web/soap"},
    "web": {"base", "diagnostics", "contract", "service", "web/http", "web/soap", "web/wsdl"},
    "app": {"base", "diagnostics", "contract", "database", "service", "web", "web/http", "web/soap", "web/wsdl"},
}
OUTSIDE_THE_PROGRAM = {"tests", "bench", "fuzz", "build", "cmake", "docs", "packaging", "scripts"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def room_of(path: pathlib.PurePosixPath) -> str:
    parts = path.parts
    if parts[0] == "web" and len(parts) > 2:
        return f"web/{parts[1]}"
    return parts[0]


def main() -> int:
    top = pathlib.Path(sys.argv[1])
    wrong, edges = [], {}
    for file in sorted(top.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        relative = pathlib.PurePosixPath(file.relative_to(top).as_posix())
        if relative.parts[0] in OUTSIDE_THE_PROGRAM or relative.parts[0].startswith(("build", ".")) or len(relative.parts) < 2:
            continue
        room = room_of(relative)
        if room not in ALLOWED:
            wrong.append(f"{relative}: stands in a room the table does not know ({room})")
            continue
        for included in INCLUDE.findall(file.read_text(encoding="utf-8")):
            target = pathlib.PurePosixPath(included)
            if len(target.parts) < 2:
                continue  # a header beside the file or of a platform folder
            other = room_of(target)
            if other == room or other not in ALLOWED:
                continue
            edges.setdefault(room, set()).add(other)
            if other not in ALLOWED[room]:
                wrong.append(f"{relative}: includes {included}, but {room} may not use {other}")
    for room in ALLOWED:
        print(f"{room:12} -> {', '.join(sorted(edges.get(room, ()))) or '-'}")
    for line in wrong:
        print("WRONG WAY:", line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
