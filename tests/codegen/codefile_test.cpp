/*
 * Renders whole generated files through ZvCodeFile and compares their exact text. A test fills a
 * file object through its add calls and then asks for one of three views: headerText, sourceText
 * or singleFileText. The golden tests cover complete files; the others pin single rules, such as
 * when an include is refused, when neighbours share a guard block and which section a following
 * define joins. The last test calls the banner writer directly, without a file object.
 */
#include "codegen/codefile.h"
#include "codegen/codewritercomplex.h"
#include "codegen/codewriterfunction.h"
#include "codegen/codewriters.h"
#include "codegen/generatedfilebanner.h"
#include "tests/support/foundation/printers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace norda::config_toolkit::codegen;

namespace {

// The three mark lines are 80 characters wide: 2 + 78 here, 1 + 79 for the middle one, 1 + 78 + 1
// for the last, which also closes the comment.
const QString kTopMark = "/*" + QString(78, '*');
const QString kMiddleMark = " " + QString(79, '*');
const QString kBottomMark = " " + QString(78, '*') + "/";
const QString kGeneratedNotice = " * This file was automatically generated and should not be modified.";

// The lines, each ended by a line feed.
QString textOf(const QStringList &lines)
{
    return lines.join('\n') + '\n';
}

// Callers pass middle and licence lines with their stars already in place, and middle has to bring
// the notice and the bare star line that ends the block.
QStringList bannerLines(const QString &fileName, const QStringList &middle, const QStringList &licence)
{
    return QStringList{kTopMark, " * File Name: " + fileName, " *", " * Description:"} + middle
           + QStringList{kMiddleMark} + licence + QStringList{kBottomMark};
}

// The board_pins pair: every kind of writer, guards, both sides.
struct BoardPins
{
    // The empty entry between Device and Library gets no line in the banner, whereas the empty
    // licence line comes out as a bare star line. The last two arguments are the extensions of the
    // header and the source.
    ZvCodeFile file{"board_pins", "Licence line one\n\nLicence line two\n", "Pin setup",
                    {"Device: PSX6", "", "Library: 1.2"}, "h", "c"};

    BoardPins()
    {
        file.addInclude("stdint.h", true, QString());
        // A source-side include: it shows in sourceText, but the single file takes its includes
        // from the header side and leaves it out.
        file.addInclude("gpio.h", false, QString());
        file.addInclude("hal.h", true, "defined(USE_HAL)");
        file.addDefine("PIN_COUNT", "2", true, false, false, QString());
        file.addDefine("PIN_MASK", "0x3", true, false, false, QString());
        // Comments belong to the section of the functions, so this one is printed below the array
        // and right above pins_init, although it is added before both.
        file.addComment("Pin table", true, QString());
        ZvCodeWriterArray *pins = file.addArray("uint8_t", "pins", std::nullopt, true, true, "2", QString());
        pins->addElement("4", QString());
        pins->addElement("5", QString());
        // The fifth argument keeps this define with the last addition, the array, instead of
        // moving it up to PIN_COUNT. It therefore stands below the declaration of pins, which its
        // value refers to.
        file.addDefine("PINS_END", "(&pins[2])", true, false, true, QString());
        file.addVariable("int", "counter", std::nullopt, "0", false, false, QString());
        file.addFunction("pins_init", "void pins_init(void)", ZvCodeFunctionKind::Public, false, QString())
            ->addInstruction("counter = 1;", QString());
        // A local function with a body appears twice in the source text, as a prototype and as a
        // definition, and its guard wraps both. The single file has the definition only.
        file.addFunction("pins_helper", "static void pins_helper(void)", ZvCodeFunctionKind::Local, false,
                         "USE_HELPER")
            ->addInstruction("counter++;", QString());
        file.addDefine("AFTER_FUNCTION", "1", false, false, true, QString());
    }
};

const QStringList kBoardPinsMiddle = {" * Pin setup", kGeneratedNotice, " * Device: PSX6", " * Library: 1.2", " *"};
const QStringList kBoardPinsLicence = {" * Licence line one", " *", " * Licence line two"};

} // namespace

TEST(CodeFileGolden, BoardPinsHeader)
{
    const BoardPins pins;
    const QString expected = textOf(bannerLines("board_pins.h", kBoardPinsMiddle, kBoardPinsLicence) + QStringList{
        "",
        "#if !defined(BOARD_PINS_H)",
        "#define BOARD_PINS_H",
        "",
        "#include \"stdint.h\"",
        "",
        "#if defined(USE_HAL)",
        "#include \"hal.h\"",
        "#endif /* defined(USE_HAL) */",
        "",
        "#if defined(__cplusplus)",
        "extern \"C\" {",
        "#endif /* defined(__cplusplus) */",
        "",
        "#define PIN_COUNT 2",
        "#define PIN_MASK 0x3",
        "",
        "extern const uint8_t pins[2];",
        "",
        "#define PINS_END (&pins[2])",
        "",
        "/* Pin table */",
        "void pins_init(void);",
        "",
        "#if defined(__cplusplus)",
        "}",
        "#endif /* defined(__cplusplus) */",
        "",
        "#endif /* BOARD_PINS_H */",
    });
    EXPECT_EQ(pins.file.headerText(), expected);
    EXPECT_EQ(pins.file.headerText(), expected) << "a second rendering differs";
}

