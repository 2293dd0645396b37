/*
 * Exercises the helpers that create output folders, save and delete generated files, build their
 * names and shape their text. The file-system tests each work in a temporary tree of their own,
 * pass its root or a project folder inside it as the first argument, and check the returned
 * ZvStatus together with what is left on disk. A MessageRecorder catches what a save logs, so it
 * has to exist before the call. The last two tests touch no files and compare returned strings.
 */
#include "codegen/generatedfiles.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/queryapi/hostileentries.h"
#include "tests/support/toolkit/messagerecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::codegen;

namespace {

QByteArray savedContent(const QString &path)
{
    // A file that cannot be opened reads as empty bytes, the same as an empty file, so a
    // comparison is only telling against non-empty content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList localInfoLines(const lvxtest::MessageRecorder &recorder)
{
    QStringList lines;
    for (const lvxtest::RecordedMessage &message : recorder.messages(QStringLiteral("LOCAL"))) {
        if (message.level == QtInfoMsg)
            lines << message.text;
    }
    return lines;
}

} // namespace

TEST(GeneratedFiles, EnsureDirectoryMakesParentsAndFailsWhereAFileStands)
{
    lvx_test::TempTree tree;
    const QString nested = tree.path(QStringLiteral("a/b/c"));
    const ZvStatus made = ensureDirectory(tree.path(), nested);
    EXPECT_TRUE(made.isSuccess());
    EXPECT_EQ(made.message(), QStringLiteral("Success!"));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    // The folder stands already, and asking for it again is a success, not an error.
    EXPECT_TRUE(ensureDirectory(tree.path(), nested).isSuccess());

    tree.writeFile(QStringLiteral("file"), "x");
    // The first path is the file itself, the second needs that file as a parent folder; both must
    // give the same code and message.
    for (const QString &blocked : {tree.path(QStringLiteral("file")), tree.path(QStringLiteral("file/sub"))}) {
        SCOPED_TRACE(blocked.toStdString());
        const ZvStatus status = ensureDirectory(tree.path(), blocked);
        EXPECT_EQ(status.code(), -1);
        EXPECT_EQ(status.message(), QStringLiteral("Unable to create directory."));
    }
}

TEST(GeneratedFiles, SaveWritesMissingFoldersAndLogsEachSave)
{
    lvx_test::TempTree tree;
    const QString path = tree.path(QStringLiteral("out/sub/board.h"));
    lvxtest::MessageRecorder recorder;

    const ZvStatus first = saveGeneratedFile(tree.path(), "int a;\n", path);
    EXPECT_TRUE(first.isSuccess()) << first.message().toStdString();
    EXPECT_EQ(savedContent(path), QByteArray("int a;\n"));

    // Equal bytes leave the file alone, yet the save is still reported.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        // setFileTime needs an open file, and the block closes it again before the next save looks
        // at it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(saveGeneratedFile(tree.path(), "int a;\n", path).isSuccess());
    // A rewrite would have moved the time to the present, three days later. Whole seconds are
    // compared so that a file system's coarser time stamps do not matter.
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    const QString line = QStringLiteral("Successfully saved file %1.").arg(path);
    EXPECT_EQ(localInfoLines(recorder), QStringList({line, line}));
}

TEST(GeneratedFiles, SaveFailuresReportTheirCauseAndLogNothing)
{
    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("blocker"), "x");
    // The parent folder exists here, so it is the write itself and not the making of the folder
    // that fails.
    tree.makeDir(QStringLiteral("folder/taken.h"));

