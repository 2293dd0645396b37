#!/usr/bin/env python3
"""Checks scripts/test-report.sh on a recorded ctest run.

    python3 testreport.py <source root>

The fixture's log holds an entry named with a blank, a failed and a timed
out one, and output that imitates ctest's own lines (a test time, an end of
output, another entry's start and end). The report reads it from a build
folder whose name holds blanks and shell syntax, given by its whole path
and relative to the current folder with a leading '-', and must list the
three slowest entries by their real times.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

EXPECTED = """\
test-report: the slowest 3 of 4 entries of the ctest run started Dec 16 04:02 UTC:
    300.00 s  slow  (Failed)
     61.07 s  a b/0
      0.02 s  fails  (Failed)
"""


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    fixture = root / "tests" / "checks" / "testreport_fixture" / "LastTest.log"
    failures = []
    with tempfile.TemporaryDirectory() as temporary:
        name = "-a build; $(touch x) 'folder'"
        build = pathlib.Path(temporary) / name
        (build / "Testing" / "Temporary").mkdir(parents=True)
        shutil.copyfile(fixture, build / "Testing" / "Temporary" / "LastTest.log")
        for given in (str(build), name):
            run = subprocess.run(["bash", str(root / "scripts" / "test-report.sh"), given, "3"],
                                 capture_output=True, text=True, check=False, cwd=temporary)
            if run.returncode != 0:
                failures.append(f"{given}: exit code {run.returncode}: {run.stderr}")
            if run.stdout != EXPECTED:
                failures.append(f"{given}: the report:\n{run.stdout}\nexpected:\n{EXPECTED}")
        stray = sorted(path.name for path in pathlib.Path(temporary).iterdir() if path != build)
    if stray:
        failures.append(f"the folder's name ran as a command: {stray}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
