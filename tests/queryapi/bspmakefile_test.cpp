// A board's bsp.mk as lines and assignments: the assignment pattern, the
// checks, the MPN list, edits and the bytes written back.
#include "queryapi/bsp/bspmakefile.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The marker tells a missing file from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Renders the parsed records as one line, so that a row can state names, positions, operators and
// values together. "A:=1" followed by "A+=2" gives A@0[:=]'1' A@1[+=]'2', with lines counted from
// zero and a "c" after the number for a line inside a conditional. Values are joined by "|", which
// makes an empty part visible: '|X' is an empty part and then X.
QString assignmentsText(const BspMakefile &file)
{
    QStringList parts;
    // The variables come in order of name, not of place in the file, so ADDITIONAL_DEVICES is
    // listed before DEVICE and MPN_LIST wherever their lines stand.
    for (auto it = file.variables().cbegin(); it != file.variables().cend(); ++it) {
        for (const MakeAssignment &a : it.value()) {
            // A record with no values and one with a single empty value both print as ''. The
            // comparisons with a fresh parse further down therefore don't tell these two apart.
            parts << QStringLiteral("%1@%2%3[%4]'%5'")
                         .arg(it.key())
                         .arg(a.lineIndex)
                         .arg(a.conditional ? "c" : "")
                         .arg(a.op, a.values.join(QLatin1Char('|')));
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(BspMakefile, ReadsAssignmentLines)
{
    struct Case
    {
        const char *line;
        QString parsed; // the assignments, empty when the line is plain text
        QString device;
    };
    // Blanks are where the rows differ. "?= " takes the blank after it into the operator, whereas
    // ":=" leaves it to the values, and a run of blanks separates two parts: " X" becomes an empty
    // part and X, "X " becomes X and an empty part, and "X  Y" is just X and Y. Since the device
    // is the first part, "DEVICE:= X" has an empty one. A plain "=", a blank before ":=", an
    // indented name and a name starting with a digit all leave the line as text.
    const Case cases[] = {
        {"DEVICE:=X", "DEVICE@0[:=]'X'", "X"},
        {"DEVICE:= X", "DEVICE@0[:=]'|X'", ""},
        {"DEVICE?= X", "DEVICE@0[?= ]'X'", "X"},
        {"DEVICE:=X ", "DEVICE@0[:=]'X|'", "X"},
        {"DEVICE ::=X", "DEVICE@0[ ::=]'X'", "X"},
        {"DEVICE+=X  Y", "DEVICE@0[+=]'X|Y'", "X"},
        {"DEVICE:=", "DEVICE@0[:=]''", ""},
        {"A-b_9:=v", "A-b_9@0[:=]'v'", ""},
        {"DEVICE := X", "", ""},
        {"DEVICE = X", "", ""},
        {"DEVICE=X", "", ""},
        {" DEVICE:=X", "", ""},
        {"9A:=X", "", ""},
        {"# DEVICE:=X", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // With the line feed added the text is one complete line; lines() is then expected to hold
        // it without its break and with no empty line after it.
        const BspMakefile file = BspMakefile::parse(QByteArray(c.line) + "\n");
        EXPECT_EQ(file.lines(), QStringList{c.line});
        EXPECT_EQ(assignmentsText(file), c.parsed);
        EXPECT_EQ(file.deviceValue(), c.device);
        // A line that isn't recognised as an assignment is no error; it is kept as text.
        EXPECT_EQ(file.structureError(), QString());
    }
}

// Repeated assignments outside conditionals pass when the later ones are additive, while those
// inside a conditional aren't counted against each other or against one outside. Conditionals are
// checked by whether their openers and endifs balance.
TEST(BspMakefile, ChecksRepeatedAssignmentsAndConditionals)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QString error;
        QString parsed;
    };
    const QString notAdditive = "The BSP makefile had multiple values for %1 that were not additive";
    const QString unbalanced = "The BSP makefile did not have a matching number of if/endif statements";
    const Case cases[] = {
        {"additive", "A:=1\nA+=2\n", "", "A@0[:=]'1' A@1[+=]'2'"},
        {"additive with blanks", "A:=1\nA ::=2\n", notAdditive.arg("A"), "A@0[:=]'1' A@1[ ::=]'2'"},
        {"two plain", "A:=1\nA:=2\n", notAdditive.arg("A"), "A@0[:=]'1' A@1[:=]'2'"},
        {"first variable by name", "B:=1\nB:=2\nA:=1\nA?=2\n", notAdditive.arg("A"),
         "A@2[:=]'1' A@3[?=]'2' B@0[:=]'1' B@1[:=]'2'"},
        {"inside ifeq", "ifeq ($(X),1)\nA:=1\nA:=2\nendif\n", "", "A@1c[:=]'1' A@2c[:=]'2'"},
        {"one outside, one inside", "A:=1\n  ifdef X\nA:=2\n  endif\n", "", "A@0[:=]'1' A@2c[:=]'2'"},
        {"nested", "ifndef A\nifneq (a,b)\nX:=1\nendif\nendif\nX+=2\n", "", "X@2c[:=]'1' X@5[+=]'2'"},
        {"prefix opener", "ifdefined:=1\n", unbalanced, ""},
        {"prefix opener closed", "ifdefined:=1\nendif\n", "", ""},
        {"missing endif", "ifeq (a,b)\n", unbalanced, ""},
        {"extra endif", "endif\n", unbalanced, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The parse always hands back a file. The rows with clashing variables still have their
        // assignments recorded, so a caller has to ask structureError() to learn of the problem.
        const BspMakefile file = BspMakefile::parse(c.text);
        EXPECT_EQ(file.structureError(), c.error);
        EXPECT_EQ(assignmentsText(file), c.parsed);
    }
}

// The list comes from MPN_LIST when that has a non-empty value, and otherwise from the device
// followed by the additional devices. Whether the device lines need rewriting is a separate
// question, answered by deviceNeedsFixup().
TEST(BspMakefile, MpnList)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QStringList mpns;
        bool needsFixup;
    };
    // Without a usable first value in DEVICE the additional devices alone give an empty list, and
    // "DEVICE:= A" falls under this because its first part is empty. "DEVICE:=A B" yields only A
    // and needs a fix-up, as the variable should hold one device. The "MPN_LIST wins" row needs
    // none although its list is X Y and its device A: a difference between the two isn't what
    // triggers it.
    const Case cases[] = {
        {"device and additional", "DEVICE:=A\nADDITIONAL_DEVICES:=B C\n", {"A", "B", "C"}, false},
        {"MPN_LIST wins", "MPN_LIST:=X Y\nDEVICE:=A\n", {"X", "Y"}, false},
        {"empty MPN_LIST", "MPN_LIST:=\nDEVICE:=A\n", {"A"}, false},
        {"no device", "ADDITIONAL_DEVICES:=B\n", {}, true},
        {"blank before device", "DEVICE:= A\nADDITIONAL_DEVICES:=B\n", {}, true},
        {"two devices", "DEVICE:=A B\n", {"A"}, true},
        {"conditional device", "ifeq (a,b)\nDEVICE:=A\nendif\n", {"A"}, false},
        {"empty values skipped", "MPN_LIST:= A  B \n", {"A", "B"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BspMakefile file = BspMakefile::parse(c.text);
        EXPECT_EQ(file.mpnList(), c.mpns);
        EXPECT_EQ(file.deviceNeedsFixup(), c.needsFixup);
    }
}

// The first entry of the list becomes DEVICE and the rest become ADDITIONAL_DEVICES. Variables
// that weren't there are appended in that order, after the lines the file already has.
TEST(BspMakefile, DeviceFixupFromMpnList)
{
    BspMakefile file = BspMakefile::parse("# board\nMPN_LIST:=A B C\n");
    file.fixUpDevices();
    EXPECT_EQ(file.toBytes(), "# board\nMPN_LIST:=A B C\nDEVICE:=A\nADDITIONAL_DEVICES:=B C\n");
    EXPECT_EQ(file.mpnList(), (QStringList{"A", "B", "C"}));
    EXPECT_FALSE(file.deviceNeedsFixup());

    // With one entry there is nothing left for ADDITIONAL_DEVICES, so its line is removed rather
    // than left empty, and both old DEVICE values give way to A.
    BspMakefile single = BspMakefile::parse("MPN_LIST:=A\nDEVICE:=X Y\nADDITIONAL_DEVICES:=Q\n");
    single.fixUpDevices();
    EXPECT_EQ(single.toBytes(), "MPN_LIST:=A\nDEVICE:=A\n");
}

// The fix-up as a load makes it, on files whose device lines are spread:
// which lines stay, with what, in what order.
TEST(BspMakefile, DeviceFixupKeepsWhatTheLinesHold)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QByteArray written;
        QString parsed;
    };
    const Case cases[] = {
        {"values kept where held, duplicates counted",
         "MPN_LIST:=A B C B\nDEVICE:=X Y\nADDITIONAL_DEVICES:=C Q\nADDITIONAL_DEVICES+=B B B\n",
         "MPN_LIST:=A B C B\nDEVICE:=A\nADDITIONAL_DEVICES:=C\nADDITIONAL_DEVICES+=B B\n",
         "ADDITIONAL_DEVICES@2[:=]'C' ADDITIONAL_DEVICES@3[+=]'B|B' DEVICE@1[:=]'A' MPN_LIST@0[:=]'A|B|C|B'"},
        {"stale lines emptied, the list to the first",
         "MPN_LIST:=A B C\nDEVICE:=X\nDEVICE+=Y\nADDITIONAL_DEVICES:=P\n# q\nADDITIONAL_DEVICES+=Q\n",
         "MPN_LIST:=A B C\nDEVICE:=A\nDEVICE+=\nADDITIONAL_DEVICES:=B C\n# q\nADDITIONAL_DEVICES+=\n",
         "ADDITIONAL_DEVICES@3[:=]'B|C' ADDITIONAL_DEVICES@5[+=]'' DEVICE@1[:=]'A' DEVICE@2[+=]'' "
         "MPN_LIST@0[:=]'A|B|C'"},
        {"no devices: their lines go, CR LF",
         "MPN_LIST:=\r\nDEVICE:= A\r\n# x\r\nDEVICE+=B\r\nADDITIONAL_DEVICES:=C\r\nZ:=1\r\n"
         "ADDITIONAL_DEVICES+=D\r\n# end",
         "MPN_LIST:=\r\n# x\r\nZ:=1\r\n# end\r\n", "MPN_LIST@0[:=]'' Z@2[:=]'1'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BspMakefile file = BspMakefile::parse(c.text);
        // A row that didn't need the fix-up would say nothing about how a load treats such a file,
        // so the test stops here if one doesn't.
        ASSERT_TRUE(file.deviceNeedsFixup());
        file.fixUpDevices();
        EXPECT_EQ(file.toBytes(), c.written);
        EXPECT_EQ(assignmentsText(file), c.parsed);
        // Parsing the written bytes again must give the same records, which proves that the line
        // numbers kept in memory were moved along with the removed lines.
        EXPECT_EQ(assignmentsText(BspMakefile::parse(file.toBytes())), c.parsed);
    }
}

// A variable with one assignment simply takes the new values in their order. With several, each
// line keeps those of its values that are still wanted, in file order, and what nobody held goes
// to the first unconditional line, or to the first line if all are conditional. An empty list
// removes the lines; an unknown variable is appended with ":=".
TEST(BspMakefile, SetVariableRewritesAndShiftsLines)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        const char *variable;
        QStringList values;
        QByteArray written;
        QString parsed;
    };
    // For "several keep their own", 2 4 5 is wanted: the conditional line claims 2, "A:=3" claims
    // nothing, and "A+=2 4" keeps only 4 since 2 is taken; the leftover 5 goes to "A:=3", the
    // first unconditional line. For "a value kept as often as given", x x q x lets the first line
    // keep two x and the second one, and q joins the first. Where nothing is left to hold, the
    // line stays with its operator and no values, as "A?= " shows with its blank still there.
    const Case cases[] = {
        {"remove lines 2 and 5", "# a\nX:=1\nB:=2\nC:=3\nX+=4\nD:=5\n", "X", {},
         "# a\nB:=2\nC:=3\nD:=5\n", "B@1[:=]'2' C@2[:=]'3' D@3[:=]'5'"},
        {"one assignment takes the values", "A:=1\nB?= 2\n", "B", {"x", "y"}, "A:=1\nB?= x y\n",
         "A@0[:=]'1' B@1[?= ]'x|y'"},
        {"several keep their own, rest to the first unconditional",
         "ifeq (a,b)\nA:=1 2\nendif\nA:=3\nA+=2 4\n", "A", {"2", "4", "5"},
         "ifeq (a,b)\nA:=2\nendif\nA:=5\nA+=4\n", "A@1c[:=]'2' A@3[:=]'5' A@4[+=]'4'"},
        {"new variable appended", "A:=1\n", "NEW", {"v", "w"}, "A:=1\nNEW:=v w\n",
         "A@0[:=]'1' NEW@1[:=]'v|w'"},
        {"removing an absent variable", "A:=1\n", "NEW", {}, "A:=1\n", "A@0[:=]'1'"},
        {"lines removed between others, CR LF", "# a\r\nX:=1\r\nB:=2\r\nX+=3\r\nB+=4\r\nX+=5", "X", {},
         "# a\r\nB:=2\r\nB+=4\r\n", "B@1[:=]'2' B@2[+=]'4'"},
        {"every line removed", "X:=1\nX+=2\nifeq (a,b)\nX:=3\nendif\n", "X", {}, "ifeq (a,b)\nendif\n", ""},
        {"a value kept as often as given", "A:=x y x\nA+=x z\n", "A", {"x", "x", "q", "x"},
         "A:=x x q\nA+=x\n", "A@0[:=]'x|x|q' A@1[+=]'x'"},
        // The first of each value kept goes from what is left: b a, not a b.
        {"what is left keeps its order", "A:=a\nA+=z\n", "A", {"a", "b", "a"}, "A:=a b a\nA+=\n",
         "A@0[:=]'a|b|a' A@1[+=]''"},
        {"a conditional line claims first", "ifeq (a,b)\nA:=x\nendif\nA:=y\nA+=x\n", "A", {"x", "x"},
         "ifeq (a,b)\nA:=x\nendif\nA:=\nA+=x\n", "A@1c[:=]'x' A@3[:=]'' A@4[+=]'x'"},
        {"all conditional: the rest to the first", "ifeq (a,b)\nA:=1\nendif\nifeq (c,d)\nA:=2\nendif\n", "A",
         {"3"}, "ifeq (a,b)\nA:=3\nendif\nifeq (c,d)\nA:=\nendif\n", "A@1c[:=]'3' A@4c[:=]''"},
        {"empty parts are values", "A:= x\nA+=x \n", "A", {"x", ""}, "A:= x\nA+=\n", "A@0[:=]'|x' A@1[+=]''"},
        {"operators kept", "A ::=1\nA+=2\nA?= 1\n", "A", {"2", "1"}, "A ::=1\nA+=2\nA?= \n",
         "A@0[ ::=]'1' A@1[+=]'2' A@2[?= ]''"},
        {"one assignment takes duplicates", "A:=1\n", "A", {"x", "x"}, "A:=x x\n", "A@0[:=]'x|x'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row parses afresh, because setVariable() changes the object in place and the next
        // row must not start from shifted lines.
        BspMakefile file = BspMakefile::parse(c.text);
        file.setVariable(c.variable, c.values);
        EXPECT_EQ(file.toBytes(), c.written);
        EXPECT_EQ(assignmentsText(file), c.parsed);
        // The records still point at their lines.
        EXPECT_EQ(assignmentsText(BspMakefile::parse(file.toBytes())), c.parsed);
    }
}

// Appending picks its line by the same preference as the leftovers in setVariable(), but the
// values already there stay and the new ones go after them.
TEST(BspMakefile, AppendGoesToTheFirstUnconditionalElseTheFirstAssignment)
{
    BspMakefile conditionalOnly = BspMakefile::parse("ifeq (a,b)\nA:=1\nendif\nifeq (c,d)\nA:=2\nendif\n");
    conditionalOnly.appendVariableValues("A", {"x"});
    // Lines count from zero, so 1 and 4 are the two assignments within their conditionals. Only
    // the first of them takes the value.
    EXPECT_EQ(conditionalOnly.lines()[1], "A:=1 x");
    EXPECT_EQ(conditionalOnly.lines()[4], "A:=2");

    BspMakefile mixed = BspMakefile::parse("ifeq (a,b)\nA:=1\nendif\nA+=2\n");
    mixed.appendVariableValues("A", {"x", "y"});
    // "A:=1" comes first but is conditional, so x and y go to "A+=2", the first line that applies
    // unconditionally.
    EXPECT_EQ(mixed.toBytes(), "ifeq (a,b)\nA:=1\nendif\nA+=2 x y\n");
}

TEST(BspMakefile, WritesBackLineForLine)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QString lineEnding;
        QByteArray unchanged; // written back without edits
        QByteArray edited;    // after DEVICE becomes Z
    };
    // One line ending is used for the whole file, the one of its first break. A file mixing "\n"
    // and "\r\n" is therefore evened out even when nothing is edited, and a last line without a
    // break gains one. With no break anywhere there is no ending to repeat and none is added. The
    // row with 0xE9 and 0xFF isn't valid UTF-8; those bytes must come back unchanged both before
    // and after another line is edited.
    const Case cases[] = {
        {"LF", "DEVICE:=A\n# x\n", "\n", "DEVICE:=A\n# x\n", "DEVICE:=Z\n# x\n"},
        {"CR LF, last line without break", "# x\r\nDEVICE:=A", "\r\n", "# x\r\nDEVICE:=A\r\n",
         "# x\r\nDEVICE:=Z\r\n"},
        {"first break decides", "# x\nDEVICE:=A\r\n", "\n", "# x\nDEVICE:=A\n", "# x\nDEVICE:=Z\n"},
        {"no break at all", "DEVICE:=A", "", "DEVICE:=A", "DEVICE:=Z"},
        {"bytes above 0x7F kept", "# \xe9t\xe9 \xff\nDEVICE:=A\n# \xc3\x85\n", "\n",
         "# \xe9t\xe9 \xff\nDEVICE:=A\n# \xc3\x85\n", "# \xe9t\xe9 \xff\nDEVICE:=Z\n# \xc3\x85\n"},
        {"empty file", "", "", "", "DEVICE:=Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BspMakefile file = BspMakefile::parse(c.text);
        EXPECT_EQ(file.lineEnding(), c.lineEnding);
        // This has to come before the edit below, as it checks what a plain parse and write does
        // to the bytes.
        EXPECT_EQ(file.toBytes(), c.unchanged);
        file.setVariable("DEVICE", {"Z"});
        EXPECT_EQ(file.toBytes(), c.edited);
    }
}

