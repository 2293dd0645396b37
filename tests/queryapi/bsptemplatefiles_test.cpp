// Template files of a board: copying with the part number filled in, and
// replacing one template's files by another's with backups.
#include "queryapi/bsp/bspjson.h"
#include "queryapi/bsp/bspmakefile.h"
#include "queryapi/bsp/bsptemplatefiles.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/killedchild.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

// Opens for reading only and follows links, so a link reads as the file it names. A file that
// cannot be opened gives "<missing>", which keeps an absent file apart from an empty one in the
// comparisons.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below `dir` as "relative path=content", sorted.
QStringList treeOf(const QDir &dir)
{
    // Only files are listed, so an empty folder left in the tree does not show. Hidden files are
    // included, so a leftover whose name starts with a dot makes a comparison fail.
    QStringList entries;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Latin-1 maps each byte to exactly one character, so files that differ in a single
        // non-text byte, such as 0xe8 and 0xe9, still give different entries.
        entries << dir.relativeFilePath(path) + "=" + QString::fromLatin1(contentOf(path));
    }
    // The iterator promises no order, so the entries are sorted to compare equal to a fixed list.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

// Covers the copy alone: what is substituted, a source that is missing, and a write that breaks
// off over an existing file.
TEST(BspTemplateFiles, CopyFillsInThePartNumber)
{
    QTemporaryDir root;
    const QDir bsp(root.filePath("TARGET_b"));
    ASSERT_TRUE(QDir().mkpath(bsp.path()));
    const QString source = root.filePath("t/main.c");
    // Both upper-case placeholders must be filled in, while the lower-case one stays because the
    // match is case-sensitive. The bytes 0xe9 0xff are not valid UTF-8, so they survive only if
    // the copy works on bytes and never decodes the text.
    writeTextFile(source, "/* $$TARGET_MPN$$ \xe9\xff */ $$TARGET_MPN$$ $$target_mpn$$");
    QueryAPIErrorList errors;
    // Neither src nor src/deep exists yet, so the copy has to create the folders of its
    // destination.
    EXPECT_TRUE(copyTemplateFile(bsp, source, "src/deep/main.c", "MCU-1", errors));
    EXPECT_EQ(contentOf(bsp.filePath("src/deep/main.c")), "/* MCU-1 \xe9\xff */ MCU-1 $$target_mpn$$");

    // A source that cannot be read adds the first of the two errors counted at the end, and must
    // not leave an empty destination behind.
    EXPECT_FALSE(copyTemplateFile(bsp, root.filePath("t/none.c"), "none.c", "M", errors));
    EXPECT_FALSE(QFile::exists(bsp.filePath("none.c")));

    // A write that fails part-way keeps the file as it was.
    writeTextFile(source, QByteArray(256, 'x'));
    {
        // The source now holds 256 bytes, four times the limit, so the write cannot finish. The
        // inner block ends the limit before the rest of the test goes on.
        lvxtest::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(copyTemplateFile(bsp, source, "src/deep/main.c", "M", errors));
    }
    EXPECT_EQ(contentOf(bsp.filePath("src/deep/main.c")), "/* MCU-1 \xe9\xff */ MCU-1 $$target_mpn$$");
    // The list is shared by all three copies: the successful one adds nothing, the missing source
    // and the failed write add one error each.
    EXPECT_EQ(errors.size(), 2);
}

