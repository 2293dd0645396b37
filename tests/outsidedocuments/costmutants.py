#!/usr/bin/env python3
"""Takes away one cap of the outside XML readers at a time and runs the cost
law's shapes of tokens against it: each cap must make some case fail.

    python3 tests/outsidedocuments/costmutants.py [BUILD] [MUTANT ...]

BUILD is the sanitizer test build (build-test by default). Each mutant is a
change to one line of the sources, made for its run and undone after it
(with git checkout, also when the run fails or is interrupted): run it in a
worktree with no changes of its own to these files. Prints, for each mutant,
the cases that failed.
"""
import os
import re
import signal
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HUGE = "qsizetype(1) << 40"

# name: (file, line as it is, line with the cap taken away, the shapes it
# is tried with)
MUTANTS = {
    "markupBytes": ("queryapi/outsidexmldoor.cpp",
                    "case Token::Markup:\n            return outsidexmllimits::markupBytes;",
                    f"case Token::Markup:\n            return {HUGE};", ["attribute_value_length"]),
    "cdataBytes": ("queryapi/outsidexmldoor.cpp", "return outsidexmllimits::cdataBytes;", f"return {HUGE};",
                   ["cdata_section_length"]),
    "commentBytes": ("queryapi/outsidexmldoor.cpp", "return outsidexmllimits::commentBytes;", f"return {HUGE};",
                     ["comment_length"]),
    "instructionBytes": ("queryapi/outsidexmldoor.cpp", "return outsidexmllimits::instructionBytes;",
                         f"return {HUGE};", ["instruction_length"]),
    "total CommentBytes": ("queryapi/outsidedocumentbudget.cpp",
                           "limits[OutsideCost::CommentBytes] = 1 * mebibyte;",
                           "limits[OutsideCost::CommentBytes] = 1024 * 1024 * mebibyte;", ["comments_at_cap"]),
    "total CDataBytes": ("queryapi/outsidedocumentbudget.cpp",
                         "limits[OutsideCost::CDataBytes] = 1 * mebibyte;",
                         "limits[OutsideCost::CDataBytes] = 1024 * 1024 * mebibyte;", ["cdata_sections_at_cap"]),
    "total InstructionBytes": ("queryapi/outsidedocumentbudget.cpp",
                               "limits[OutsideCost::InstructionBytes] = 64 * 1024;",
                               "limits[OutsideCost::InstructionBytes] = 1024 * 1024 * mebibyte;",
                               ["instructions_at_cap"]),
    "feed cut": ("queryapi/outsidexmlreader.cpp", "const qint64 openToken = m_door.openTokenStart();",
                 "const qint64 openToken = -1;",
                 ["attribute_value_length", "cdata_section_length", "comment_length", "instruction_length"]),
    "pictureMarkupBytes": ("queryapi/outsidexmldoor.cpp", "m_markupCap = outsidexmllimits::pictureMarkupBytes;",
                           "m_markupCap = outsidexmllimits::markupBytes;", ["attribute_value_length"]),
    "file list lines": ("queryapi/bsp/templatefilelist.h",
                        "inline constexpr qsizetype maxFileListLinesPerReading = 2048;",
                        "inline constexpr qsizetype maxFileListLinesPerReading = qsizetype(1) << 40;",
                        ["file_list_lines_past_cap"]),
}

# COST_MUTANT_READERS, names of readers separated by commas, narrows the
# cases run to theirs.
READERS = [name for name in os.environ.get("COST_MUTANT_READERS", "").split(",") if name]
SHARDS = 6
CORES = "2-7"


def case_filter(shapes: list[str]) -> str:
    if not READERS:
        return ":".join(f"*_{shape}" for shape in shapes)
    return ":".join(f"*/{reader}_{shape}" for reader in READERS for shape in shapes)


def run_law(build: Path, shapes: list[str]) -> list[str]:
    program = build / "tests" / "outsidedocuments_test"
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="quarantine_size_mb=16",
                       LSAN_OPTIONS=f"suppressions={ROOT / 'tests' / 'lsan.supp'}:print_suppressions=0",
                       GTEST_TOTAL_SHARDS=str(SHARDS))
    shards = [subprocess.Popen(["taskset", "-c", CORES, str(program), f"--gtest_filter={case_filter(shapes)}"],
                               env=dict(environment, GTEST_SHARD_INDEX=str(index)),
                               cwd=build / "tests" / "outsidedocuments",
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
              for index in range(SHARDS)]
    failed = set()
    for shard in shards:
        output, _ = shard.communicate()
        failed.update(re.findall(r"^\[  FAILED  \] Readers/OutsideDocumentCost\.\w+/(\w+),", output, re.M))
    return sorted(failed)


def build_law(build: Path) -> None:
    subprocess.run(["taskset", "-c", CORES, "cmake", "--build", str(build), "-j4", "--target",
                    "outsidedocuments_test"], check=True, stdout=subprocess.DEVNULL)


def main() -> int:
    # Interrupted, the change is still undone.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    arguments = sys.argv[1:]
    build = ROOT / "build-test"
    if arguments and arguments[0] not in MUTANTS:
        build = Path(arguments.pop(0)).resolve()
    every_shape = sorted({shape for *_, shapes in MUTANTS.values() for shape in shapes})
    build_law(build)
    print(f"no mutant: {' '.join(run_law(build, every_shape)) or 'none failed'}", flush=True)
    for name in arguments or MUTANTS:
        path, line, mutated, shapes = MUTANTS[name]
        source = ROOT / path
        text = source.read_text()
        if text.count(line) != 1:
            print(f"{name}: the line to change is not in {path} once", flush=True)
            return 1
        try:
            source.write_text(text.replace(line, mutated))
            build_law(build)
            failed = run_law(build, shapes)
        finally:
            subprocess.run(["git", "-C", str(ROOT), "checkout", "--", path], check=True)
        print(f"{name}: {len(failed)} failed: {' '.join(failed) if failed else 'NONE'}", flush=True)
    build_law(build)
    return 0


if __name__ == "__main__":
    sys.exit(main())
