/*
 * Checks the text of single code writers, each built on its own and asked for three views: header,
 * source and single file. Table rows hold a factory, an indent level and the three expected texts,
 * and checkWriterTexts renders and compares them. The remaining tests cover forward declarations,
 * guard blocks, the joining of neighbours in a list, and the messages an array logs about its
 * size. Trailing spaces in the expected texts, as after an array element, are part of the output.
 */
#include "codegen/codewritercomplex.h"
#include "codegen/codewriterfunction.h"
#include "codegen/codewriterguard.h"
#include "codegen/codewriters.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/toolkit/messagerecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace norda::config_toolkit::codegen;

namespace {

using WriterFactory = std::function<std::unique_ptr<IZvCodeWriter>()>;

// Mark lines fill 80 columns: 2 + 78 at level zero, and 4 + 2 + 74 at level one, where four
// columns go to the indent.
const QString kStars78(78, QLatin1Char('*'));
const QString kStars74(74, QLatin1Char('*'));

struct WriterCase
{
    const char *name;
    WriterFactory make;
    int indent;
    QString header;
    QString source;
    QString single;
};

// The three views come from one writer and share one indent variable, so a view that left either
// of them changed would show up in the next text or in the final check.
void checkWriterTexts(const WriterCase &c)
{
    SCOPED_TRACE(c.name);
    const std::unique_ptr<IZvCodeWriter> writer = c.make();
    int indent = c.indent;
    EXPECT_EQ(writer->headerText(indent), c.header);
    EXPECT_EQ(writer->sourceText(indent), c.source);
    EXPECT_EQ(writer->singleFileText(indent), c.single);
    EXPECT_EQ(indent, c.indent);
}

// The arguments are taken and captured by value, so a factory outlives the temporaries of its call
// and builds a new writer whenever it is called.
template<typename W, typename... Args>
WriterFactory writer(Args... args)
{
    return [=] { return std::make_unique<W>(args...); };
}

WriterFactory comment(const QString &text, bool inHeader = true)
{
    return writer<ZvCodeWriterComment>(text, inHeader, 80);
}

// An absent value, which differs from a present but empty QString(): as an initial value the first
// gives "v;", the second "v = ;".
std::optional<QString> none()
{
    return std::nullopt;
}

// A headerSignature that is not empty replaces the signature in the header text of a public
// function and in the whole definition of an inline one.
struct FunctionSetup
{
    int functionKind;
    bool omitIfEmpty;
    QString headerSignature;
    bool withBody;
};

WriterFactory function(const FunctionSetup &setup, std::optional<QString> attribute = std::nullopt)
{
    return [=] {
        auto f = std::make_unique<ZvCodeWriterFunction>("init", attribute, "void init(void)", setup.functionKind,
                                                        setup.omitIfEmpty, setup.headerSignature);
        if (setup.withBody) {
            f->addInstruction("a = 1;", QString());
            // This instruction is guarded, so the body expected by functionDefinition has #if and
            // #endif at column zero while the instructions keep their four spaces.
            f->addInstruction("b = 2;", "USE_B");
        }
        return f;
    };
}

QString functionDefinition(const QString &signature, const QString &closing = "}")
{
    return signature + "\n{\n    a = 1;\n#if USE_B\n    b = 2;\n#endif /* USE_B */\n" + closing + "\n";
}

} // namespace

