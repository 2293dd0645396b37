/*
 * Exercises the helpers that copy, checksum, move, touch and read files, and those that only work
 * on path text or bytes. Tests on real files build a small tree in a temporary folder of their
 * own, call a helper, then look at what is on disk, links included. The decoding and path tests do
 * without that folder and mostly run through tables of input and expected output. The working
 * directory belongs to the whole process, so a test that changes it must put it back before it
 * ends.
 */
#include "queryapi/filehelpers.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/refusedfiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

class FileHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // Takes relative names only: QTemporaryDir::filePath answers an absolute one with an empty
    // string.
    QString path(const QString &relative) const { return tmp.filePath(relative); }

    // Creates or replaces a file and returns its full path. Opening follows links, so writing to a
    // name that is a link changes its target; tests remove the link first when they want a regular
    // file there.
    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile file(p);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return p;
    }

    static QByteArray read(const QString &p)
    {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A link at `relative` whose target text is `target`, as given.
    bool makeLink(const QString &target, const QString &relative) const
    {
        std::error_code error;
        std::filesystem::create_symlink(target.toStdString(), path(relative).toStdString(), error);
        return !error;
    }

    // Gives the stored target text without resolving it. On an error the result is empty rather
    // than an exception, so a comparison with a real target fails.
    static std::string linkText(const QString &p)
    {
        std::error_code error;
        return std::filesystem::read_symlink(p.toStdString(), error).string();
    }

    // Whether anything stands at `p`, a broken link included.
    static bool entryExists(const QString &p)
    {
        // symlink_status looks at the link itself. A check that follows links, such as
        // QFileInfo::exists, would report a broken link as absent.
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(p.toStdString(), error));
    }

    static void setOld(const QString &p)
    {
        // ReadWrite keeps the content, where WriteOnly would empty the file; setFileTime needs it
        // open. The time set lies in 2001, far from the current clock.
        QFile file(p);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    }

    QTemporaryDir tmp;
};

} // namespace

// Links and differently spelt paths to one file are the same, while two files with equal content
// are not. Paths that do not exist are still compared once cleaned, so "dir/./missing" matches
// dir/missing.
TEST_F(FileHelpersTest, IsSamePath)
{
    const QString file = write("dir/file.txt", "x");
    const QString other = write("dir/other.txt", "x");
    ASSERT_TRUE(QFile::link(file, path("link.txt")));

    const QString cwd = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    struct Case
    {
        QString a;
        QString b;
        bool same;
    };
    const Case cases[] = {
        {file, file, true},
        {file, "dir/file.txt", true},
        {file, path("dir/../dir/file.txt"), true},
        {file, path("link.txt"), true},
        {file, other, false},
        {path("dir/missing"), "dir/./missing", true},
        {path("dir/missing"), "dir/missing2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + " vs " + c.b).toStdString());
        EXPECT_EQ(isSamePath(c.a, c.b), c.same);
    }
    // Left unrestored, the working directory would be a folder that is deleted with the fixture,
    // and later tests that use QDir::currentPath() would suffer. The loop uses EXPECT, so a failed
    // row still gets here.
    QDir::setCurrent(cwd);
}

TEST_F(FileHelpersTest, CopyDirectoryRecursively)
{
    write("src/a.txt", "a");
    write("src/.hidden", "h");
    write("src/sub/deep/b.txt", "b");
    const QDir src(path("src"));

    // A missing source counts as success and leaves no empty destination behind.
    EXPECT_TRUE(copyDirectoryRecursively(QDir(path("missing")), QDir(path("nowhere")), false));
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));

    ASSERT_TRUE(copyDirectoryRecursively(src, QDir(path("dst/x")), false));
    EXPECT_EQ(read(path("dst/x/a.txt")), "a");
    EXPECT_EQ(read(path("dst/x/.hidden")), "h");
    EXPECT_EQ(read(path("dst/x/sub/deep/b.txt")), "b");

    write("src/a.txt", "changed");
    EXPECT_FALSE(copyDirectoryRecursively(src, QDir(path("dst/x")), false));
    EXPECT_EQ(read(path("dst/x/a.txt")), "a");

    ASSERT_TRUE(copyDirectoryRecursively(src, QDir(path("dst/x")), true));
    EXPECT_EQ(read(path("dst/x/a.txt")), "changed");
}

