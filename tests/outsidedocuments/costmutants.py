#!/usr/bin/env python3
"""Takes away one cap of the outside readers at a time and runs the cost law's
shapes against it: each cap must make some case fail.

    python3 tests/outsidedocuments/costmutants.py [BUILD] [MUTANT ...]

BUILD is the sanitizer test build (build-test by default). Each mutant is a
change to lines of the sources, one or several files, made for its run and
undone after it (with git checkout, also when the run fails or is
interrupted): run it in a worktree with no changes of its own to these
files. Prints, for each mutant, the cases that failed.
"""
import os
import re
import signal
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HUGE = "qsizetype(1) << 40"

# The shapes of cells that span rows and columns, alone and nested.
RICH_TEXT_SPANS = [f"rich_text_{spans}{around}" for spans in ("column_spans", "row_spans", "spans")
                   for around in ("", "_in_tables", "_in_list_items")]

# The shapes of items of script and direction, alone and nested.
RICH_TEXT_RUNS = [f"rich_text_{runs}{around}" for runs in ("right_to_left_marks", "alternating_scripts")
                  for around in ("", "_in_tables", "_in_list_items")]

# The count of elements of a text taken away.
RICH_TEXT_ELEMENT_COUNT = ("toolkit/widgets/richtextsubset.h", "inline constexpr qint64 mostRichTextElements = 4096;",
                           "inline constexpr qint64 mostRichTextElements = qint64(1) << 40;")