TEST(CodeWriterText, Comments)
{
    const WriterCase cases[] = {
        {"one line", comment("hello"), 0, "/* hello */\n", "", "/* hello */\n"},
        {"one line, source side", comment("hello", false), 0, "", "/* hello */\n", "/* hello */\n"},
        {"two lines", comment("a\nb"), 0, "/* a\n * b*/\n", "", "/* a\n * b*/\n"},
        {"final line feed", comment("a\nb\n"), 0, "/* a\n * b\n */\n", "", "/* a\n * b\n */\n"},
        {"empty and padded middle lines", comment("a\n\nDescription: \nb"), 0, "/* a\n *\n * Description:\n * b*/\n",
         "", "/* a\n *\n * Description:\n * b*/\n"},
        {"mark lines", comment("${ZvMarkLine}\nx\n${ZvMarkLine}\ny\n${ZvMarkLine}"), 0,
         "/*" + kStars78 + "\n * x\n *" + kStars78 + "\n * y\n " + kStars78 + "/\n", "",
         "/*" + kStars78 + "\n * x\n *" + kStars78 + "\n * y\n " + kStars78 + "/\n"},
        {"a mark written out", comment(kStars78 + "\nx\n" + kStars78), 0, "/*" + kStars78 + "\n * x\n " + kStars78 + "/\n",
         "", "/*" + kStars78 + "\n * x\n " + kStars78 + "/\n"},
        {"level one", comment("${ZvMarkLine}\nx\n${ZvMarkLine}"), 1,
         "    /*" + kStars74 + "\n     * x\n     " + kStars74 + "/\n", "",
         "    /*" + kStars74 + "\n     * x\n     " + kStars74 + "/\n"},
        {"level-zero mark at level one is no mark", comment("x\n" + kStars78 + "\ny"), 1,
         "    /* x\n     * " + kStars78 + "\n     * y*/\n", "", "    /* x\n     * " + kStars78 + "\n     * y*/\n"},
        {"text runs into the closing mark", comment("a\nb${ZvMarkLine}"), 0, "/* a\n * b" + kStars78 + "*/\n", "",
         "/* a\n * b" + kStars78 + "*/\n"},
    };
    for (const WriterCase &c : cases)
        checkWriterTexts(c);
}

// The single-file view picks a side by the kind of writer: includes show only from the header
// side, instructions and extern declarations only from the source side, and defines from both. A
// define with the last flag set is wrapped in #ifndef and indented one step inside it. Names and
// values holding %1 or %2 must come out as written.
TEST(CodeWriterText, LinesOfOneSide)
{
    const WriterCase cases[] = {
        {"include, header", writer<ZvCodeWriterInclude>(QString("a.h"), true), 0, "#include \"a.h\"\n", "",
         "#include \"a.h\"\n"},
        {"include, source", writer<ZvCodeWriterInclude>(QString("a.h"), false), 1, "", "    #include \"a.h\"\n", ""},
        {"define", writer<ZvCodeWriterDefine>(QString("N"), QString("3"), true, false), 0, "#define N 3\n", "",
         "#define N 3\n"},
        {"define, empty value", writer<ZvCodeWriterDefine>(QString("N"), QString(), false, false), 0, "",
         "#define N \n", "#define N \n"},
        {"define, ifndef", writer<ZvCodeWriterDefine>(QString("N"), QString("3"), true, true), 0,
         "#ifndef N\n    #define N 3\n#endif\n", "", "#ifndef N\n    #define N 3\n#endif\n"},
        {"define, markers in the name", writer<ZvCodeWriterDefine>(QString("N%2"), QString("%1"), true, false), 0,
         "#define N%2 %1\n", "", "#define N%2 %1\n"},
        {"instruction, header", writer<ZvCodeWriterInstruction>(QString("x();"), true), 1, "    x();\n", "", ""},
        {"instruction, source", writer<ZvCodeWriterInstruction>(QString("x();"), false), 0, "", "x();\n", "x();\n"},
        {"extern function", writer<ZvCodeWriterExtFunction>(QString("void f(void)"), true), 0,
         "extern void f(void);\n", "", ""},
        {"extern function, source", writer<ZvCodeWriterExtFunction>(QString("void f(void)"), false), 0, "",
         "extern void f(void);\n", "extern void f(void);\n"},
        {"extern variable", writer<ZvCodeWriterExtVariable>(QString("int"), QString("v"), false, true), 0,
         "extern int v;\n", "", ""},
        {"extern constant, source", writer<ZvCodeWriterExtVariable>(QString("int"), QString("v"), true, false), 0, "",
         "extern const int v;\n", "extern const int v;\n"},
        {"member", writer<ZvCodeWriterMember>(QString("x"), QString("1"), false), 1, "", "    .x = 1,\n",
         "    .x = 1,\n"},
        {"indexed member", writer<ZvCodeWriterMember>(QString("2"), QString("y"), true), 0, "", "[2] = y,\n",
         "[2] = y,\n"},
        {"element", writer<ZvCodeWriterArrayElement>(QString("7")), 0, "", "7, \n", "7, \n"},
    };
    for (const WriterCase &c : cases)
        checkWriterTexts(c);
}