TEST_F(FileHelpersTest, FailedOverwriteKeepsTheOldFile)
{
    write("src/big.bin", QByteArray(4096, 'n'));
    write("dst/big.bin", "old");
    {
        // The 4096-byte copy breaks off at 1024 bytes. The old file must survive that, so the new
        // content cannot be written straight over it, and the listing with hidden files shows that
        // no partial file stays. The limit ends with this block, before the copy that must
        // succeed.
        lvxtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(copyDirectoryRecursively(QDir(path("src")), QDir(path("dst")), true));
    }
    EXPECT_EQ(read(path("dst/big.bin")), "old");
    EXPECT_EQ(QDir(path("dst")).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});

    ASSERT_TRUE(QFile::setPermissions(path("src/big.bin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                               | QFileDevice::ExeOwner));
    ASSERT_TRUE(copyDirectoryRecursively(QDir(path("src")), QDir(path("dst")), true));
    EXPECT_EQ(read(path("dst/big.bin")), QByteArray(4096, 'n'));
    EXPECT_TRUE(QFileInfo(path("dst/big.bin")).permissions() & QFileDevice::ExeOwner); // like a fresh copy
}

// Trees come from downloads: a link is copied as a link with the same target
// text and never followed, whether it leads out of the tree, back up it or to
// a device without end; fifos, sockets and devices are not content.
TEST_F(FileHelpersTest, CopyNeverFollowsLinks)
{
    write("src/a.txt", "a");
    write("src/sub/b.txt", "b");
    const QString secret = write("private/secret.txt", "secret");
    // Opening a fifo for reading waits for a writer, so a copy that tried to read it would hang
    // the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("src/pipe")).constData(), 0600), 0);
    struct Link
    {
        const char *name;
        QString target;
    };
    // The table covers a file and a folder outside the tree, two links that would make a recursive
    // walk loop ("src/sub/up" and "src/sub/self"), a device without end and a target that does not
    // exist.
    const Link links[] = {
        {"src/secret", secret},        {"src/outside", path("private")}, {"src/sub/up", ".."},
        {"src/sub/self", "../sub"},    {"src/zero", "/dev/zero"},        {"src/dangling", "missing"},
    };
    for (const Link &link : links)
        ASSERT_TRUE(makeLink(link.target, link.name));

    {
        lvxtest::FileSizeLimit limit(1024 * 1024); // a copy of /dev/zero ends here
        ASSERT_TRUE(limit.isSet());
        ASSERT_TRUE(copyDirectoryRecursively(QDir(path("src")), QDir(path("dst")), false));
    }
    EXPECT_EQ(read(path("dst/a.txt")), "a");
    EXPECT_EQ(read(path("dst/sub/b.txt")), "b");
    for (const Link &link : links) {
        SCOPED_TRACE(link.name);
        // mid(3) cuts off "src", so "src/sub/up" is looked up as "dst/sub/up".
        const QString copy = path("dst" + QString::fromLatin1(link.name).mid(3));
        EXPECT_TRUE(QFileInfo(copy).isSymLink());
        EXPECT_EQ(linkText(copy), link.target.toStdString());
    }
    EXPECT_FALSE(entryExists(path("dst/pipe")));
    EXPECT_EQ(QDir(path("private")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"secret.txt"});

    // Without overwrite an existing link counts as an existing file, broken or not.
    EXPECT_FALSE(copyDirectoryRecursively(QDir(path("src")), QDir(path("dst")), false));

    // Overwriting replaces a link itself, never what it leads to, and a folder
    // comes where a link to a folder stood.
    ASSERT_TRUE(QFile::remove(path("src/secret")));
    write("src/secret", "mine");
    ASSERT_TRUE(QFile::remove(path("src/outside")));
    // The source now has a real folder here, while dst/outside is still a link to private. A copy
    // that went through that link would drop new.txt into private, which the listing further down
    // would show.
    write("src/outside/new.txt", "new");
    ASSERT_TRUE(QFile::remove(path("src/a.txt")));
    // The opposite change: a regular file in dst has to give way to a link.
    ASSERT_TRUE(makeLink("sub/b.txt", "src/a.txt"));
    ASSERT_TRUE(copyDirectoryRecursively(QDir(path("src")), QDir(path("dst")), true));
    EXPECT_FALSE(QFileInfo(path("dst/secret")).isSymLink());
    EXPECT_EQ(read(path("dst/secret")), "mine");
    EXPECT_EQ(read(secret), "secret");
    EXPECT_FALSE(QFileInfo(path("dst/outside")).isSymLink());
    EXPECT_EQ(read(path("dst/outside/new.txt")), "new");
    EXPECT_EQ(QDir(path("private")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"secret.txt"});
    EXPECT_EQ(linkText(path("dst/a.txt")), "sub/b.txt");
    // System is needed to list the broken link and the link to a device, and Hidden to catch
    // temporary entries with a leading dot. "pipe" is missing from the expected names because
    // fifos are not copied.
    EXPECT_EQ(QDir(path("dst")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a.txt", "dangling", "outside", "secret", "sub", "zero"})); // nothing staged left
}

// The checksum reads regular files only; a link adds its target text, so a
// change outside the tree does not change it, a re-pointed link does, and a
// link to a device without end (or a fifo) is never read.
TEST_F(FileHelpersTest, ChecksumNeverFollowsLinks)
{
    write("tree/a.txt", "a");
    const QString secret = write("private/secret.txt", "secret");
    ASSERT_TRUE(makeLink(secret, "tree/secret"));
    ASSERT_TRUE(makeLink("..", "tree/up"));
    const QString before = directoryChecksum(QDir(path("tree")));

    write("private/secret.txt", "changed outside");
    EXPECT_EQ(directoryChecksum(QDir(path("tree"))), before);

    // The same contents as regular files: each link stands for its text.
    write("plain/a.txt", "a");
    // The regular file holds the link's target path as UTF-8 bytes, so equal checksums show that a
    // link and a file with that text count alike.
    write("plain/secret", secret.toUtf8());
    write("plain/up", "..");
    EXPECT_EQ(directoryChecksum(QDir(path("plain"))), before);

    ASSERT_TRUE(QFile::remove(path("tree/secret")));
    ASSERT_TRUE(makeLink(path("private"), "tree/secret"));
    EXPECT_NE(directoryChecksum(QDir(path("tree"))), before);

    write("probe/a.txt", "a");
    // The comparison tree has no counterpart for the pipe, so equality means that a fifo adds
    // nothing, not even its name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("probe/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(makeLink("/dev/zero", "probe/zero"));
    write("probeplain/a.txt", "a");
    write("probeplain/zero", "/dev/zero");
    EXPECT_EQ(directoryChecksum(QDir(path("probe"))), directoryChecksum(QDir(path("probeplain"))));
}

TEST_F(FileHelpersTest, MoveWithRetry)
{
    struct Report
    {
        LoggingLevels level;
        QString text;
    };
    QList<Report> reports;
    const ErrorReporter reporter = [&reports](const QueryAPIError &e) {
        reports.append({e.level(), QString::fromUtf8(e.what())});
    };
    const std::chrono::milliseconds noWait(0);

    const QString from = write("from.txt", "payload");
    ASSERT_TRUE(moveWithRetry(from, path("to.txt"), 3, reporter, noWait));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(read(path("to.txt")), "payload");
    EXPECT_FALSE(QFile::exists(from));

    const QString missing = path("missing.txt");
    EXPECT_FALSE(moveWithRetry(missing, path("x.txt"), 3, reporter, noWait));
    // Three attempts give three reports: a warning after each of the first two, which are followed
    // by a retry, and an error after the last.
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[0].level, LoggingLevels::WARNING);
    EXPECT_TRUE(reports[0].text.startsWith("Retry moving " + missing + " to " + path("x.txt") + ": "));
    EXPECT_EQ(reports[1].level, LoggingLevels::WARNING);
    EXPECT_EQ(reports[2].level, LoggingLevels::ERROR);
    EXPECT_TRUE(reports[2].text.startsWith("Failed to move " + missing + " to " + path("x.txt") + ": "));

    reports.clear();
    // With zero attempts nothing is moved although the source exists, and the failure is still
    // reported once, as an error without warnings.
    EXPECT_FALSE(moveWithRetry(path("to.txt"), path("y.txt"), 0, reporter, noWait));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].level, LoggingLevels::ERROR);
    EXPECT_TRUE(QFile::exists(path("to.txt")));

    // A default-constructed reporter has to be accepted even when there are failures to report.
    EXPECT_FALSE(moveWithRetry(missing, path("x.txt"), 2, ErrorReporter(), noWait));
}

TEST_F(FileHelpersTest, TouchFile)
{
    EXPECT_FALSE(touchFile(path("missing")));
    EXPECT_FALSE(QFile::exists(path("missing")));

    const QString file = write("f.txt", "x");
    setOld(file);
    // The file's time starts in 2001, so only a real touch can pass this mark. The minute of slack
    // allows for file times that are coarser than the clock.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    ASSERT_TRUE(touchFile(file));
    EXPECT_GT(QFileInfo(file).lastModified(), before);
    EXPECT_EQ(read(file), "x");
}

TEST_F(FileHelpersTest, DirectoryChecksumHashesContentsInNameOrder)
{
    write("one/a.txt", "alpha");
    write("one/b/c.txt", "gamma");
    // Both trees yield "alpha" then "gamma", so their checksums agree although the names differ.
    // In "three" the names match those of "one" but the contents are swapped, and the order of the
    // bytes changes the result.
    write("two/A1.txt", "alpha"); // other names, same order ignoring case
    write("two/b2/z.txt", "gamma");
    write("three/a.txt", "gamma");
    write("three/b/c.txt", "alpha");

    const QString one = directoryChecksum(QDir(path("one")));
    EXPECT_EQ(one.size(), 32);
    EXPECT_EQ(one, one.toLower());
    EXPECT_EQ(one, directoryChecksum(QDir(path("two"))));
    EXPECT_NE(one, directoryChecksum(QDir(path("three"))));

    // Hidden files do not count here, although copyDirectoryRecursively does copy them.
    write("one/.hidden", "ignored");
    EXPECT_EQ(one, directoryChecksum(QDir(path("one"))));
    write("one/a.txt", "alpha!");
    EXPECT_NE(one, directoryChecksum(QDir(path("one"))));
}

// Checksums recorded in .cksum files beside copied folders must keep their
// value: for a tree of UTF-8 names without hidden entries, the same bytes in
// the same order (names compared lower-cased, as Qt's case-ignoring name order).
TEST_F(FileHelpersTest, ChecksumOfAFixtureTreeKeepsItsRecordedValue)
{
    struct Entry
    {
        const char *name;
        QByteArray content;
    };
    // The names probe the order: compared by character, 10.txt comes before 9.txt, and upper and
    // lower case mix. The accented names depend on lower-casing beyond ASCII. deep.bin needs its
    // length given because it starts with a NUL, and the name with \x9f is split because the "e"
    // after it would be read as another hex digit.
    const Entry files[] = {
        {"README.md", "readme\n"},
        {"a.txt", "alpha"},
        {"B.txt", "bravo"},
        {"b_2.txt", "b two"},
        {"b-1.txt", "b one"},
        {"1.txt", "one"},
        {"10.txt", "ten"},
        {"9.txt", "nine"},
        {"Zeta/z.c", "int z;\n"},
        {"zeta2/x.h", ""},
        {"src/Main.c", "int main() {}\n"},
        {"src/main.h", "#pragma once\n"},
        {"src/sub/deep.bin", QByteArray("\0\1\2\xff", 4)},
        {"\xc3\xa9migr\xc3\xa9.txt", "e acute"},
        {"\xc3\x84rger.txt", "a umlaut"},
        {"stra\xc3\x9f" "e.txt", "sharp s"},
        {"Omega\xce\xa9.txt", "omega"},
    };
    for (const Entry &file : files)
        write(QString::fromUtf8(file.name).prepend("fixture/"), file.content);
    ASSERT_TRUE(makeLink("../a.txt", "fixture/src/link"));
    ASSERT_TRUE(makeLink("nowhere", "fixture/dangling"));

    // Any change to a row or link above that alters the bytes or their order changes this value.
    // If it fails with the table untouched, checksums already recorded would no longer match
    // either.
    EXPECT_EQ(directoryChecksum(QDir(path("fixture"))), "f3bd363d4d3ff97d4e6890e4d0c531ea");
}

TEST_F(FileHelpersTest, FileContainsLine)
{
    // Only a whole line matches. The carriage return after "# app" is not part of the line, but
    // leading spaces are, so the indented start.mk line is not found without them; "include" alone
    // is just part of a line.
    const QString makefile = write("Makefile", "# app\r\ninclude $(ZV_TOOLS_DIR)/make/application.mk\n"
                                               "  include $(ZV_TOOLS_DIR)/make/start.mk\n");
    struct Case
    {
        const char *line;
        bool found;
    };
    const Case cases[] = {
        {"# app", true},
        {"include $(ZV_TOOLS_DIR)/make/application.mk", true},
        {"include $(ZV_TOOLS_DIR)/make/start.mk", false},
        {"include", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(fileContainsLine(makefile, c.line), c.found);
    }
    EXPECT_FALSE(fileContainsLine(path("missing"), "# app"));
}

// The text readers take only a regular file within the cap: a pipe would
// block them, a device or a huge file would fill the memory.
TEST_F(FileHelpersTest, TextReadersRefuseWhatIsNotARegularFileOrTooLarge)
{
    const QString valid = write("valid.mk", "# app\r\nB=1\n");
    EXPECT_EQ(readTextFile(valid), "# app\nB=1\n");
    EXPECT_TRUE(fileContainsLine(valid, "# app"));
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        const QString p = path("refused.mk");
        ASSERT_TRUE(refused.place(p, readcaps::plainText, "# app\n"));
        // A refused file reads as empty text, so a caller cannot tell it from an empty file by the
        // result.
        EXPECT_EQ(readTextFile(p), QString());
        EXPECT_FALSE(fileContainsLine(p, "# app"));
    }
}

// Text files decode as a text stream in text mode read them: UTF-8 unless a
// byte-order mark names UTF-16 or UTF-32, the mark dropped, and every
// carriage return dropped, after decoding (a lone one too, one inside a
// UTF-16 line end, never a byte of another character).
TEST(DecodeTextFile, ReadsMarksAndLineEndsAsATextStreamDid)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;
    };
    // Reads up to the first NUL, so the "nul" row below builds its view with an explicit length
    // instead.
    const auto utf16 = [](const char16_t *units) { return QStringView(units).toString(); };
    const QByteArray longLine(20000, 'a');
    // The UTF-32LE mark starts with the bytes of the UTF-16LE mark, so the longer one must be
    // tried first. U+010D is stored as 0D 01 in UTF-16LE; dropping 0D before decoding would
    // destroy it. An incomplete sequence at the very end vanishes, while a broken one inside the
    // text becomes U+FFFD. The 16 KiB rows put 16383 letters first, so the next byte is the last
    // of a 16384-byte block and the rest of the character or line end falls into the following
    // one.
    const Case cases[] = {
        {"empty", "", ""},
        {"crlf", "a\r\nb\r\n", "a\nb\n"},
        {"lone cr", "a\rb\r", "ab"},
        {"cr before crlf", "a\r\r\nb", "a\nb"},
        {"utf-8", "gr\xC3\xBC\xC3\x9F\n", utf16(u"gr\u00FC\u00DF\n")},
        {"utf-8 mark", "\xEF\xBB\xBFhi\r\n", "hi\n"},
        {"utf-8 mark alone", "\xEF\xBB\xBF", ""},
        {"second utf-8 mark kept", "\xEF\xBB\xBF\xEF\xBB\xBFx", utf16(u"\uFEFFx")},
        {"latin-1 is no utf-8", "gr\xFC\xDF\n", utf16(u"gr\uFFFD\uFFFD\n")},
        {"invalid utf-8", "a\xFF" "b\xC0\x80" "c", utf16(u"a\uFFFDb\uFFFD\uFFFDc")},
        {"utf-8 cut short", "abc\xE2\x82", "abc"},
        {"nul", QByteArray("a\0b", 3), QStringView(u"a\0b", 3).toString()},
        {"utf-16le", QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10), "a\nb"},
        {"utf-16be", QByteArray("\xFE\xFF" "\0a\0\r\0\n\0b", 10), "a\nb"},
        {"utf-16le lone cr", QByteArray("\xFF\xFE" "\r\0x\0", 6), "x"},
        {"utf-16le 0x0d byte of a letter", QByteArray("\xFF\xFE" "\x0D\x01" "a\0", 6), utf16(u"\u010Da")},
        {"utf-16 odd byte dropped", QByteArray("\xFF\xFE" "a\0b", 5), "a"},
        {"utf-16 mark alone", QByteArray("\xFF\xFE", 2), ""},
        {"utf-32le", QByteArray("\xFF\xFE\0\0" "a\0\0\0\r\0\0\0\n\0\0\0", 16), "a\n"},
        {"utf-32be", QByteArray("\0\0\xFE\xFF" "\0\0\0a", 8), "a"},
        {"euro across 16 KiB", QByteArray(16383, 'a') + "\xE2\x82\xAC" "z", QString(16383, u'a') + utf16(u"\u20ACz")},
        // A broken sequence reads as a replacement character wherever it
        // stands; the line feed after it stays.
        {"broken sequence ending 16 KiB", QByteArray(16383, 'a') + "\xE2\nb",
         QString(16383, u'a') + utf16(u"\uFFFD\nb")},
        {"crlf across 16 KiB", QByteArray(16383, 'a') + "\r\nb", QString(16383, u'a') + "\nb"},
        {"long line", longLine + "\r\n", QString::fromLatin1(longLine) + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTextFile(c.bytes), c.text);
    }
}