// The file's own header comes first without any addInclude call. No blank line parts pins from
// counter here, because PINS_END, added between them, is on the header side; in the single file it
// separates the two.
TEST(CodeFileGolden, BoardPinsSource)
{
    const BoardPins pins;
    const QString expected = textOf(bannerLines("board_pins.c", kBoardPinsMiddle, kBoardPinsLicence) + QStringList{
        "",
        "#include \"board_pins.h\"",
        "#include \"gpio.h\"",
        "",
        "const uint8_t pins[2] =",
        "{",
        "    4, ",
        "    5, ",
        "};",
        "static int counter = 0;",
        "",
        "#if USE_HELPER",
        "static void pins_helper(void);",
        "#endif /* USE_HELPER */",
        "",
        "void pins_init(void)",
        "{",
        "    counter = 1;",
        "}",
        "",
        "#if USE_HELPER",
        "static void pins_helper(void)",
        "{",
        "    counter++;",
        "}",
        "#endif /* USE_HELPER */",
        "",
        "#define AFTER_FUNCTION 1",
    });
    EXPECT_EQ(pins.file.sourceText(), expected);
}

// This view merges both sides, so it has no include guard, no linkage frame, no extern line and no
// prototype for pins_helper: variables and functions stand there once, as definitions.
TEST(CodeFileGolden, BoardPinsSingleFile)
{
    BoardPins pins;
    EXPECT_EQ(pins.file.singleFileText().left(19), "#include \"stdint.h\"") << "no banner without a file comment";

    // The second call replaces the first text, and the comment goes to the top although it is set
    // last.
    pins.file.setFileComment("Old comment");
    pins.file.setFileComment("Board pins\nsecond");
    const QString expected = textOf({
        "/* Board pins",
        " * second*/",
        "",
        "#include \"stdint.h\"",
        "",
        "#if defined(USE_HAL)",
        "#include \"hal.h\"",
        "#endif /* defined(USE_HAL) */",
        "",
        "#define PIN_COUNT 2",
        "#define PIN_MASK 0x3",
        "",
        "const uint8_t pins[2] =",
        "{",
        "    4, ",
        "    5, ",
        "};",
        "",
        "#define PINS_END (&pins[2])",
        "",
        "static int counter = 0;",
        "",
        "/* Pin table */",
        "void pins_init(void)",
        "{",
        "    counter = 1;",
        "}",
        "",
        "#if USE_HELPER",
        "static void pins_helper(void)",
        "{",
        "    counter++;",
        "}",
        "#endif /* USE_HELPER */",
        "",
        "#define AFTER_FUNCTION 1",
    });
    EXPECT_EQ(pins.file.singleFileText(), expected);
}

// Without an extension the name is used with no dot, yet the include guard still ends in _H. The
// dash cannot stand in a macro name and becomes an underscore: pins-v2 gives PINS_V2_H.
TEST(CodeFileGolden, HeaderWithOneDefineAndNoSource)
{
    ZvCodeFile file("pins-v2", "L\n", "d", {}, QString(), QString());
    file.addDefine("A", "1", true, false, false, QString());
    file.addExtVariable("int", "x", false, QString(), true);
    const QString expected = textOf(bannerLines("pins-v2", {" * d", kGeneratedNotice, " *"}, {" * L"}) + QStringList{
        "",
        "#if !defined(PINS_V2_H)",
        "#define PINS_V2_H",
        "",
        "#if defined(__cplusplus)",
        "extern \"C\" {",
        "#endif /* defined(__cplusplus) */",
        "",
        "#define A 1",
        "",
        "extern int x;",
        "",
        "#if defined(__cplusplus)",
        "}",
        "#endif /* defined(__cplusplus) */",
        "",
        "#endif /* PINS_V2_H */",
    });
    EXPECT_EQ(file.headerText(), expected);
    // Header-side writers and includes make no source file.
    EXPECT_EQ(file.sourceText(), QString());
    file.addInclude("extra.h", false, QString());
    EXPECT_EQ(file.sourceText(), QString());
    // The variable makes the source text exist, and the include taken by the earlier call now
    // shows up below the file's own header.
    file.addVariable("int", "y", std::nullopt, std::nullopt, false, true, QString());
    EXPECT_TRUE(file.sourceText().endsWith("#include \"pins-v2\"\n#include \"extra.h\"\n\nint y;\n"))
        << file.sourceText().toStdString();
}

