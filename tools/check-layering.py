#!/usr/bin/env python3
"""Checks that every folder under src/ includes only the folders it may.

Each folder is one library; the table below is the layering of the program,
bottom up. An #include "folder/file.h" from a folder that may not include
that folder is reported with its file and line, and the check fails.
Includes of a folder's own files are always allowed.

    tools/check-layering.py [SRC_FOLDER]      (default: src beside tools/)
"""
import pathlib
import re
import sys

ALLOWED = {
    "base": set(),
    "cipher": {"base"},
    "container": {"base", "cipher"},
    "keys": {"base", "cipher", "container"},
    "settings": {"base"},
    "platform": {"base"},
    "actions": {"base", "platform"},
    "app": {"base", "cipher", "container", "keys", "settings", "platform", "actions"},
    "ui": {"base", "cipher", "container", "keys", "settings", "platform", "actions", "app"},
    "cli": {"base", "cipher", "container", "keys", "settings", "platform", "actions", "app"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"} or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in ALLOWED:
            problems.append(f"{path}: folder '{folder}' is not in the layering table")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target == folder or target in ALLOWED[folder]:
                continue
            problems.append(f"{path}:{number}: {folder} may not include {target} ({line.strip()})")
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering: {len(problems)} include(s) break the table")
        return 1
    print("layering: every include keeps to the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