// A file without a break has no line ending to take over, but a second line needs one to separate
// it. Line feeds are then used, and the last line gets one as well.
TEST(BspMakefile, RewrittenLinesAreUtf8AndAFileWithoutBreakGainsLineFeeds)
{
    BspMakefile file = BspMakefile::parse("DEVICE:=A");
    // The variable is new, so this appends a line; the text it holds is "é", "t", "é", two of
    // which take two bytes each in UTF-8.
    file.setVariable("BSP_DEFINES", {QString::fromUtf8("\xc3\xa9t\xc3\xa9")});
    EXPECT_EQ(file.toBytes(), "DEVICE:=A\nBSP_DEFINES:=\xc3\xa9t\xc3\xa9\n");
    EXPECT_EQ(BspMakefile::parse(file.toBytes()).variableValues("BSP_DEFINES"),
              QStringList{QString::fromUtf8("\xc3\xa9t\xc3\xa9")});
}

// bsp.mk comes with the board: only a regular file within the cap is parsed;
// anything else is named.
TEST(BspMakefile, ReadsOnlyARegularFileWithinTheCap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("bsp.mk");
    QueryAPIErrorList errors;
    BspMakefile makefile;
    // The folder is still empty, so this first read covers the missing file, which has a message
    // of its own that names the folder rather than the path.
    EXPECT_EQ(readBspMakefile(QDir(dir.path()), false, makefile, errors), BspMakefileRead::Failed);
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:BSP directory " + dir.path() + " did not contain a file named bsp.mk."});

    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        // The text handed over is a valid make file, so a refusal can't be put down to its
        // content, only to what kind of file it is or how large.
        ASSERT_TRUE(refused.place(path, readcaps::boardMakefile, "DEVICE:=A\n"));
        // Errors are added to the list, so without clearing it a pass would also see those of the
        // passes before.
        errors.clear();
        EXPECT_EQ(readBspMakefile(QDir(dir.path()), false, makefile, errors), BspMakefileRead::Failed);
        EXPECT_EQ(lvxtest::errorLines(errors), QStringList{"ERROR:" + refused.error(path, readcaps::boardMakefile)});
    }

    // Whatever the last pass placed still stands at the path; it has to go, or the open below
    // could reach it instead of making a regular file.
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("DEVICE:=A\n");
    // Closing writes out the buffered bytes; the read below opens the file by name and could
    // otherwise find it empty.
    file.close();
    errors.clear();
    EXPECT_EQ(readBspMakefile(QDir(dir.path()), false, makefile, errors), BspMakefileRead::Read);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(makefile.variableValues("DEVICE"), QStringList{"A"});
}