TEST_F(FileHelpersTest, FindMakefilePrefersCapitalised)
{
    EXPECT_EQ(findMakefile(QDir(tmp.path())).filePath(), QString());
    write("makefile", "");
    EXPECT_EQ(findMakefile(QDir(tmp.path())).fileName(), "makefile");
    // Both files now stand side by side, which takes a file system that tells upper from lower
    // case.
    write("Makefile", "");
    EXPECT_EQ(findMakefile(QDir(tmp.path())).fileName(), "Makefile");
    QDir().mkpath(path("sub/Makefile")); // a folder named so does not count
    EXPECT_EQ(findMakefile(QDir(path("sub"))).filePath(), QString());
}

TEST(PathHelpers, PathComponents)
{
    struct Case
    {
        const char *path;
        QStringList expected;
    };
    // Empty parts and "." drop out, and ".." removes the part before it: in the first row "c"
    // goes, leaving a, b, d. A leading slash leaves no trace, so absolute and relative paths can
    // give the same list.
    const Case cases[] = {
        {"/a//b/./c/../d/", {"a", "b", "d"}},
        {"a/b", {"a", "b"}},
        {"", {}},
        {"/", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathComponents(c.path, false), c.expected);
    }
    EXPECT_EQ(pathComponents("x/../y", true), pathComponents(QDir::currentPath() + "/y", false));
}