TEST(CodeFileIncludes, SameFileOnTheSameSideOnlyOnce)
{
    ZvCodeFile file("board", "L\n", "d", {}, "h", "c");
    EXPECT_EQ(file.addInclude("board.h", false, QString()), nullptr) << "the own header is included already";
    EXPECT_NE(file.addInclude("a.h", true, QString()), nullptr);
    EXPECT_EQ(file.addInclude("a.h", true, QString()), nullptr);
    EXPECT_EQ(file.addInclude("a.h", true, "X"), nullptr) << "unguarded covers every guard";
    EXPECT_NE(file.addInclude("a.h", false, QString()), nullptr) << "the other side";

    EXPECT_NE(file.addInclude("b.h", true, "X"), nullptr);
    EXPECT_NE(file.addInclude("c.h", true, "Y"), nullptr);
    EXPECT_NE(file.addInclude("d.h", true, "X"), nullptr);
    EXPECT_EQ(file.addInclude("b.h", true, "X"), nullptr);
    EXPECT_NE(file.addInclude("b.h", true, "Y"), nullptr) << "another guard";
    // The reverse of the a.h case: an include under X or Y does not serve a build without them, so
    // the unguarded one is still taken.
    EXPECT_NE(file.addInclude("b.h", true, QString()), nullptr) << "guarded first, unguarded later";

    // Includes are gathered by guard, not by adjacency: d.h joins b.h under X although c.h under Y
    // came between, and the late unguarded b.h goes up to a.h.
    const QString header = file.headerText();
    EXPECT_TRUE(header.contains("#define BOARD_H\n\n#include \"a.h\"\n#include \"b.h\"\n\n"
                                "#if X\n#include \"b.h\"\n#include \"d.h\"\n#endif /* X */\n\n"
                                "#if Y\n#include \"c.h\"\n#include \"b.h\"\n#endif /* Y */\n\n"))
        << header.toStdString();
}

// Unlike includes, defines keep their order. D has the guard of A and B, but C stands between
// them, so X is opened a second time instead of pulling D ahead of C.
TEST(CodeFileGuards, SameGuardSharesABlockOnlyWithItsNeighbour)
{
    ZvCodeFile file("g", "L\n", "d", {}, "h", "c");
    file.addDefine("A", "1", true, false, false, "X");
    file.addDefine("B", "2", true, false, false, "X");
    file.addDefine("C", "3", true, false, false, QString());
    file.addDefine("D", "4", true, false, false, "X");
    file.addDefine("E", "5", true, false, false, "Y");
    EXPECT_TRUE(file.singleFileText().contains("#if X\n#define A 1\n#define B 2\n#endif /* X */\n\n#define C 3\n\n"
                                               "#if X\n#define D 4\n#endif /* X */\n\n"
                                               "#if Y\n#define E 5\n#endif /* Y */\n"))
        << file.singleFileText().toStdString();
}

