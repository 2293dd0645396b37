#!/usr/bin/env python3
"""Fails when a program loads a library it must do without.

    python3 linkedlibs.py <program> <forbidden name>...

Runs ldd on the program and names every loaded library whose file name starts
with one of the forbidden names (e.g. "libQt6Widgets"); exits 1 if there is
one, 0 otherwise, 2 when ldd cannot read the program.
"""
import os
import subprocess
import sys


def loaded_libraries(program):
    result = subprocess.run(['ldd', program], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        print(f'linkedlibs: ldd {program} failed: {result.stderr.strip()}', file=sys.stderr)
        sys.exit(2)
    names = []
    for line in result.stdout.splitlines():
        first = line.split()[0] if line.split() else ''
        names.append(os.path.basename(first))
    return names


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, forbidden = argv[1], argv[2:]
    found = [name for name in loaded_libraries(program) if name.startswith(tuple(forbidden))]
    for name in found:
        print(f'{os.path.basename(program)} loads {name}')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