// An exported scalar gets an extern line without a value in the header and its definition in the
// source; one that is not exported is static and absent from the header. The attribute stands
// before the equals sign, and an empty one adds no space.
TEST(CodeWriterText, Scalars)
{
    const auto scalar = [](std::optional<QString> attribute, std::optional<QString> initialValue, bool isConst,
                           bool exported) {
        return writer<ZvCodeWriterVariableScalar>(QString("uint8_t"), QString("v"), attribute, initialValue, isConst,
                                                  exported);
    };
    const WriterCase cases[] = {
        {"exported constant", scalar("ATTR", "3", true, true), 0, "extern const uint8_t v ATTR;\n",
         "const uint8_t v ATTR = 3;\n", "const uint8_t v ATTR = 3;\n"},
        {"static", scalar(none(), none(), false, false), 0, "", "static uint8_t v;\n", "static uint8_t v;\n"},
        {"static constant", scalar(QString(), "1", true, false), 1, "", "    static const uint8_t v = 1;\n",
         "    static const uint8_t v = 1;\n"},
        {"present but empty value", scalar(none(), QString(), false, true), 0, "extern uint8_t v;\n",
         "uint8_t v = ;\n", "uint8_t v = ;\n"},
    };
    for (const WriterCase &c : cases)
        checkWriterTexts(c);
}