    struct Case
    {
        const char *name;
        QString path;
        QString message; // empty: any message that names the file
    };
    const Case cases[] = {
        {"file where the folder must be", tree.path(QStringLiteral("blocker/board.h")),
         QStringLiteral("Failed to create directory: %1").arg(tree.path(QStringLiteral("blocker")))},
        {"folder where the file must be", tree.path(QStringLiteral("folder/taken.h")), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::MessageRecorder recorder;
        const ZvStatus status = saveGeneratedFile(tree.path(), "int a;\n", c.path);
        EXPECT_EQ(status.code(), -1);
        if (c.message.isEmpty())
            EXPECT_TRUE(status.message().contains(c.path)) << status.message().toStdString();
        else
            EXPECT_EQ(status.message(), c.message);
        EXPECT_TRUE(localInfoLines(recorder).isEmpty());
    }
}

TEST(GeneratedFiles, DeleteTriesEveryNameAndListsThoseThatStay)
{
    struct Case
    {
        const char *name;
        QStringList files;   // made before the call
        QStringList folders; // non-empty folders, which cannot be removed as files
        QStringList names;
        int code;
        QString message;
    };
    // A name with no file behind it counts as deleted, so a.h in the first row causes no failure.
    // In the last row a.h and b.h fail first and c.c must still go; the message has one line for
    // each failure, in the order of the names.
    const Case cases[] = {
        {"missing and removable", {"b.c"}, {}, {"a.h", "b.c"}, 0, "Success!"},
        {"no names", {}, {}, {}, 0, "Success!"},
        {"one stays", {"a.h", "c.c"}, {"b.h"}, {"a.h", "b.h", "c.c"}, -1, "Failed to delete b.h"},
        {"two stay", {"c.c"}, {"a.h", "b.h"}, {"a.h", "b.h", "c.c"}, -1, "Failed to delete a.h\nFailed to delete b.h"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        for (const QString &file : c.files)
            tree.writeFile(file, "x");
        for (const QString &folder : c.folders)
            tree.writeFile(folder + QStringLiteral("/inside"), "x");

        const ZvStatus status = deleteGeneratedFiles(tree.path(), c.names, tree.root());
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.message(), c.message);
        for (const QString &file : c.files)
            EXPECT_FALSE(QFileInfo::exists(tree.path(file))) << file.toStdString();
    }
}

// Generated files are removed through the project's tree: a link named like
// one goes itself, and an output folder that is a link to a folder of the
// user's removes nothing there.
TEST(GeneratedFiles, DeleteNeverReachesOutsideTheProject)
{
    lvx_test::TempTree tree;
    const lvxtest::UserFolder user(tree.path(QStringLiteral("user")));
    tree.writeFile(QStringLiteral("user/a.h"), "the user's");
    const QString output = tree.makeDir(QStringLiteral("project/out"));
    // The link stands in the output folder but leads to a file of the user's; following it would
    // harm that file, removing the link does not.
    ASSERT_TRUE(QFile::link(user.preciousFile(), output + QStringLiteral("/b.h")));
    const QList<QByteArray> userBefore = user.snapshot();

    EXPECT_TRUE(deleteGeneratedFiles(tree.path(QStringLiteral("project")), {QStringLiteral("b.h")}, QDir(output))
                    .isSuccess());
    EXPECT_FALSE(QFileInfo(output + QStringLiteral("/b.h")).isSymLink());
    EXPECT_EQ(user.snapshot(), userBefore);

    // Now the output folder itself becomes the link. The user's folder holds a real a.h, so a
    // delete that went through the link would find and remove it.
    ASSERT_TRUE(QDir(output).removeRecursively());
    ASSERT_TRUE(QFile::link(user.path(), output));
    const ZvStatus status =
        deleteGeneratedFiles(tree.path(QStringLiteral("project")), {QStringLiteral("a.h")}, QDir(output));
    EXPECT_EQ(status.message(), QStringLiteral("Failed to delete a.h"));
    EXPECT_EQ(user.snapshot(), userBefore);
}

TEST(GeneratedFiles, NamesAndPrefixedLines)
{
    EXPECT_EQ(headerFileName(QStringLiteral("board_pins")), QStringLiteral("board_pins.h"));
    EXPECT_EQ(sourceFileName(QStringLiteral("board_pins")), QStringLiteral("board_pins.c"));
    // The %1 has to come out as typed: names are data here, not patterns to be filled in.
    EXPECT_EQ(joinWithUnderscore(QStringLiteral("board"), QStringLiteral("%1pins")), QStringLiteral("board_%1pins"));

    struct Case
    {
        QStringList lines;
        QString prefix;
        QString expected;
    };
    // Empty lines are dropped, not prefixed. In the last row both the prefix and the line hold
    // place markers, which must survive; filling in the parts with chained arg() calls would
    // replace some of them.
    const Case cases[] = {
        {{"a", "", "b"}, "// ", "// a\n// b\n"},
        {{"a", "", "b"}, "", "a\nb\n"},
        {{}, "// ", ""},
        {{"", ""}, "x", ""},
        {{"%2 and %1"}, "%1", "%1%2 and %1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(prefixLines(c.lines, c.prefix), c.expected);
    }
}

TEST(GeneratedFiles, WrapTextBreaksAtTheLastBlankThatFits)
{
    // Words of 37 letters make the limit exact: 37 + 1 + 37 is 75 and fits, while a further blank
    // and letter make 77 and force a break.
    const QString longWord(100, QLatin1Char('w'));
    const QString a37(37, QLatin1Char('a'));
    const QString b37(37, QLatin1Char('b'));
    QStringList tenLetterWords;
    for (int i = 0; i < 20; ++i)
        tenLetterWords << QString(10, QLatin1Char('a' + i));
    const auto wordsJoined = [&](int from, int to, const QString &separator) {
        return tenLetterWords.mid(from, to - from).join(separator);
    };

    struct Case
    {
        const char *name;
        QString text;
        int width;
        QString expected;
    };
    // Six ten-letter words with five blanks take 65 characters; a seventh would make 76, over 75,
    // so twenty words fall into lines of 6, 6, 6 and 2. A word longer than the width stays whole,
    // and a leading blank is no place to break.
    const Case cases[] = {
        {"one word longer than the width", longWord, 75, longWord},
        {"a line of exactly the width", a37 + ' ' + b37, 75, a37 + ' ' + b37},
        {"one character more", a37 + ' ' + b37 + " c", 75, a37 + ' ' + b37 + "\nc"},
        {"six words to a line", wordsJoined(0, 20, " "), 75,
         wordsJoined(0, 6, " ") + '\n' + wordsJoined(6, 12, " ") + '\n' + wordsJoined(12, 18, " ") + '\n'
             + wordsJoined(18, 20, " ")},
        {"small width", "aaa bbb ccc", 4, "aaa\nbbb\nccc"},
        {"a line feed starts the count again", "aaa\nbbb ccc", 6, "aaa\nbbb ccc"},
        {"a blank at the start stays", " aaaaaaa", 3, " aaaaaaa"},
        {"a word after a long word", longWord + " x", 75, longWord + "\nx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapText(c.text, c.width, QStringLiteral("\n")), c.expected);
    }
}