// Opened to read, bsp.mk is a regular file only: a pipe is refused at once
// rather than waited on, and the file opened reads under its own name.
TEST(BspMakefile, OpensOnlyARegularFileToRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("bsp.mk");
    {
        const lvxtest::FedNamedPipe pipe(path, "DEVICE:=A\n");
        ASSERT_TRUE(pipe.isReady());
        QueryAPIErrorList errors;
        // A file object comes back on failure too, only not open, so callers have to test isOpen()
        // and not the pointer.
        const std::shared_ptr<QFile> file = openBspMakefile(QDir(dir.path()), QIODevice::ReadOnly, errors);
        EXPECT_FALSE(file->isOpen());
        EXPECT_EQ(lvxtest::errorLines(errors), QStringList{"ERROR:Cannot read '" + path + "': not a regular file"});
    }
    // The name is still in the folder after the pipe object is gone, and opening it for writing
    // below would reach the pipe.
    ASSERT_TRUE(QFile::remove(path));
    {
        // The block ends the life of this QFile, which closes it and writes out its bytes before
        // the file is opened again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("DEVICE:=A\r\n");
    }
    QueryAPIErrorList errors;
    const std::shared_ptr<QFile> file =
        openBspMakefile(QDir(dir.path()), QIODevice::ReadOnly | QIODevice::Text, errors);
    ASSERT_TRUE(file->isOpen());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(file->fileName(), path);
    // The file holds "\r\n"; Text mode turns that into "\n" while reading, which shows that the
    // caller's mode is kept and not replaced by plain ReadOnly.
    EXPECT_EQ(file->readAll(), QByteArray("DEVICE:=A\n"));
}