TEST(CodeWriterText, ArraysAndStructs)
{
    const auto emptyArray = writer<ZvCodeWriterArray>(QString("int"), QString("t"), std::optional<QString>("ATTR"), true,
                                                      true, false, false, QString("4"));
    const WriterFactory filledArray = [] {
        auto a = std::make_unique<ZvCodeWriterArray>("int", "t", none(), false, false, false, false, "2");
        a->addElement("1", QString());
        a->addElement("2", "X");
        // An array drops named members, so the expected text has no line for this one. A struct
        // drops unnamed elements in the same way.
        a->addMember("ignored", "0", QString());
        return a;
    };
    const WriterFactory nestedArrays = [] {
        auto a = std::make_unique<ZvCodeWriterArray>("int", "m", none(), true, true, false, false, "2");
        // The name of a row is not printed, but its size is: it becomes the second dimension, so
        // the outer 2 and the row's 2 give m[2][2], in the header as well.
        ZvCodeWriterArray *row = a->addArray("r0", "2", QString());
        row->addElement("1", QString());
        row->addElement("2", QString());
        a->addArray("r1", "2", QString()); // empty: leaves no trace
        return a;
    };
    const WriterFactory structWithChildren = [] {
        auto s = std::make_unique<ZvCodeWriterStruct>("cfg_t", "cfg", none(), true, false, false, false, false);
        s->addMember("speed", "4", QString());
        s->addElement("ignored", QString());
        ZvCodeWriterArray *pins = s->addArray("pins", "2", QString());
        pins->addElement("P0", QString());
        pins->addElement("P1", QString());
        // An empty array inside a struct still prints, as ".none = {0},", whereas an empty row of
        // an array prints nothing.
        s->addArray("none", QString(), QString());
        ZvCodeWriterStruct *clock = s->addStruct("clock", QString());
        clock->addMember("div", "2", QString());
        return s;
    };
    const WriterFactory arrayOfStructs = [] {
        // The fourth of the five flags makes this an array of structs: [] follows the name, and
        // members are written as "[0] = A" instead of ".speed = 4".
        auto s = std::make_unique<ZvCodeWriterStruct>("cfg_t", "cfgs", none(), false, true, false, true, false);
        s->addMember("0", "A", QString());
        s->addMember("1", "B", "HAS_B");
        return s;
    };
    const WriterFactory structsInArray = [] {
        // The empty size gives []. Structs used as elements lose their names, and an empty one
        // keeps its braces, unlike an empty row, so it still takes up a place in the array.
        auto a = std::make_unique<ZvCodeWriterArray>("pin_t", "pins", none(), true, true, false, false, QString());
        a->addStruct("ignored", QString())->addMember("port", "0", QString());
        a->addStruct("ignored", QString());
        return a;
    };
    const WriterCase cases[] = {
        {"array without children", emptyArray, 0, "extern const int t[4] ATTR;\n", "const int t[4] ATTR = {0};\n",
         "const int t[4] ATTR = {0};\n"},
        {"static array with elements", filledArray, 0, "",
         "static int t[2] =\n{\n    1, \n#if X\n    2, \n#endif /* X */\n};\n",
         "static int t[2] =\n{\n    1, \n#if X\n    2, \n#endif /* X */\n};\n"},
        {"array of arrays", nestedArrays, 1, "    extern const int m[2][2];\n",
         "    const int m[2][2] =\n    {\n        {\n            1, \n            2, \n        },\n    };\n",
         "    const int m[2][2] =\n    {\n        {\n            1, \n            2, \n        },\n    };\n"},
        {"struct with members and nested initialisers", structWithChildren, 0, "",
         "static const cfg_t cfg =\n{\n    .speed = 4,\n    .pins =\n    {\n        P0, \n        P1, \n    },\n"
         "    .none = {0},\n    .clock =\n    {\n        .div = 2,\n    },\n};\n",
         "static const cfg_t cfg =\n{\n    .speed = 4,\n    .pins =\n    {\n        P0, \n        P1, \n    },\n"
         "    .none = {0},\n    .clock =\n    {\n        .div = 2,\n    },\n};\n"},
        {"array of structs with indexed members", arrayOfStructs, 0, "extern cfg_t cfgs[];\n",
         "cfg_t cfgs[] =\n{\n    [0] = A,\n#if HAS_B\n    [1] = B,\n#endif /* HAS_B */\n};\n",
         "cfg_t cfgs[] =\n{\n    [0] = A,\n#if HAS_B\n    [1] = B,\n#endif /* HAS_B */\n};\n"},
        {"structs as array elements", structsInArray, 0, "extern const pin_t pins[];\n",
         "const pin_t pins[] =\n{\n    {\n        .port = 0,\n    },\n    {\n    },\n};\n",
         "const pin_t pins[] =\n{\n    {\n        .port = 0,\n    },\n    {\n    },\n};\n"},
        {"empty top-level struct", writer<ZvCodeWriterStruct>(QString("s_t"), QString("s"), std::optional<QString>("A"),
                                                              false, true, false, false, false),
         0, "extern s_t s A;\n", "s_t s A =\n{\n};\n", "s_t s A =\n{\n};\n"},
    };
    for (const WriterCase &c : cases)
        checkWriterTexts(c);
}

// The kind and the presence of a body decide where text goes. A public function with a body has a
// prototype in the header and its definition in the source; without one it becomes an empty static
// inline function in the header and vanishes elsewhere. Local functions show in the source and
// vanish when empty. Inline ones are defined in the header, even when empty, unless the omit flag
// is set. The unknown kind 7 is rendered like a local function.
TEST(CodeWriterText, FunctionsByKindAndBody)
{
    using K = ZvCodeFunctionKind::Kind;
    const QString definition = functionDefinition("void init(void)");
    const QString inlineDefinition = functionDefinition("static inline void init(void)");
    const WriterCase cases[] = {
        {"public with body", function({K::Public, false, QString(), true}), 0, "void init(void);\n", definition,
         definition},
        {"public with body and header signature", function({K::Public, false, "void init(int)", true}), 0,
         "void init(int);\n", definition, definition},
        {"public, empty", function({K::Public, false, QString(), false}), 0, "static inline void init(void) {}\n", "",
         ""},
        {"public, empty, omitted", function({K::Public, true, QString(), false}), 0, "", "", ""},
        {"public, empty, attribute", function({K::Public, false, QString(), false}, "WEAK"), 0,
         "static inline void init(void) {} WEAK\n", "", ""},
        {"local with body", function({K::Local, false, QString(), true}), 0, "", definition, definition},
        {"local, empty", function({K::Local, false, QString(), false}), 0, "", "", ""},
        {"inline with body", function({K::Inline, false, "static inline void init(void)", true}), 0,
         inlineDefinition, "", inlineDefinition},
        {"inline, empty", function({K::Inline, false, QString(), false}), 0, "void init(void)\n{\n}\n", "",
         "void init(void)\n{\n}\n"},
        {"inline, empty, omitted", function({K::Inline, true, QString(), false}), 0, "", "", ""},
        {"other kind", function({7, false, QString(), true}), 0, "", definition, definition},
        {"attribute after the body", function({K::Local, false, QString(), true}, "NOINLINE"), 0, "",
         functionDefinition("void init(void)", "} NOINLINE"), functionDefinition("void init(void)", "} NOINLINE")},
    };
    for (const WriterCase &c : cases)
        checkWriterTexts(c);
}

