#!/usr/bin/env python3
"""Runs the file-system call check on each row of its table of fixtures.

    python3 treecalls_rows.py <check script> <rows folder>

Each source of the folder (with the header of the same name beside it) is
one row: a line that ends in the comment `expect: <kind>[, <kind>...]` must
be reported with those kinds, and nothing else. A row with such lines must
make the check exit 1, a row without any must make it exit 0. Prints every
row that fails, with what the check printed; exits 1 if one does, 0
otherwise.
"""
import os
import re
import subprocess
import sys

EXPECT = re.compile(r'//\s*expect:\s*(.+?)\s*$')
HEADERS = ('.h', '.hh', '.hpp')


def expected_lines(folder, names):
    lines = set()
    for name in names:
        with open(os.path.join(folder, name), encoding='utf-8') as source:
            for number, text in enumerate(source, 1):
                mark = EXPECT.search(text)
                if mark:
                    lines.update(f'{name}:{number}: {kind.strip()}' for kind in mark.group(1).split(','))
    return lines


def rows(folder):
    """{stem: [file names]}: a source with its header."""
    found = {}
    for name in sorted(os.listdir(folder)):
        found.setdefault(os.path.splitext(name)[0], []).append(name)
    return found


def run_row(check, folder, names):
    """The fault of the row, or None."""
    expected = expected_lines(folder, names)
    done = subprocess.run([sys.executable, check, folder, os.devnull] + names, check=False,
                          capture_output=True, text=True)
    reported = {line for line in done.stdout.splitlines() if re.match(r'[^ ]+:\d+: ', line)}
    code = 1 if expected else 0
    if done.returncode != code:
        return f'exit code {done.returncode}, expected {code}\n{done.stdout}{done.stderr}'
    if reported != expected:
        missed = ''.join(f'  not reported: {line}\n' for line in sorted(expected - reported))
        extra = ''.join(f'  not expected: {line}\n' for line in sorted(reported - expected))
        return missed + extra
    return None


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    check, folder = argv[1], argv[2]
    failed = 0
    for stem, names in rows(folder).items():
        if all(name.endswith(HEADERS) for name in names):
            continue
        fault = run_row(check, folder, names)
        if fault:
            failed += 1
            print(f'FAIL {stem}: {fault}')
        else:
            print(f'ok   {stem}')
    print(f'{failed} row(s) failed' if failed else 'all rows pass')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