// bsp.mk is never opened to write: an open by name would reach whatever
// stands at the name by then, a link to a file of the user's included. It is
// written whole through the board's tree (writeBspMakefile) instead.
TEST(BspMakefile, IsNeverOpenedToWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString user = dir.filePath("user.txt");
    lvxtest::writeTextFile(user, "the user's own");
    const QString path = dir.filePath("bsp.mk");
    // The link stands at bsp.mk and points to the user's file, so an open that followed it would
    // write there.
    ASSERT_TRUE(QFile::link(user, path));
    // ReadWrite is among the modes to show that asking to read as well doesn't make writing
    // acceptable. Truncate is the harshest: following the link with it would empty the user's file
    // on opening, before a single byte is written.
    for (const QIODevice::OpenMode mode :
         {QIODevice::OpenMode(QIODevice::WriteOnly), QIODevice::ReadWrite | QIODevice::Text,
          QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate}) {
        SCOPED_TRACE(int(mode));
        QueryAPIErrorList errors;
        const std::shared_ptr<QFile> file = openBspMakefile(QDir(dir.path()), mode, errors);
        EXPECT_FALSE(file->isOpen());
        // The parentheses keep the comma between the two strings from splitting the macro's
        // argument, which braces alone wouldn't do.
        EXPECT_EQ(lvxtest::errorLines(errors),
                  QStringList({"ERROR:The makefile could not be opened.",
                               "ERROR:" + path + " is only opened to read; it is written whole."}));
    }
    QFile file(user);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the user's own");
}