// The declaration writer works from the address of a function, which outlives it here. Its text is
// the signature, the attribute and a semicolon, and it shows in the source view alone: a single
// file gets no prototype, and public functions have theirs in the header.
TEST(CodeWriterText, ForwardDeclarationOnlyForALocalFunctionWithBody)
{
    using K = ZvCodeFunctionKind::Kind;
    struct Case
    {
        int functionKind;
        bool withBody;
        QString source;
    };
    const Case cases[] = {
        {K::Local, true, "static void step(void) ATTR;\n"},
        {K::Local, false, ""},
        {K::Public, true, ""},
        {K::Inline, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.functionKind << (c.withBody ? " with body" : " empty"));
        ZvCodeWriterFunction function("step", "ATTR", "static void step(void)", c.functionKind, false, QString());
        if (c.withBody)
            function.addInstruction("x();", QString());
        const ZvCodeWriterFunctionDeclaration declaration(&function);
        int indent = 0;
        EXPECT_EQ(declaration.headerText(indent), QString());
        EXPECT_EQ(declaration.sourceText(indent), c.source);
        EXPECT_EQ(declaration.singleFileText(indent), QString());
    }
}

// With an indent of 1 the children move in by four spaces while #if and #endif stay at column
// zero. Each view frames just the child that has text there; the single file takes a.h because
// includes come from the header side.
TEST(CodeWriterGuard, BlocksFrameTheirChildrenWithoutIndentingTheFrame)
{
    ZvCodeWriterGuard<IZvCodeWriter> guard("defined(A)");
    int indent = 1;
    EXPECT_EQ(guard.headerText(indent), QString()); // nothing inside, no frame
    guard.append(std::make_unique<ZvCodeWriterInclude>("a.h", true));
    guard.append(std::make_unique<ZvCodeWriterInclude>("b.h", false));
    EXPECT_EQ(guard.headerText(indent), "#if defined(A)\n    #include \"a.h\"\n#endif /* defined(A) */\n");
    EXPECT_EQ(guard.sourceText(indent), "#if defined(A)\n    #include \"b.h\"\n#endif /* defined(A) */\n");
    EXPECT_EQ(guard.singleFileText(indent), "#if defined(A)\n    #include \"a.h\"\n#endif /* defined(A) */\n");
    EXPECT_EQ(guard.kind(), ZvCodeWriterKind::Guard);
}

// Five writers make four entries: a and b share the first X block, c stands bare, d opens X again
// and e gets a block for Y. Joining d to the first block would move it ahead of c.
TEST(CodeWriterGuard, OnlyTheLastBlockOfAListIsJoined)
{
    ZvCodeWriterList list;
    appendGuarded(list, "X", std::make_unique<ZvCodeWriterInstruction>("a", false));
    appendGuarded(list, "X", std::make_unique<ZvCodeWriterInstruction>("b", false));
    appendGuarded(list, QString(), std::make_unique<ZvCodeWriterInstruction>("c", false));
    appendGuarded(list, "X", std::make_unique<ZvCodeWriterInstruction>("d", false));
    appendGuarded(list, "Y", std::make_unique<ZvCodeWriterInstruction>("e", false));

    QString text;
    for (const auto &writer : list) {
        int indent = 0;
        text += writer->sourceText(indent);
    }
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(text, "#if X\na\nb\n#endif /* X */\nc\n#if X\nd\n#endif /* X */\n#if Y\ne\n#endif /* Y */\n");
}