// Each case lays out a board and two file maps, runs one update and compares the whole board and
// all messages, so an unexpected extra file or warning fails as well.
TEST(BspTemplateFiles, UpdateReplacesOneTemplatesFilesByAnothers)
{
    struct Case
    {
        const char *name;
        // May be empty, or hold files that neither map names; those belong to the user and must
        // come through unchanged.
        QList<QPair<QString, QByteArray>> board; // files in the board before
        QHash<QString, QString> oldFiles;       // destination to template file name
        QHash<QString, QString> newFiles;
        // A backup warning does not make the update fail. False is expected only where a new
        // source is missing or a destination leaves the board.
        bool result;
        // Entries have the form that treeOf() gives, "relative path=content", in any order.
        QStringList after; // the board's files afterwards
        // The text %2 stands for the template folder. Both marks are filled in by the loop, since
        // the temporary folders are not known when the table is built.
        QStringList errors; // %1 the board folder
    };
    // The calls of arg("%1", "a.c") in the table fill both marks in one pass: %2 becomes a.c, and
    // %1 is replaced by itself, so it is still there for the loop to turn into the board folder.
    const QString backupWarning = "WARNING:Due to a manual edit or a template update since the BSP was created, "
                                  "'%1/%2' does not match the version found in the template. A backup was placed in "
                                  "%1/%2.bak.";
    // A board file counts as edited when its bytes differ from its old template source. With
    // "mine" in a.c and "old" in old.c, "mine" goes to a.c.bak before "new" is written; an
    // existing a.c.bak first becomes a.c.bak.1, and that one a.c.bak.2. If a.c holds "old", it is
    // replaced without a backup. In the last case even the valid a.c stays untouched, so all
    // destinations must be checked before the first file is changed.
    const Case cases[] = {
        {"unchanged file is replaced", {{"a.c", "old"}}, {{"a.c", "old.c"}}, {{"a.c", "new.c"}}, true, {"a.c=new"}, {}},
        {"equal to the new source stays", {{"a.c", "new"}}, {{"a.c", "new.c"}}, {{"a.c", "new.c"}}, true,
         {"a.c=new"}, {}},
        {"edited file backed up", {{"a.c", "mine"}}, {{"a.c", "old.c"}}, {{"a.c", "new.c"}}, true,
         {"a.c=new", "a.c.bak=mine"}, {backupWarning.arg("%1", "a.c")}},
        {"older differing backups move down one",
         {{"a.c", "mine"}, {"a.c.bak", "older"}, {"a.c.bak.1", "oldest"}},
         {{"a.c", "old.c"}},
         {{"a.c", "new.c"}},
         true,
         {"a.c=new", "a.c.bak=mine", "a.c.bak.1=older", "a.c.bak.2=oldest"},
         {backupWarning.arg("%1", "a.c")}},
        {"an equal backup is just rewritten", {{"a.c", "mine"}, {"a.c.bak", "mine"}}, {{"a.c", "old.c"}}, {}, true,
         {"a.c.bak=mine"}, {backupWarning.arg("%1", "a.c")}},
        {"missing board file gets the new one", {}, {{"a.c", "old.c"}}, {{"a.c", "new.c"}}, true, {"a.c=new"}, {}},
        {"old file without successor is deleted", {{"a.c", "old"}, {"b.c", "x"}}, {{"a.c", "old.c"}}, {}, true,
         {"b.c=x"}, {}},
        {"missing new source keeps the old file", {{"a.c", "old"}}, {{"a.c", "old.c"}}, {{"a.c", "gone.c"}}, false,
         {"a.c=old"}, {"ERROR:Cannot open %2/gone.c."}},
        {"old source gone: backed up before deleting", {{"a.c", "mine"}}, {{"a.c", "gone.c"}}, {}, true,
         {"a.c.bak=mine"}, {backupWarning.arg("%1", "a.c")}},
        {"old source gone: backed up before replacing", {{"a.c", "mine"}}, {{"a.c", "gone.c"}}, {{"a.c", "new.c"}},
         true, {"a.c=new", "a.c.bak=mine"}, {backupWarning.arg("%1", "a.c")}},
        // Compared as bytes: decoded, both would read as "caf" and one
        // replacement character, or as the same lines.
        {"an edit in bytes that are no text is backed up", {{"a.c", "caf\xe8"}}, {{"a.c", "latin.c"}},
         {{"a.c", "new.c"}}, true, {"a.c=new", QString::fromLatin1("a.c.bak=caf\xe8")}, {backupWarning.arg("%1", "a.c")}},
        {"an edit of line ends only is backed up", {{"a.c", "one\r\ntwo\r\n"}}, {{"a.c", "lines.c"}}, {}, true,
         {"a.c.bak=one\r\ntwo\r\n"}, {backupWarning.arg("%1", "a.c")}},
        {"equal to the new source only when decoded is replaced", {{"a.c", "caf\xe8"}}, {{"a.c", "old.c"}},
         {{"a.c", "latin.c"}}, true, {QString::fromLatin1("a.c=caf\xe9"), QString::fromLatin1("a.c.bak=caf\xe8")}, {backupWarning.arg("%1", "a.c")}},
        // A file the old entries do not name is the user's own, or theirs.
        {"a user's file that a new template file takes is backed up", {{"b.c", "mine"}}, {}, {{"b.c", "new.c"}}, true,
         {"b.c=new", "b.c.bak=mine"}, {backupWarning.arg("%1", "b.c")}},
        {"a user's file the copy writes byte for byte is not backed up", {{"b.c", "new"}}, {}, {{"b.c", "new.c"}},
         true, {"b.c=new"}, {}},
        {"an empty file is replaced without a backup", {{"b.c", ""}}, {}, {{"b.c", "new.c"}}, true, {"b.c=new"}, {}},
        {"a user's file beside an old one", {{"a.c", "old"}, {"b.c", "mine"}}, {{"a.c", "old.c"}},
         {{"a.c", "new.c"}, {"b.c", "latin.c"}}, true, {"a.c=new", QString::fromLatin1("b.c=caf\xe9"), "b.c.bak=mine"},
         {backupWarning.arg("%1", "b.c")}},
        {"escaping destinations refuse with nothing touched",
         {{"a.c", "mine"}},
         {{"a.c", "old.c"}},
         {{"a.c", "new.c"}, {"../outside.c", "new.c"}, {"/tmp/abs.c", "new.c"}},
         false,
         {"a.c=mine"},
         {"ERROR:The template file destination ../outside.c leaves the BSP folder.",
          "ERROR:The template file destination /tmp/abs.c leaves the BSP folder."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QDir bsp(root.filePath("TARGET_b"));
        const QDir templ(root.filePath("template"));
        // Needed for the case with no board files, where nothing else would create the board
        // folder before the update.
        ASSERT_TRUE(QDir().mkpath(bsp.path()));
        // These four are the only template files. The cases that name gone.c rely on it not being
        // created here.
        writeTextFile(templ.filePath("old.c"), "old");
        writeTextFile(templ.filePath("new.c"), "new");
        writeTextFile(templ.filePath("latin.c"), "caf\xe9");
        writeTextFile(templ.filePath("lines.c"), "one\ntwo\n");
        for (const auto &[path, text] : c.board)
            writeTextFile(bsp.filePath(path), text);
        // Turns the short file names of a case into absolute template paths. It does not check
        // that they exist, so gone.c gets a path like the others and the update has to cope with
        // it.
        const auto absolute = [&](const QHash<QString, QString> &files) {
            BspTemplateFiles result;
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                result.insert(it.key(), templ.absoluteFilePath(it.value()));
            return result;
        };
        QueryAPIErrorList errors;
        // None of the template files here holds a placeholder, so the part number "M" does not
        // affect any content.
        EXPECT_EQ(updateTemplateFiles(bsp, absolute(c.oldFiles), absolute(c.newFiles), "M", errors), c.result);
        QStringList after = c.after;
        // Must use the same order as treeOf(). There "a.c.bak=mine" comes before "a.c=new",
        // because '.' sorts before '=', which is not the order the table is written in.
        std::sort(after.begin(), after.end());
        EXPECT_EQ(treeOf(bsp), after);
        QStringList expected;
        for (const QString &line : c.errors)
            expected << QString(line).replace("%1", bsp.absolutePath()).replace("%2", templ.absolutePath());
        QStringList actual = errorLines(errors);
        // The file maps are hashes, so the order in which two destinations are reported is not
        // fixed; only the set of messages is compared.
        std::sort(actual.begin(), actual.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(actual, expected);
        // From the board folder, ../outside.c leads to this path in the temporary root, which
        // treeOf(bsp) cannot see.
        EXPECT_FALSE(QFile::exists(root.filePath("outside.c")));
    }
}

// A link inside the board folder cannot carry a template file out, nor let an
// update back up or delete what lies outside. Nothing in the board is reached
// through a link at all: one that stays inside is refused the same way.
TEST(BspTemplateFiles, LinksInsideTheBoardCannotLeadOut)
{
    struct Case
    {
        // The link is the first folder of the path, a deeper one, or followed by folders that do
        // not exist in the board, so every part of the path has to be examined, not just the first
        // or the last.
        const char *destination;
        const char *outsideFile; // what the link would reach, below the outside folder; null when inside
        // Expected result of both the copy and the update that follows it.
        bool written;
    };
    const Case cases[] = {
        {"out/a.c", "a.c", false},
        {"out/made/below/a.c", "made/below/a.c", false},
        {"deep/out/a.c", "a.c", false},
        {"in/a.c", nullptr, false},
        {"in/made/a.c", nullptr, false},
        {"plain/a.c", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination);
        QTemporaryDir root;
        const QDir bsp(root.filePath("TARGET_b"));
        const QDir outside(root.filePath("outside"));
        // The folder real is where the link "in" leads, so a write through that link would show up
        // there.
        ASSERT_TRUE(QDir().mkpath(bsp.filePath("real")));
        ASSERT_TRUE(QDir().mkpath(bsp.filePath("deep")));
        ASSERT_TRUE(QDir().mkpath(outside.path()));
        // QFile::link() takes the target first and the name of the link second.
        ASSERT_TRUE(QFile::link(outside.path(), bsp.filePath("out")));
        ASSERT_TRUE(QFile::link(outside.path(), bsp.filePath("deep/out")));
        ASSERT_TRUE(QFile::link(bsp.filePath("real"), bsp.filePath("in")));
        const QString source = root.filePath("t/a.c");
        writeTextFile(source, "new");
        // The user's file is placed exactly where the destination would end up if the link were
        // followed: out/made/below/a.c reaches made/below/a.c in the outside folder.
        const QString theirs = c.outsideFile ? outside.filePath(c.outsideFile) : QString();
        if (c.outsideFile)
            writeTextFile(theirs, "theirs");

        QueryAPIErrorList copyErrors;
        EXPECT_EQ(copyTemplateFile(bsp, source, c.destination, "M", copyErrors), c.written);
        QueryAPIErrorList updateErrors;
        // With the destination only among the old files, the update is asked to delete it. Through
        // a link this would remove, or back up, the user's file outside the board.
        EXPECT_EQ(updateTemplateFiles(bsp, {{c.destination, source}}, {}, "M", updateErrors), c.written);
        if (!c.written) {
            const QString leaves = "ERROR:The template file destination " + QString(c.destination)
                                   + " leaves the BSP folder.";
            // Each call has its own list, so this shows that the copy and the update both refuse,
            // with exactly one message each.
            EXPECT_EQ(errorLines(copyErrors), QStringList{leaves});
            EXPECT_EQ(errorLines(updateErrors), QStringList{leaves});
            if (c.outsideFile) {
                EXPECT_EQ(contentOf(theirs), "theirs");
                // The outside file differs from the source, so an update that followed the link
                // would take it for an edit and put a backup beside it.
                EXPECT_FALSE(QFile::exists(theirs + ".bak"));
            }
        } else {
            // Copied, then removed again as equal to its old source.
            EXPECT_EQ(errorLines(copyErrors), QStringList());
            EXPECT_EQ(errorLines(updateErrors), QStringList());
            EXPECT_FALSE(QFile::exists(bsp.filePath(c.destination)));
        }
        // The whole folder is compared, so a stray temporary file outside the board would be
        // noticed too.
        EXPECT_EQ(treeOf(outside), c.outsideFile ? QStringList{QString(c.outsideFile) + "=theirs"} : QStringList());
        EXPECT_EQ(treeOf(QDir(bsp.filePath("real"))), QStringList());
    }
}

// The board file equals its old source, so no backup is due and the only large write is the new
// content: 200 bytes against a limit of 100.
TEST(BspTemplateFiles, AFailedCopyKeepsTheReplacedFile)
{
    QTemporaryDir root;
    const QDir bsp(root.filePath("TARGET_b"));
    writeTextFile(bsp.filePath("a.c"), "old");
    writeTextFile(root.filePath("t/old.c"), "old");
    writeTextFile(root.filePath("t/new.c"), QByteArray(200, 'n'));
    QueryAPIErrorList errors;
    {
        lvxtest::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(updateTemplateFiles(bsp, {{"a.c", root.filePath("t/old.c")}}, {{"a.c", root.filePath("t/new.c")}},
                                         "M", errors));
    }
    // The old file must still be whole, with no partly written file beside it. The new content
    // therefore cannot be written straight over the old one.
    EXPECT_EQ(treeOf(bsp), QStringList{"a.c=old"});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().isError());
}

// Here the backup is what fails: the edited board file has 200 bytes against a limit of 100, while
// both new files fit easily.
TEST(BspTemplateFiles, AFailedBackupKeepsTheBoardFile)
{
    QTemporaryDir root;
    const QDir bsp(root.filePath("TARGET_b"));
    writeTextFile(bsp.filePath("a.c"), QByteArray(200, 'm'));
    writeTextFile(root.filePath("t/old.c"), "old");
    writeTextFile(root.filePath("t/new.c"), "new");
    writeTextFile(root.filePath("t/other.c"), "other");
    QueryAPIErrorList errors;
    {
        lvxtest::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(updateTemplateFiles(bsp, {{"a.c", root.filePath("t/old.c")}},
                                         {{"a.c", root.filePath("t/new.c")}, {"b.c", root.filePath("t/other.c")}},
                                         "M", errors));
    }
    // Replacing a.c without its backup would lose the user's edit, so a.c stays and no partial
    // a.c.bak appears. The failure belongs to that one file, and b.c is written all the same.
    EXPECT_EQ(treeOf(bsp), (QStringList{"a.c=" + QString(200, 'm'), "b.c=other"}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().isError());
}

// Template sources and board files come from outside: what is not a regular
// file, or is too large, is named and never copied, replaced or deleted,
// while the other files of the same update go ahead.
TEST(BspTemplateFiles, RefusedFilesAreNamedAndLeftAlone)
{
    // The same cap applies to template sources and to board files, so one value serves both halves
    // of the test.
    const qint64 cap = readcaps::templateFile;
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        QTemporaryDir root;
        const QDir bsp(root.filePath("TARGET_b"));
        writeTextFile(root.filePath("t/old.c"), "old");
        writeTextFile(root.filePath("t/new.c"), "new");
        writeTextFile(root.filePath("t/other.c"), "other");

        // As the source of a copy.
        const QString source = root.filePath("t/refused.c");
        ASSERT_TRUE(refused.place(source, cap, "old"));
        QueryAPIErrorList errors;
        EXPECT_FALSE(copyTemplateFile(bsp, source, "a.c", "M", errors));
        // The message must name the path and be the only one, so a refusal is not followed by a
        // second, vaguer error.
        EXPECT_EQ(errorLines(errors), QStringList{"ERROR:" + refused.error(source, cap)});
        EXPECT_FALSE(QFileInfo::exists(bsp.filePath("a.c")));

        // As the board file an update would replace.
        const QString boardFile = bsp.filePath("a.c");
        ASSERT_TRUE(refused.place(boardFile, cap, "old"));
        const QFileInfo before(boardFile);
        // The list still holds the error of the copy, which would otherwise be counted against the
        // update.
        errors.clear();
        EXPECT_FALSE(updateTemplateFiles(bsp, {{"a.c", root.filePath("t/old.c")}},
                                         {{"a.c", root.filePath("t/new.c")}, {"b.c", root.filePath("t/other.c")}},
                                         "M", errors));
        // A link is never followed to see what it names: refused as a link.
        const QString boardFileError = refused.kind == lvxtest::RefusedFile::Kind::LinkToDevice
                                           ? "The BSP file " + boardFile
                                                 + " is a link; it is neither backed up nor replaced."
                                           : refused.error(boardFile, cap);
        EXPECT_EQ(errorLines(errors), QStringList{"ERROR:" + boardFileError});
        const QFileInfo after(boardFile);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
        // The refusal of a.c makes the call return false but does not stop the update, so b.c is
        // still written.
        EXPECT_EQ(contentOf(bsp.filePath("b.c")), "other");
        EXPECT_FALSE(QFileInfo::exists(boardFile + ".bak"));
    }
}

// A fetched board may hold links to the user's files where the board's files
// are written: each writer refuses the link by name, leaves the file it names
// byte for byte (nothing of it is backed up into the board), and the other
// files of the same step are written as ever.
TEST(BspTemplateFiles, BoardWritersNeverWriteThroughALink)
{
    // All writers of board files are brought to one signature, so the same checks run on each of
    // them.
    struct Case
    {
        const char *name;
        QString boardFile; // the link, relative to the board
        // Chosen so that the writer would have something to change in it, and searched for in the
        // board afterwards.
        QByteArray userContent;
        // Writes into `bsp` with the template folder `t`.
        std::function<bool(const QDir &bsp, const QDir &t, QueryAPIErrorList &errors)> write;
    };
    const Case cases[] = {
        {"bsp.mk", "bsp.mk", "DEVICE:=mine\nexport PATH\n",
         [](const QDir &bsp, const QDir &, QueryAPIErrorList &errors) {
             // The makefile is parsed from text, not from the board, so in this case only the
             // write meets the link.
             BspMakefile makefile = BspMakefile::parse("DEVICE:=MCU-2\n");
             return writeBspMakefile(bsp, makefile, errors);
         }},
        {"props.json", "props.json", R"({"name": "mine"})",
         [](const QDir &bsp, const QDir &, QueryAPIErrorList &errors) {
             BspJson json(&errors);
             // The steps are chained, so a step that refuses skips the rest and the case returns
             // false. The messages reach the test through the list given to the constructor.
             return json.read(bsp.filePath("props.json")) && json.setMinTools("5.50.0") && json.write();
         }},
        {"a template copy", "src/a.c", "int mine;",
         [](const QDir &bsp, const QDir &t, QueryAPIErrorList &errors) {
             return copyTemplateFile(bsp, t.filePath("new.c"), "src/a.c", "M", errors);
         }},
        {"a template update", "src/a.c", "int mine;",
         [](const QDir &bsp, const QDir &t, QueryAPIErrorList &errors) {
             // The old entry names src/a.c, so the update handles it as a template's file that was
             // edited. The next case has no old entries and reaches the same link as a file of the
             // user's own.
             return updateTemplateFiles(bsp, {{"src/a.c", t.filePath("old.c")}},
                                        {{"src/a.c", t.filePath("new.c")}, {"src/b.c", t.filePath("other.c")}}, "M",
                                        errors);
         }},
        {"a template update over a file no old entry names", "src/a.c", "int mine;",
         [](const QDir &bsp, const QDir &t, QueryAPIErrorList &errors) {
             return updateTemplateFiles(bsp, {}, {{"src/a.c", t.filePath("new.c")}, {"src/b.c", t.filePath("other.c")}},
                                        "M", errors);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QDir bsp(root.filePath("TARGET_b"));
        const QDir t(root.filePath("t"));
        writeTextFile(t.filePath("old.c"), "old");
        writeTextFile(t.filePath("new.c"), "new $$TARGET_MPN$$");
        writeTextFile(t.filePath("other.c"), "other");
        // A file that no writer is asked to touch; it must be unchanged at the end.
        writeTextFile(bsp.filePath("keep.txt"), "kept");
        const QString userFile = root.filePath("home/user.txt");
        writeTextFile(userFile, c.userContent);
        const QString link = bsp.filePath(c.boardFile);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
        // The link points out of the board to a file that can be written, so only an explicit
        // check keeps the writer from changing it.
        ASSERT_TRUE(QFile::link(userFile, link));

        QueryAPIErrorList errors;
        EXPECT_FALSE(c.write(bsp, t, errors));
        EXPECT_EQ(contentOf(userFile), c.userContent);
        // Replacing the link by a plain file would also spare the user's file, but the board would
        // be changed without a word, so the link itself has to stay.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        const QStringList lines = errorLines(errors);
        // Exactly one line may both name the link and say that it is one; other messages are
        // allowed.
        EXPECT_EQ(lines.filter(link).filter("is a link").size(), 1) << lines.join('\n').toStdString();
        // Nothing of the user's file came into the board.
        QDirIterator it(bsp.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        // Links are left out of this walk, because the link itself would read as the user's
        // content and look like a copy of it. Searching for the content inside each file also
        // finds it within a larger one.
        while (it.hasNext()) {
            const QString entry = it.next();
            EXPECT_FALSE(contentOf(entry).contains(c.userContent)) << entry.toStdString();
        }
        // The name prefix picks the two update cases, the only ones that also write src/b.c.
        if (QString(c.name).startsWith("a template update")) {
            EXPECT_EQ(contentOf(bsp.filePath("src/b.c")), "other");
        }

        // The same writer with a plain file in the link's place.
        ASSERT_TRUE(QFile::remove(link));
        writeTextFile(link, c.userContent);
        errors.clear();
        // Success with the same content in a plain file shows that the link alone was the reason
        // for the refusal.
        EXPECT_TRUE(c.write(bsp, t, errors)) << errorLines(errors).join('\n').toStdString();
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_NE(contentOf(link), c.userContent);
        EXPECT_EQ(contentOf(userFile), c.userContent);
        EXPECT_EQ(contentOf(bsp.filePath("keep.txt")), "kept");
    }
}

// A template update stopped at any step, by a kill or by a full disk, leaves
// a board that the next update completes without anyone deleting anything:
// every edit of the user's is in the board or in a backup, and no temporary
// file is left.
TEST(BspTemplateFiles, AnUpdateStoppedAtAnyStepIsCompletedByTheNext)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir bsp(root.filePath("app/bsps/TARGET_b"));
    const QDir t(root.filePath("t"));
    const QList<QPair<QString, QByteArray>> sources{
        {"old_a.c", "old a"}, {"new_a.c", "new a $$TARGET_MPN$$"}, {"old_b.c", "old b"}, {"old_c.c", "old c"},
        {"new_c.c", "new c"}, {"new_d.c", "new d"},           {"new_e.c", "new e"}};
    for (const auto &[name, bytes] : sources)
        writeTextFile(t.filePath(name), bytes);
    const auto source = [&](const char *name) { return t.absoluteFilePath(name); };
    const BspTemplateFiles oldFiles{{"a.c", source("old_a.c")}, {"b.c", source("old_b.c")}, {"c.c", source("old_c.c")}};
    const BspTemplateFiles newFiles{
        {"a.c", source("new_a.c")}, {"c.c", source("new_c.c")}, {"d.c", source("new_d.c")}, {"sub/e.c", source("new_e.c")}};
    // Edited, a former backup, edited and dropped, unchanged, the user's own.
    const QList<QPair<QString, QByteArray>> board{
        {"a.c", "edited a"}, {"a.c.bak", "older backup"}, {"b.c", "edited b"}, {"c.c", "old c"}, {"d.c", "mine d"}};
    // The contents that must never be lost. "old c" is not among them, since it equals its
    // template source and may be replaced without a backup.
    const QList<QByteArray> edits{"edited a", "older backup", "edited b", "mine d"};
    // What the board must hold once an update has completed. The part number MCU is filled into
    // a.c, and sub/e.c needs a folder that the board does not have at first.
    const QList<QPair<QString, QByteArray>> replaced{
        {"a.c", "new a MCU"}, {"c.c", "new c"}, {"d.c", "new d"}, {"sub/e.c", "new e"}};
    // Deletes the whole board first, so nothing left by the previous stop, such as a shifted
    // backup, reaches the next round.
    const auto layOut = [&] {
        QDir(bsp.path()).removeRecursively();
        for (const auto &[name, bytes] : board)
            writeTextFile(bsp.filePath(name), bytes);
    };
    const auto runUpdate = [&](QueryAPIErrorList &errors) {
        return updateTemplateFiles(bsp, oldFiles, newFiles, "MCU", errors);
    };

    layOut();
    int steps = 0;
    // A complete run first counts the steps, so the loops below cover each of them without a fixed
    // number that would have to follow changes in the update.
    setTemplateFileStepHookForTesting([&] { ++steps; });
    QueryAPIErrorList errors;
    ASSERT_TRUE(runUpdate(errors)) << errorLines(errors).join('\n').toStdString();
    // The hook refers to a local variable and would go on counting in later runs, so it is taken
    // out as soon as the count is known.
    setTemplateFileStepHookForTesting({});
    // If the hook were hardly called, the loops would run a few times or not at all and the test
    // would pass without proving anything.
    ASSERT_GT(steps, 10);

    enum class Stop { Kill, FullDisk };
    for (const Stop stop : {Stop::Kill, Stop::FullDisk}) {
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(QStringLiteral("%1 at step %2 of %3")
                             .arg(stop == Stop::Kill ? "a kill" : "a full disk")
                             .arg(step)
                             .arg(steps)
                             .toStdString());
            layOut();
            int reached = 0;
            if (stop == Stop::Kill) {
                // SIGKILL cannot be caught, so no destructor or error path of the update gets to
                // tidy up. The expectation also proves that the step was reached, since an update
                // that ran to its end would not die of the signal.
                EXPECT_TRUE(lvxtest::diesOfSigkill([&] {
                    setTemplateFileStepHookForTesting([&] {
                        if (++reached == step)
                            ::raise(SIGKILL);
                    });
                    QueryAPIErrorList childErrors;
                    runUpdate(childErrors);
                }));
            } else {
                // Created inside the hook at the chosen step, but kept out here so that it lasts
                // for the rest of the update, and not just for one call of the hook.
                std::optional<lvxtest::FileSizeLimit> full;
                setTemplateFileStepHookForTesting([&] {
                    if (++reached == step)
                        full.emplace(0);
                });
                QueryAPIErrorList stoppedErrors;
                // The result is not checked: where the disk fills up decides whether the update
                // still has something to write. What counts is the run after it.
                runUpdate(stoppedErrors);
                // The hook goes before the limit is lifted, and both must be gone before the next
                // update, which has to run undisturbed.
                setTemplateFileStepHookForTesting({});
                full.reset();
            }

            QueryAPIErrorList nextErrors;
            // Runs with the same maps on whatever the stopped run left, so it meets files that are
            // already new, backups already made and files already deleted.
            EXPECT_TRUE(runUpdate(nextErrors)) << errorLines(nextErrors).join('\n').toStdString();
            // Warnings are fine, since the edits are backed up with one; only real errors count
            // here.
            EXPECT_TRUE(std::none_of(nextErrors.cbegin(), nextErrors.cend(),
                                     [](const QueryAPIError &error) { return error.isError(); }))
                << errorLines(nextErrors).join('\n').toStdString();
            for (const auto &[name, bytes] : replaced)
                EXPECT_EQ(contentOf(bsp.filePath(name)), bytes) << name.toStdString();
            const QStringList after = treeOf(bsp);
            // An edit may sit under any backup number, depending on where the first run stopped,
            // so only the content is looked for. The leading "=" ties the match to the start of a
            // file's content.
            for (const QByteArray &edit : edits)
                EXPECT_FALSE(after.filter("=" + QString::fromLatin1(edit)).isEmpty()) << edit.toStdString();
            // Temporary files carry ".lvx-" in their names; those of a killed run must have been
            // cleared by the next one.
            EXPECT_TRUE(after.filter(".lvx-").isEmpty()) << after.join('\n').toStdString();
        }
    }
}

// Twenty device changes back and forth over a file that holds the part
// number: one that only the template wrote is never backed up; one edited
// before each change is backed up each time, a few backups kept.
TEST(BspTemplateFiles, BacksUpOnlyEditsAndKeepsAFew)
{
    struct Case
    {
        const char *name;
        bool editedEachTime;
        // The total over all twenty changes, not the number for each.
        int warnings;
        // File names only, sorted by name; the contents are checked separately.
        QStringList after;
    };
    const Case cases[] = {
        {"as the template wrote it", false, 0, {"main.c"}},
        {"edited before each change", true, 20, {"main.c", "main.c.bak", "main.c.bak.1", "main.c.bak.2", "main.c.bak.3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QDir bsp(root.filePath("TARGET_b"));
        writeTextFile(root.filePath("template/main.c"), "/* for $$TARGET_MPN$$ */\n");
        // The same map is passed as old and as new files, so from one change to the next only the
        // part number differs.
        const BspTemplateFiles files{{"main.c", root.filePath("template/main.c")}};
        QueryAPIErrorList errors;
        // Puts the first main.c into an empty board, filled in for MCU-0, which is the number the
        // first change starts from.
        ASSERT_TRUE(updateTemplateFiles(bsp, {}, files, "MCU-0", errors));
        int warnings = 0;
        for (int change = 1; change <= 20; ++change) {
            // Each edit has its own number, so no backup equals the one before it and every change
            // has to make a new one.
            if (c.editedEachTime)
                writeTextFile(bsp.filePath("main.c"), "edit " + QByteArray::number(change));
            // The numbers alternate: change 1 goes from MCU-0 to MCU-1, and change 20 from MCU-1
            // back to MCU-0.
            const QString from = QStringLiteral("MCU-%1").arg((change - 1) % 2);
            const QString to = QStringLiteral("MCU-%1").arg(change % 2);
            ASSERT_TRUE(updateTemplateFiles(bsp, files, files, to, errors, from));
            warnings += int(errors.size());
            // Emptied after each change, so that a warning is added to the total only once.
            errors.clear();
        }
        EXPECT_EQ(warnings, c.warnings);
        // Twenty edits leave four backups, so the oldest is dropped once main.c.bak.3 is taken.
        EXPECT_EQ(bsp.entryList(QDir::Files | QDir::Hidden, QDir::Name), c.after);
        EXPECT_EQ(contentOf(bsp.filePath("main.c")), "/* for MCU-0 */\n");
        if (c.editedEachTime) {
            // The newest edits, newest first.
            EXPECT_EQ(contentOf(bsp.filePath("main.c.bak")), "edit 20");
            EXPECT_EQ(contentOf(bsp.filePath("main.c.bak.1")), "edit 19");
            EXPECT_EQ(contentOf(bsp.filePath("main.c.bak.3")), "edit 17");
        }
    }
}
