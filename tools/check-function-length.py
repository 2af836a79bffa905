#!/usr/bin/env python3
"""Checks that no function in the program's sources is longer than 80 lines.

A long function is a sign that it does several things; each is then easier
to read, test and change as a function of its own. Function extents come
from universal-ctags (its end: field). Every function over the limit is
reported with its file, line and length, and the check fails.

    tools/check-function-length.py [SRC_FOLDER] [LIMIT]   (default: src beside tools/, 80)
"""
import pathlib
import subprocess
import sys


def main() -> int:
    here = pathlib.Path(__file__).resolve().parent
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here.parent / "src"
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 80
    tags = subprocess.run(
        ["ctags", "--fields=+ne", "--kinds-c++=f", "--languages=C++", "-R", "-o", "-", str(src)],
        check=True, capture_output=True, text=True).stdout
    long_ones = []
    for row in tags.splitlines():
        cells = row.split("\t")
        fields = dict(c.split(":", 1) for c in cells[3:] if ":" in c)
        if "line" not in fields or "end" not in fields:
            continue
        length = int(fields["end"]) - int(fields["line"]) + 1
        if length > limit:
            long_ones.append((cells[1], int(fields["line"]), cells[0], length))
    for path, line, name, length in sorted(long_ones):
        print(f"{path}:{line}: {name} is {length} lines long (limit {limit})")
    if long_ones:
        return 1
    print(f"no function over {limit} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