// Rendering an array that has children compares its size with their number and logs a warning when
// they differ. Children with unlike dimensions give a critical message.
TEST(CodeWriterArrayChecks, SizeAndChildDimensionsAreLoggedEveryRendering)
{
    using Build = std::function<std::unique_ptr<ZvCodeWriterArray>()>;
    const auto array = [](const QString &size) {
        return std::make_unique<ZvCodeWriterArray>("int", "t", none(), false, true, false, false, size);
    };
    struct Case
    {
        const char *name;
        Build build;
        QString dimensions;
        QStringList warnings;
        QStringList criticals;
    };
    const Case cases[] = {
        {"size matches", [&] {
             auto a = array("2");
             a->addElement("1", QString());
             a->addElement("2", QString());
             return a;
         },
         "[2]", {}, {}},
        {"more children than the size", [&] {
             auto a = array("2");
             for (const char *value : {"1", "2", "3"})
                 a->addElement(value, QString());
             return a;
         },
         "[2]", {"Array t has an array size of 2 but 3 children."}, {}},
        {"a guard block counts as one child", [&] {
             // Elements 2 and 3 share the guard G and sit in one block, so the array holds 1 + 1 =
             // 2 children and its size of 3 is reported, although three elements were added.
             auto a = array("3");
             a->addElement("1", QString());
             a->addElement("2", "G");
             a->addElement("3", "G");
             return a;
         },
         "[3]", {"Array t has an array size of 3 but 2 children."}, {}},
        {"a macro as size", [&] {
             // The macro is not resolved: PIN_COUNT is no match for the count of 1, and the
             // message carries its name.
             auto a = array("PIN_COUNT");
             a->addElement("1", QString());
             return a;
         },
         "[PIN_COUNT]", {"Array t has an array size of PIN_COUNT but 1 children."}, {}},
        {"no children, any size", [&] { return array("BAD"); }, "[BAD]", {}, {}},
        {"unsized with rows of different sizes", [&] {
             // An unsized array skips its own size check, but its rows are still checked: r0 has 1
             // child for 2, r1 has 1 for 3. Their dimensions [2] and [3] clash, and dimensions()
             // goes by the first row, giving [][2].
             auto a = array(QString());
             a->addArray("r0", "2", QString())->addElement("1", QString());
             a->addArray("r1", "3", QString())->addElement("1", QString());
             return a;
         },
         "[][2]",
         {"Array r0 has an array size of 2 but 1 children.", "Array r1 has an array size of 3 but 1 children."},
         {"Array t has children with different array sizes ([2] and [3])."}},
        {"rows of one size", [&] {
             // The rows are empty and so log nothing themselves, yet they count as the two
             // children the size asks for.
             auto a = array("2");
             a->addArray("r0", "2", QString());
             a->addArray("r1", "2", QString());
             return a;
         },
         "[2][2]", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = c.build();
        // Each round has a fresh recorder and expects the same full lists, so the array must not
        // remember what it has already logged.
        for (int rendering = 0; rendering < 2; ++rendering) {
            lvxtest::MessageRecorder recorder;
            int indent = 0;
            a->sourceText(indent);
            QStringList warnings;
            QStringList criticals;
            for (const lvxtest::RecordedMessage &message : recorder.messages()) {
                EXPECT_EQ(message.category, "LOCAL");
                (message.level == QtCriticalMsg ? criticals : warnings) << message.text;
            }
            EXPECT_EQ(warnings, c.warnings);
            EXPECT_EQ(criticals, c.criticals);
        }
        // The recorders are gone by now, so messages from this call are not part of the check.
        EXPECT_EQ(a->dimensions(), c.dimensions);
    }
}