// bsp.mk saved by an editor between the model's read and its change: the
// edit stays and the change is made to it, or the change is refused naming
// the edit and the file keeps it.
TEST(BspMakefile, AChangeIsMadeToWhatTheFileHoldsNow)
{
    struct Case
    {
        const char *name;
        QByteArray outside; // saved after the read; empty: the file removed
        QByteArray after;   // on disk after DEVICE becomes B; empty: the outside bytes stay
        QString error;      // after the path
    };
    // This is the state the model knows. The change made here turns DEVICE from A to B, so an
    // outside edit clashes when it alters DEVICE as well.
    const QByteArray read = "DEVICE:=A\nBSP_DEFINES:=X\n";
    // The edited file is the base of the result: in the third row its "\r\n" endings, its comment
    // and its BSP_DEFINES stay, and only DEVICE changes. A removed file is written again from the
    // model. With DEVICE set to C outside, neither side can win, so the change is refused. In the
    // last row the opener has no endif, so the file can't be taken as a base at all, and the
    // structure message is quoted in the error.
    const Case cases[] = {
        {"no edit", read, "DEVICE:=B\nBSP_DEFINES:=X\n", {}},
        {"a line added", read + "CFLAGS+=-DUSER_EDIT\n", "DEVICE:=B\nBSP_DEFINES:=X\nCFLAGS+=-DUSER_EDIT\n", {}},
        {"other lines edited, line ends too", "# mine\r\nDEVICE:=A\r\nBSP_DEFINES:=Y Z\r\n",
         "# mine\r\nDEVICE:=B\r\nBSP_DEFINES:=Y Z\r\n", {}},
        {"removed", "", "DEVICE:=B\nBSP_DEFINES:=X\n", {}},
        {"the same variable edited", "DEVICE:=C\nBSP_DEFINES:=X\n", "",
         " was changed outside since it was read: that edit changes DEVICE too; the change was not written, so "
         "that the edit stays."},
        {"no longer a make file", "ifeq (a,b)\nDEVICE:=A\n", "",
         " was changed outside since it was read: it no longer reads as a BSP makefile (The BSP makefile did not "
         "have a matching number of if/endif statements); the change was not written, so that the edit stays."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("bsp.mk");
        lvxtest::writeTextFile(path, read);
        QueryAPIErrorList errors;
        BspMakefile makefile;
        ASSERT_EQ(readBspMakefile(QDir(dir.path()), true, makefile, errors), BspMakefileRead::Read);
        // The edit is saved between the read and the change, so the model still holds the old text
        // when the variable is set.
        if (c.outside.isEmpty())
            ASSERT_TRUE(QFile::remove(path));
        else
            lvxtest::writeTextFile(path, c.outside);

        // The call both changes the model and writes the file, so its result tells whether the
        // change reached the disk.
        EXPECT_EQ(setBspMakefileVariable(QDir(dir.path()), makefile, "DEVICE", {"B"}, errors), c.error.isEmpty());
        EXPECT_EQ(lvxtest::errorLines(errors),
                  c.error.isEmpty() ? QStringList() : QStringList{"ERROR:" + path + c.error});
        EXPECT_EQ(fileBytes(path), c.after.isEmpty() ? c.outside : c.after);
        // The model holds what the file holds.
        if (c.error.isEmpty())
            EXPECT_EQ(makefile.toBytes(), c.after);
    }
}

// Undoing a change goes back on what the file holds: an edit saved while
// the change was in force stays.
TEST(BspMakefile, UndoneEditsKeepAnOutsideEdit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("bsp.mk");
    lvxtest::writeTextFile(path, "DEVICE:=A\n");
    QueryAPIErrorList errors;
    BspMakefile makefile;
    ASSERT_EQ(readBspMakefile(QDir(dir.path()), true, makefile, errors), BspMakefileRead::Read);
    // This copy is taken before the two changes and serves as the state to go back to.
    const BspMakefile kept = makefile;
    ASSERT_TRUE(setBspMakefileVariable(QDir(dir.path()), makefile, "DEVICE", {"B"}, errors));
    ASSERT_TRUE(setBspMakefileVariable(QDir(dir.path()), makefile, "ADDITIONAL_DEVICES", {"C"}, errors));
    // These are the lines the two changes left in the file plus one of the user's, so CFLAGS is
    // the only outside edit.
    lvxtest::writeTextFile(path, "DEVICE:=B\nADDITIONAL_DEVICES:=C\nCFLAGS+=-DUSER_EDIT\n");
    // Going back to the copy must not mean writing its old text, which has no CFLAGS line. The
    // write below undoes only the changes made here: DEVICE returns to A, the ADDITIONAL_DEVICES
    // line goes because the copy had none, and CFLAGS stays.
    makefile.restoreEdits(kept);
    EXPECT_TRUE(writeBspMakefile(QDir(dir.path()), makefile, errors));
    EXPECT_EQ(fileBytes(path), "DEVICE:=A\nCFLAGS+=-DUSER_EDIT\n");
    EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();
}

// What the reader takes is written and read back; one byte more is refused
// naming the file and the cap, the old file kept.
TEST(BspMakefile, WritesNoMoreThanItsReaderTakes)
{
    // One byte below the cap, exactly at it, and one above. Each pass has its own folder and error
    // list, so their order doesn't matter.
    for (const qint64 past : {qint64(-1), qint64(0), qint64(1)}) {
        SCOPED_TRACE(past);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("bsp.mk");
        // These 10 bytes, the 13 of "BSP_DEFINES:=" and one line feed make the 24 subtracted from
        // the value's length below, so another text or variable name needs another number there.
        lvxtest::writeTextFile(path, "DEVICE:=A\n");
        QueryAPIErrorList errors;
        BspMakefile makefile;
        ASSERT_EQ(readBspMakefile(QDir(dir.path()), true, makefile, errors), BspMakefileRead::Read);
        // "DEVICE:=A\n" + "BSP_DEFINES:=" + value + "\n"
        const QString value(readcaps::boardMakefile + past - 24, QLatin1Char('x'));
        const bool fits = past <= 0;
        // A refusal is reported by the return value as well as in the list, so both are checked.
        EXPECT_EQ(setBspMakefileVariable(QDir(dir.path()), makefile, "BSP_DEFINES", {value}, errors), fits);
        if (fits) {
            EXPECT_EQ(QFileInfo(path).size(), readcaps::boardMakefile + past);
            // A separate object reads the file back, so the value compared comes from the disk and
            // not from the model that wrote it.
            BspMakefile reread;
            EXPECT_EQ(readBspMakefile(QDir(dir.path()), true, reread, errors), BspMakefileRead::Read);
            EXPECT_EQ(reread.variableValues("BSP_DEFINES"), QStringList{value});
            EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();
        } else {
            // The size is refused before the old file is touched: it still has its ten bytes, not
            // a shortened version of the new text.
            EXPECT_EQ(fileBytes(path), "DEVICE:=A\n");
            EXPECT_EQ(lvxtest::errorLines(errors),
                      QStringList{QStringLiteral("ERROR:Cannot write %1: it would hold %2 bytes, more than the %3 "
                                                 "bytes it is read back with; the file is left as it was.")
                                      .arg(path, QString::number(readcaps::boardMakefile + 1),
                                           QString::number(readcaps::boardMakefile))});
        }
    }
}