# name: (file, line as it is, line with the cap taken away, the shapes it
# is tried with), or, for caps taken away together: ([(file, line as it is,
# line with the cap taken away), ...], the shapes)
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
    # Each kind's limits of size, lifted to about the former 256 MiB: the
    # documents past the caps of the kind's readers are then read whole.
    # "caps" runs the cases at the caps instead of shapes.
    "part file limits": ("queryapi/outsidedocumentbudget.cpp",
                         "return sizedAfter(largestoutsidedocuments::partFile, partFileMargin);",
                         "return sizedAfter(largestoutsidedocuments::partFile, 256);", ["caps"]),
    "device view limits": ("queryapi/outsidedocumentbudget.cpp",
                           "return sizedAfter(largestoutsidedocuments::deviceView, deviceViewMargin);",
                           "return sizedAfter(largestoutsidedocuments::deviceView, 2048);", ["caps"]),
    "manifest limits": ("queryapi/outsidedocumentbudget.cpp",
                        "return sizedAfter(largestoutsidedocuments::manifest, manifestMargin);",
                        "return sizedAfter(largestoutsidedocuments::manifest, 64);", ["caps"]),
    "feed cut": ("queryapi/outsidexmlreader.cpp", "const qint64 openToken = m_door.openTokenStart();",
                 "const qint64 openToken = -1;",
                 ["attribute_value_length", "cdata_section_length", "comment_length", "instruction_length"]),
    # The rich-text rebuild's subset: nesting, tables, lengths, backgrounds.
    "rich text depth": ("toolkit/widgets/richtextsubset.h", "inline constexpr int mostNestedElements = 32;",
                        "inline constexpr int mostNestedElements = 1 << 30;", ["rich_text_unclosed_elements"]),
    # The count of elements bounds their depth too: both taken away.
    "rich text depth and count": ("toolkit/widgets/richtextsubset.h",
                                  "inline constexpr int mostNestedElements = 32;\n"
                                  "inline constexpr qint64 mostRichTextElements = 4096;",
                                  "inline constexpr int mostNestedElements = 1 << 30;\n"
                                  "inline constexpr qint64 mostRichTextElements = qint64(1) << 40;",
                                  ["rich_text_unclosed_elements"]),
    # Tables inside a cell written as tables, not as lines of text.
    "rich text table depth": ("toolkit/widgets/richtextsubset.h", "inline constexpr int mostNestedTables = 1;",
                              "inline constexpr int mostNestedTables = 1 << 30;",
                              ["rich_text_nested_tables", "rich_text_spans_in_tables"]),
    "rich text clamps": ("toolkit/widgets/richtextsubset.cpp",
                         "const qreal value = std::clamp(length.value, bound.negative ? -most : 0.0, most);",
                         "const qreal value = length.value;", ["rich_text_block_lengths"]),
    "rich text backgrounds": ("toolkit/widgets/richtextsubset.cpp",
                              "if (++m_backgrounds > m_rules.mostPictures)\n                return std::nullopt;\n            return value;\n        }\n        if (isPictureReference",
                              "if (false)\n                return std::nullopt;\n            return value;\n        }\n        if (isPictureReference",
                              ["rich_text_refused_backgrounds"]),
    # The grids of a text's tables counted neither against their cells nor
    # against the budget.
    "rich text grid": ("toolkit/widgets/richtextsubset.cpp",
                       "const qint64 cellsLeft = mostTableCells - m_tableCells;\n"
                       "        const auto fits = [&](qint64 grid) {\n"
                       "            return grid <= cellsLeft && m_cost + grid * gridCellWeight <= mostLayoutCost;",
                       "const qint64 cellsLeft = qint64(1) << 40;\n"
                       "        const auto fits = [&](qint64 grid) {\n"
                       "            return grid >= 0;", RICH_TEXT_SPANS),
    # The spans of a table clamped to 64, as before, not to its rows and
    # columns. The grid charged is the one the clamped spans make, so that a
    # looser clamp charges more and shows less: no cost case fails under it.
    # What it shows is the table's grid: RichTextRebuild.TablesKeepTheirGridSmall
    # (tests/gui/richtext_test.cpp) fails under it.
    "rich text span clamp": ("toolkit/widgets/richtextsubset.cpp",
                             "cell.columns = std::clamp(cell.columns, 1, std::max(1, columnsHeld - column));\n"
                             "        cell.rows = std::clamp(cell.rows, 1, rows - row);",
                             "cell.columns = std::clamp(cell.columns, 1, 64);\n"
                             "        cell.rows = std::clamp(cell.rows, 1, 64);",
                             RICH_TEXT_SPANS + ["rich_text_spans_past_the_table"]),
    # Every element weighs a letter, as the count of elements alone bounded
    # them before; that count taken away too, as it bounds elements on its
    # own.
    "rich text weights": ([("toolkit/widgets/richtextsubset.cpp",
                            "constexpr qint64 inlineWeight = 64;\nconstexpr qint64 blockWeight = 64;\n"
                            "constexpr qint64 tableWeight = 64;\nconstexpr qint64 tablePartWeight = 8;",
                            "constexpr qint64 inlineWeight = 1;\nconstexpr qint64 blockWeight = 1;\n"
                            "constexpr qint64 tableWeight = 1;\nconstexpr qint64 tablePartWeight = 1;"),
                           RICH_TEXT_ELEMENT_COUNT],
                          RICH_TEXT_SPANS + ["rich_text_unclosed_elements", "rich_text_nested_tables",
                                             "rich_text_elements_in_a_cell", "rich_text_bold_word_cells",
                                             "rich_text_bold_word_siblings"]),
    # The count of elements alone: the budget holds them.
    "rich text element count": ([RICH_TEXT_ELEMENT_COUNT],
                                ["rich_text_bold_word_siblings", "rich_text_elements_in_a_cell",
                                 "rich_text_bold_word_cells"]),
    # Letters Qt starts a block at weigh a letter, not a paragraph.
    "rich text block letters": ("toolkit/widgets/richtextsubset.cpp",
                                "return isBlockLetter(letter)\n               || (!m_linesKeptAt.empty()",
                                "return false\n               && (!m_linesKeptAt.empty()",
                                ["rich_text_paragraph_separators"]),
    # Changes of script and direction weigh nothing over their letters.
    "rich text runs": ("toolkit/widgets/richtextsubset.cpp", "constexpr qint64 runWeight = 24;",
                       "constexpr qint64 runWeight = 0;", RICH_TEXT_RUNS),
    # The rest past the budget, plain, charged nothing: only the letters'
    # cap bounds it.
    "rich text plain rest": ("toolkit/widgets/richtextsubset.h",
                             "inline constexpr qint64 mostPlainRestCost = mostLayoutCost / 8;",
                             "inline constexpr qint64 mostPlainRestCost = qint64(1) << 40;", ["rich_text_plain_rest"]),
    # Rows of a table made lines of text weigh a row's tag or a letter, not
    # the line each is to Qt.
    "rich text rows as lines": ("toolkit/widgets/richtextsubset.cpp",
                                "if (line && !passed && !charge(blockWeight - tablePartWeight))",
                                "if (line && !passed && !charge(0))", ["rich_text_rows_as_lines"]),
    "rich text flattened rows": ("toolkit/widgets/richtextsubset.cpp",
                                 "if (!charge(lines == u\"<br>\" ? inCell * blockWeight : letterWeight(LetterKind::Plain, tableDepth()))) {",
                                 "if (!charge(letterWeight(LetterKind::Plain, tableDepth()))) {",
                                 ["rich_text_flattened_rows"]),
    # A tab where lines are kept weighs a letter, not the run Qt makes of it.
    "rich text kept tabs": ("toolkit/widgets/richtextsubset.cpp",
                            "constexpr qint64 keptTabWeight = 32;", "constexpr qint64 keptTabWeight = 1;",
                            ["rich_text_kept_tabs"]),
    # Letters weigh the same at any size.
    "rich text letter sizes": ("toolkit/widgets/richtextsubset.cpp",
                               "return qint64(std::ceil(scale * scale));", "return qint64(1);",
                               ["rich_text_large_letters"]),
    # Letters weigh the same however far their lines are indented.
    "rich text indents": ("toolkit/widgets/richtextsubset.cpp",
                          "return size * std::max<qint64>(m_windowWidth, qint64((labelLinePixels + indent) / room));",
                          "return size * m_windowWidth;", ["rich_text_indented_letters"]),
    # Letters past the deepest indent weigh a label's width, not the
    # window's, which grows as wide for every line. Seen failing in an
    # optimised build (the tool tip's window, 7.4 times the text at the
    # budget).
    "rich text window width": ("toolkit/widgets/richtextsubset.cpp",
                               "const qint64 width = qint64((labelLinePixels + indent) / labelLinePixels);",
                               "const qint64 width = 1;", ["rich_text_indented_letters"]),
    # Letters weigh the same on lines of any height. Seen failing in an
    # optimised build (the tool tip's window, 7 times the text at the
    # budget); under the sanitizers the rebuild's own cost hides it.
    "rich text line heights": ("toolkit/widgets/richtextsubset.cpp",
                               "return 1 + qint64(std::max<qreal>(pixels, 0) / usualLinePixels);",
                               "return qint64(1);", ["rich_text_tall_lines"]),
    # Lines a multiple of their font's weigh as usual lines, and a table's
    # cells, fixed wide or padded and spaced apart, widen no window. Each
    # seen failing in an optimised build (the tool tip's window).
    "rich text line height multiples": ("toolkit/widgets/richtextsubset.cpp",
                                        "return std::max<qint64>(1, qint64(std::ceil(times)));",
                                        "return qint64(1);", ["rich_text_lines_times_their_font"]),
    "rich text fixed widths": ("toolkit/widgets/richtextsubset.cpp",
                               "const qreal fixed = fixedWidthOf(attributes);", "const qreal fixed = 0;",
                               ["rich_text_after_wide_cells"]),
    "rich text cell room": ("toolkit/widgets/richtextsubset.cpp",
                            "table.fixedRowWidth += fixed + table.cellRoom + indent;",
                            "table.fixedRowWidth += fixed;", ["rich_text_after_padded_cells"]),
    # Borders, and lengths in em, a style sets take no room in a cell or a
    # block. Seen failing in an optimised build (the board pane, 6.6 times
    # the text at the budget).
    "rich text styled room": ([("toolkit/widgets/richtextsubset.cpp",
                                "return length.value * usualLetterPixels;", "return 0;"),
                               ("toolkit/widgets/richtextsubset.cpp",
                                "|| property == u\"border\"\n", "|| false\n")],
                              ["rich_text_after_styled_cells"]),
    # Every table and picture floats as asked.
    "rich text floats": ("toolkit/widgets/richtextsubset.cpp", "constexpr int mostFloats = 8;",
                         "constexpr int mostFloats = 1 << 30;", ["rich_text_floated_tables"]),
    # Pictures: one picture's scans and PNG metadata, rich text's pictures
    # and pixels over a document.
    "jpegScans": ("queryapi/outsiderasterpicture.h", "inline constexpr int jpegScans = 32;",
                  "inline constexpr int jpegScans = 1 << 30;", ["jpeg_scans"]),
    "pngMetadataBytes": ("queryapi/outsiderasterpicture.h", "inline constexpr qint64 pngMetadataBytes = 16 * 1024;",
                         f"inline constexpr qint64 pngMetadataBytes = {HUGE};", ["png_text_chunks"]),
    "rich-text Pictures": ("queryapi/outsidedocumentbudget.cpp", "limits[OutsideCost::Pictures] = 16;",
                           "limits[OutsideCost::Pictures] = 1 << 30;", ["small_pictures_per_rich_text_document"]),
    "rich-text Pixels": ("queryapi/outsidedocumentbudget.cpp", "limits[OutsideCost::Pixels] = 2048 * 2048;",
                         f"limits[OutsideCost::Pixels] = {HUGE};", ["pictures_per_rich_text_document"]),
    "pictureMarkupBytes": ("queryapi/outsidexmldoor.cpp", "m_markupCap = outsidexmllimits::pictureMarkupBytes;",
                           "m_markupCap = outsidexmllimits::markupBytes;", ["picture_attribute_value_length"]),
    "rich text letters": ("toolkit/widgets/richtextsubset.cpp",
                          "if (m_letters >= mostRichTextLetters) {",
                          "if (false) {", ["caps"]),
    # The letters of rich text: a letter's marks and the bidirectional
    # embeddings, overrides and isolates of a text, by their shapes and at
    # the caps.
    "marks per letter": ("toolkit/widgets/richtextletters.h", "inline constexpr int mostMarksPerLetter = 8;",
                         "inline constexpr int mostMarksPerLetter = 1 << 30;",
                         ["rich_text_marks", "rich_text_marks_in_tables", "rich_text_marks_in_list_items"]),
    "bidi count": ("toolkit/widgets/richtextletters.h", "inline constexpr int mostBidiControls = 64;",
                   "inline constexpr int mostBidiControls = 1 << 30;",
                   ["rich_text_isolates", "rich_text_isolates_in_tables", "rich_text_isolates_in_list_items",
                    "rich_text_isolated_letters"]),
    "marks per letter at the caps": ("toolkit/widgets/richtextletters.h",
                                     "inline constexpr int mostMarksPerLetter = 8;",
                                     "inline constexpr int mostMarksPerLetter = 1 << 30;", ["caps"]),
    "bidi count at the caps": ("toolkit/widgets/richtextletters.h", "inline constexpr int mostBidiControls = 64;",
                               "inline constexpr int mostBidiControls = 1 << 30;", ["caps"]),
    "file list lines": ("queryapi/bsp/templatefilelist.h",
                        "inline constexpr qsizetype maxFileListLinesPerReading = 2048;",
                        "inline constexpr qsizetype maxFileListLinesPerReading = qsizetype(1) << 40;",
                        ["file_list_lines_past_cap"]),
    # The caps of JSON files and of one picture, and rich text's elements,
    # tried at the caps: a document past them is read whole. Rich text's
    # pictures, pixels and tables cost little at 4 times their caps: the
    # shapes above catch them.
    "propsJson file size": ("queryapi/wholefileread.h", "inline constexpr qint64 propsJson = 4 * 1024 * 1024;",
                            f"inline constexpr qint64 propsJson = {HUGE};", ["caps"]),
    "capabilitiesManifest file size": ("queryapi/manifests/capabilitiesmanifest.cpp",
                                       "if (bytes.size() > readcaps::capabilitiesManifest) {",
                                       f"if (bytes.size() > {HUGE}) {{", ["caps"]),
    "picture pixels": ("queryapi/outsiderasterpicture.h", "inline constexpr qint64 pixels = qint64(2048) * 2048;",
                       f"inline constexpr qint64 pixels = {HUGE};", ["caps"]),
    "jpegScans at the caps": ("queryapi/outsiderasterpicture.h", "inline constexpr int jpegScans = 32;",
                              "inline constexpr int jpegScans = 1 << 30;", ["caps"]),
    "pngMetadataBytes at the caps": ("queryapi/outsiderasterpicture.h",
                                     "inline constexpr qint64 pngMetadataBytes = 16 * 1024;",
                                     f"inline constexpr qint64 pngMetadataBytes = {HUGE};", ["caps"]),
    "rich text depth and count at the caps": ("toolkit/widgets/richtextsubset.h",
                                              "inline constexpr int mostNestedElements = 32;\n"
                                              "inline constexpr qint64 mostRichTextElements = 4096;",
                                              "inline constexpr int mostNestedElements = 1 << 30;\n"
                                              "inline constexpr qint64 mostRichTextElements = qint64(1) << 40;",
                                              ["caps"]),
}

