#!/usr/bin/env python3
"""Runs a command and says whether it exited with the code expected.

    python3 exitcode.py <expected code> <program> [<argument>...]

Passes the command's output through, then prints "exit code <n>, as
expected" and exits 0, or "exit code <n>, expected <m>" and exits 1. For the
ctest entries of a check that must fail in a given way: their pass
expression names the lines the check must print and this last line, so that
output and exit code are both held (a check that crashes exits 1 as well).
"""
import subprocess
import sys


def main(argv):
    if len(argv) < 3 or not argv[1].isdigit():
        print(__doc__.strip(), file=sys.stderr)
        return 2
    expected = int(argv[1])
    sys.stdout.flush()
    code = subprocess.run(argv[2:], check=False).returncode
    sys.stdout.flush()
    if code == expected:
        print(f'exit code {code}, as expected')
        return 0
    print(f'exit code {code}, expected {expected}')
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