TEST(CodeFileSections, FollowingDefineJoinsTheSectionOfTheLastAddition)
{
    using Action = std::function<void(ZvCodeFile &)>;
    // Listed in the order in which the single file prints them; the position checks below rely on
    // it.
    enum Section { Defines, Variables, Body };
    struct Case
    {
        const char *name;
        Action action;
        Section expected;
    };
    const std::optional<QString> none;
    // The last three rows cover calls that leave the current section as it was: a following
    // define, an include and a file comment. The other rows show which section an addition makes
    // current.
    const Case cases[] = {
        {"comment", [](ZvCodeFile &f) { f.addComment("c", false, QString()); }, Body},
        {"function", [](ZvCodeFile &f) { f.addFunction("f", "void f(void)", 0, true, QString()); }, Body},
        {"extern function", [](ZvCodeFile &f) { f.addExtFunction("void g(void)", QString(), false); }, Body},
        {"instruction", [](ZvCodeFile &f) { f.addInstruction("i();", false, QString()); }, Body},
        {"array", [&](ZvCodeFile &f) { f.addArray("int", "a", none, false, false, "1", QString()); }, Variables},
        {"struct", [&](ZvCodeFile &f) { f.addStruct("s_t", "s", none, false, false, false, QString()); }, Variables},
        {"variable", [&](ZvCodeFile &f) { f.addVariable("int", "w", none, none, false, false, QString()); },
         Variables},
        {"extern variable", [](ZvCodeFile &f) { f.addExtVariable("int", "e", false, QString(), false); }, Variables},
        {"define", [](ZvCodeFile &f) { f.addDefine("P", "1", false, false, false, QString()); }, Defines},
        {"following define after an array",
         [&](ZvCodeFile &f) {
             f.addArray("int", "a", none, false, false, "1", QString());
             f.addDefine("P", "1", false, false, true, QString());
         },
         Variables},
        {"include after an array",
         [&](ZvCodeFile &f) {
             f.addArray("int", "a", none, false, false, "1", QString());
             f.addInclude("i.h", false, QString());
         },
         Variables},
        {"file comment after a comment",
         [](ZvCodeFile &f) {
             f.addComment("c", false, QString());
             f.setFileComment("top");
         },
         Body},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One landmark for each section: D0, v0 and c0. The comment comes last, so the function
        // section is current before the action, and a result of Defines or Variables is the
        // action's doing.
        ZvCodeFile file("s", "L\n", "d", {}, "h", "c");
        file.addDefine("D0", "0", false, false, false, QString());
        file.addVariable("int", "v0", none, none, false, false, QString());
        file.addComment("c0", false, QString());
        c.action(file);
        file.addDefine("X", "1", false, false, true, QString());

        const QString text = file.singleFileText();
        const qsizetype x = text.indexOf("#define X 1");
        const qsizetype variable = text.indexOf("static int v0;");
        const qsizetype comment = text.indexOf("/* c0 */");
        // indexOf gives -1 for a missing text, which would pass as Defines below because it is
        // smaller than the position of v0.
        ASSERT_GE(x, 0);
        const Section landed = x < variable ? Defines : x < comment ? Variables : Body;
        EXPECT_EQ(landed, c.expected) << text.toStdString();
    }

    // Right after construction the section is that of functions.
    ZvCodeFile fresh("s", "L\n", "d", {}, "h", "c");
    // X is added first and printed second: it waits in the function section while D goes to the
    // defines. In one section the order would be X, D.
    fresh.addDefine("X", "1", false, false, true, QString());
    fresh.addDefine("D", "1", false, false, false, QString());
    EXPECT_EQ(fresh.singleFileText(), "#define D 1\n#define X 1\n");
}

TEST(GeneratedFileBanner, LinesOfTheBanner)
{
    struct Case
    {
        const char *name;
        QString description;
        QString extraLines;
        QString licence;
        QStringList expected;
    };
    const QString longWord(200, 'w');
    // Seven words take 7 * 9 + 6 = 69 characters, 72 with the star prefix; an eighth would make
    // 82, wider than the 80 of the mark lines. The other five go on the next line.
    const QString longText = QStringList(12, "abcdefghi").join(' '); // 119 characters
    // The last row puts %1, %2 and %3 into the values. QString::arg would replace them if a value
    // were filled in before a later arg call, so they have to come out unchanged.
    const Case cases[] = {
        {"board_pins.h", "Pin setup", QString(), "Licence\n",
         bannerLines("board_pins.h", {" * Pin setup", kGeneratedNotice, " *"}, {" * Licence"})},
        {"extra lines", "Pin setup", "one\ntwo\n", "Licence\n",
         bannerLines("board_pins.h", {" * Pin setup", kGeneratedNotice, " * one", " * two", " *"}, {" * Licence"})},
        {"a long word stays whole", longWord, QString(), "Licence\n",
         bannerLines("board_pins.h", {" * " + longWord, kGeneratedNotice, " *"}, {" * Licence"})},
        {"long text wraps", longText, QString(), "Licence\n",
         bannerLines("board_pins.h",
                     {" * " + QStringList(7, "abcdefghi").join(' '), " * " + QStringList(5, "abcdefghi").join(' '),
                      kGeneratedNotice, " *"},
                     {" * Licence"})},
        {"markers in values", "100%2 %1", "%3\n", "Licence\n",
         bannerLines("board_pins.h", {" * 100%2 %1", kGeneratedNotice, " * %3", " *"}, {" * Licence"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag before the licence picks the side: true fills headerText and leaves sourceText
        // empty, false, as used below, fills sourceText.
        const auto banner = writeGeneratedFileBanner("board_pins.h", c.description, c.extraLines, true, c.licence);
        int indent = 0;
        EXPECT_EQ(banner->headerText(indent), textOf(c.expected));
        EXPECT_EQ(banner->sourceText(indent), QString());
    }

    // A licence without a final line feed runs into the closing star line.
    const auto banner = writeGeneratedFileBanner("a.c", "d", QString(), false, "Last line");
    int indent = 0;
    // The closing stars count as a mark only when alone on their line. Here they are plain text
    // behind the licence, so the comment adds its usual ending after them. A final line feed in
    // the licence keeps the two apart.
    EXPECT_TRUE(banner->sourceText(indent).endsWith(kMiddleMark + "\n * Last line" + QString(78, '*') + "*/\n"))
        << banner->sourceText(indent).toStdString();
}