# COST_MUTANT_READERS, names of readers separated by commas, narrows the
# cases run to theirs.
READERS = [name for name in os.environ.get("COST_MUTANT_READERS", "").split(",") if name]
SHARDS = 6
CORES = "2-7"


def case_filter(shapes: list[str]) -> str:
    def cases(shape: str, reader: str) -> str:
        if shape == "caps":
            return f"*OutsideDocumentCostAtCaps.*/{reader}"
        return f"*/{reader}_{shape}" if reader != "*" else f"*_{shape}"
    return ":".join(cases(shape, reader) for reader in READERS or ["*"] for shape in shapes)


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
    for index, shard in enumerate(shards):
        output, _ = shard.communicate()
        cases = re.findall(r"^\[  FAILED  \] Readers/OutsideDocumentCost(?:AtCaps)?\.\w+/(\w+),", output, re.M)
        failed.update(cases)
        # A shard that ends badly before it reports a failure crashed: the
        # mutant did not pass.
        if shard.returncode != 0 and not cases:
            failed.add(f"shard_{index}_crashed_{shard.returncode}")
    return sorted(failed)


def build_law(build: Path) -> None:
    subprocess.run(["taskset", "-c", CORES, "cmake", "--build", str(build), "-j4", "--target",
                    "outsidedocuments_test"], check=True, stdout=subprocess.DEVNULL)


def changes_of(mutant: tuple) -> tuple[list[tuple[str, str, str]], list[str]]:
    """The changes of a mutant, (file, line, mutated) each, and its shapes."""
    if len(mutant) == 2:
        return mutant[0], mutant[1]
    path, line, mutated, shapes = mutant
    return [(path, line, mutated)], shapes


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
        changes, shapes = changes_of(MUTANTS[name])
        paths = sorted({path for path, *_ in changes})
        texts = {path: (ROOT / path).read_text() for path in paths}
        for path, line, mutated in changes:
            if texts[path].count(line) != 1:
                print(f"{name}: the line to change is not in {path} once", flush=True)
                return 1
            texts[path] = texts[path].replace(line, mutated)
        try:
            for path in paths:
                (ROOT / path).write_text(texts[path])
            build_law(build)
            failed = run_law(build, shapes)
        finally:
            subprocess.run(["git", "-C", str(ROOT), "checkout", "--", *paths], check=True)
        print(f"{name}: {len(failed)} failed: {' '.join(failed) if failed else 'NONE'}", flush=True)
    build_law(build)
    return 0


if __name__ == "__main__":
    sys.exit(main())