// Qt reads a path starting with ':' as one of the program's resources.
TEST(PathHelpers, UserPathsStartingWithAColonNameFiles)
{
    const QDir base("/base/folder");
    struct Case
    {
        const char *path;
        QString fromBase;
    };
    // A leading colon is ordinary text to be joined to the base, even in ":/lib/props.json".
    // "/:abs" starts with a slash, so it is absolute and stays as it is. The base folder need not
    // exist.
    const Case cases[] = {
        {":x.norda", "/base/folder/:x.norda"},
        {":/lib/props.json", "/base/folder/:/lib/props.json"},
        {"sub/../d.norda", "/base/folder/d.norda"},
        {"/abs//d.norda", "/abs/d.norda"},
        {"/:abs", "/:abs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(absolutePathFrom(base, c.path), c.fromBase);
    }
    EXPECT_EQ(userFilePath(":x.norda"), QDir::currentPath() + "/:x.norda");
    // Only a leading colon makes userFilePath add the working directory; other paths, the empty
    // one included, come back as given.
    for (const char *unchanged : {"d.norda", "sub/:x.norda", "/abs/d.norda", ""})
        EXPECT_EQ(userFilePath(unchanged), unchanged);
}

TEST(PathHelpers, TrimTrailingChar)
{
    EXPECT_EQ(trimTrailingChar("path///", '/'), "path");
    EXPECT_EQ(trimTrailingChar("path", '/'), "path");
    EXPECT_EQ(trimTrailingChar("///", '/'), "");
    EXPECT_EQ(trimTrailingChar("/a/b", '/'), "/a/b");
}

TEST_F(FileHelpersTest, DirectoryListedInParent)
{
    QDir().mkpath(path("Parent/Child"));
    EXPECT_TRUE(directoryListedInParent(QDir(path("Parent/Child"))));
    // The name is looked up in the parent's listing ignoring case, so "child" is found even where
    // the file system itself would not open it. A regular file of the right name does not count.
    EXPECT_TRUE(directoryListedInParent(QDir(path("Parent/child"))));
    EXPECT_FALSE(directoryListedInParent(QDir(path("Parent/Other"))));
    write("Parent/file", "");
    EXPECT_FALSE(directoryListedInParent(QDir(path("Parent/file"))));
}
