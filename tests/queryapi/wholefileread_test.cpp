#include "queryapi/assets/assetversionfile.h"
#include "queryapi/version.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/nonregularfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

using Failure = WholeFileRead::Failure;

class WholeFileReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        put("small", "0123456789");
        ASSERT_TRUE(QFile::link(path("small"), path("link-to-small")));
        ASSERT_TRUE(QFile::link("/dev/zero", path("link-to-zero")));
        ASSERT_TRUE(QFile::link(path("gone"), path("dangling")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        ASSERT_TRUE(QDir(tmp.path()).mkdir("folder"));
        socket = std::make_unique<lvxtest::NonRegularFile>(lvxtest::NonRegularFile::Kind::Socket, path("socket"));
        ASSERT_TRUE(socket->isPlaced());
    }

    QString path(const QString &relative) const { return tmp.filePath(relative); }

    void put(const QString &relative, const QByteArray &bytes) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir tmp;
    std::unique_ptr<lvxtest::NonRegularFile> socket;
};

} // namespace

TEST_F(WholeFileReadTest, ReadsRegularFilesUpToTheCapAndNothingElse)
{
    struct Case
    {
        const char *name;
        QString file;
        qint64 cap;
        Failure failure;
        QByteArray bytes;
        QString cause;
    };
    const Case cases[] = {
        {"a regular file", "small", 64, Failure::None, "0123456789", {}},
        {"exactly the cap", "small", 10, Failure::None, "0123456789", {}},
        {"one byte over the cap", "small", 9, Failure::TooLarge, {}, "larger than the limit of 9 bytes"},
        {"a link to a regular file", "link-to-small", 64, Failure::None, "0123456789", {}},
        // Endless bytes: refused before anything is read.
        {"a link to a device", "link-to-zero", 1 << 20, Failure::NotRegular, {}, "not a regular file"},
        // Opening it for reading alone would wait for a writer for good.
        {"a named pipe", "fifo", 64, Failure::NotRegular, {}, "not a regular file"},
        {"a folder", "folder", 64, Failure::NotRegular, {}, "not a regular file"},
        // No file at all to open: refused as what it is.
        {"a socket", "socket", 64, Failure::NotRegular, {}, "not a regular file"},
        {"a missing file", "missing", 64, Failure::Open, {}, "No such file or directory"},
        {"a dangling link", "dangling", 64, Failure::Open, {}, "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WholeFileRead read = readWholeFile(path(c.file), c.cap);
        EXPECT_EQ(read.failure, c.failure);
        EXPECT_EQ(read.ok(), c.failure == Failure::None);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.cause, c.cause);
        if (!read.ok()) {
            EXPECT_EQ(read.describe(path(c.file)), QStringLiteral("Cannot read '%1': %2").arg(path(c.file), c.cause));
        }
    }
}

TEST_F(WholeFileReadTest, OpensRegularFilesForStreamingAndNothingElse)
{
    struct Case
    {
        const char *name;
        QString file;
        Failure failure;
    };
    const Case cases[] = {
        {"a regular file", "small", Failure::None},
        {"a link to a regular file", "link-to-small", Failure::None},
        {"a link to a device", "link-to-zero", Failure::NotRegular},
        {"a named pipe", "fifo", Failure::NotRegular},
        {"a folder", "folder", Failure::NotRegular},
        {"a socket", "socket", Failure::NotRegular},
        {"a missing file", "missing", Failure::Open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RegularFile file(path(c.file));
        const WholeFileRead opened = openRegularFile(file);
        EXPECT_EQ(opened.failure, c.failure);
        EXPECT_EQ(file.isOpen(), opened.ok());
        EXPECT_TRUE(opened.bytes.isEmpty());
        // Messages about the file still name it.
        EXPECT_EQ(file.fileName(), path(c.file));
        if (opened.ok()) {
            EXPECT_EQ(file.readAll(), QByteArray("0123456789"));
        }
    }
}

// The file read is the descriptor that was checked: opened a second time by
// name, a pipe swapped in between would block the open. It keeps its name
// for messages and seeks like a file opened by name.
TEST_F(WholeFileReadTest, TheFileOpenedIsTheDescriptorChecked)
{
    // Descriptors are handed out lowest first: the check's own open takes
    // the lowest free one, a second open by name would take the next.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);

    RegularFile file(path("link-to-small"));
    ASSERT_TRUE(openRegularFile(file).ok());
    EXPECT_EQ(file.handle(), lowestFree);
    struct stat opened {};
    struct stat named {};
    ASSERT_EQ(::fstat(file.handle(), &opened), 0);
    ASSERT_EQ(::stat(QFile::encodeName(path("small")).constData(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
    EXPECT_EQ(opened.st_dev, named.st_dev);

    EXPECT_EQ(file.fileName(), path("link-to-small"));
    EXPECT_FALSE(file.isSequential());
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(file.read(4), QByteArray("0123"));
    ASSERT_TRUE(file.seek(8));
    EXPECT_EQ(file.readAll(), QByteArray("89"));
    ASSERT_TRUE(file.reset());
    EXPECT_EQ(file.readAll(), QByteArray("0123456789"));
    file.close();
    EXPECT_EQ(::fcntl(lowestFree, F_GETFD), -1) << "closing the file closes the descriptor";
    // Opened again by its name, as readers that take two passes do.
    ASSERT_TRUE(openRegularFile(file).ok());
    EXPECT_EQ(file.readAll(), QByteArray("0123456789"));
}

// A file that passes for a regular one but waits for data, as the kernel
// log does, is given up at once, through a link too, read whole or in
// pieces. Only root may open the log; elsewhere there is no such file to try.
TEST_F(WholeFileReadTest, AFileThatWaitsForDataIsNotWaitedFor)
{
    const int probe = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0)
        GTEST_SKIP() << "no file that waits for data can be opened here";
    ::close(probe);
    ASSERT_TRUE(QFile::link("/proc/kmsg", path("link-to-log")));
    // Read on a thread of its own, which a reader that waits never leaves.
    struct Outcome
    {
        WholeFileRead whole;
        QByteArray pieces;
        std::promise<void> done;
    };
    const auto outcome = std::make_shared<Outcome>();
    std::future<void> done = outcome->done.get_future();
    std::thread([outcome, log = path("link-to-log")] {
        // Messages not yet taken come first, so the cap leaves room for them.
        outcome->whole = readWholeFile(log, 64 * 1024 * 1024);
        RegularFile file(log);
        if (openRegularFile(file).ok())
            outcome->pieces = file.readAll();
        outcome->done.set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::milliseconds(lvxtest::eventWaitLimitMs)), std::future_status::ready);
    EXPECT_EQ(outcome->whole.failure, Failure::NotRegular);
    EXPECT_TRUE(outcome->whole.bytes.isEmpty());
}

TEST_F(WholeFileReadTest, AssetVersionFilesFromOutsideAreHeldToTheirBound)
{
    put("version.txt", "1.2.3\n");
    put("huge.txt", QByteArray(readcaps::versionText + 1, '1'));
    struct Case
    {
        const char *name;
        QString file;
        QString error;
    };
    const Case cases[] = {
        {"the version", "version.txt", {}},
        {"a link to a device", "link-to-zero", "Cannot read '%1': not a regular file"},
        {"a named pipe", "fifo", "Cannot read '%1': not a regular file"},
        {"past the cap", "huge.txt",
         "Cannot read '%1': larger than the limit of " + QString::number(readcaps::versionText) + " bytes"},
        {"missing", "missing", "could not open file '%1' for reading"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Version version;
        QString error;
        const bool read = readAssetVersionLine(path(c.file), version, error);
        EXPECT_EQ(read, c.error.isEmpty());
        EXPECT_EQ(error, c.error.isEmpty() ? QString() : QString(c.error).replace("%1", path(c.file)));
    }
}

// Lines as a text stream reads them; the count is what the list holds.
TEST(TextLinesTest, LinesAndTheirCountAgree)
{
    struct Case
    {
        QByteArray text;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\xEF\xBB\xBF", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"\xEF\xBB\xBF" "a\n\nb\n", {"a", "", "b"}},
        {"a\rb\n", {"a\rb"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(textLines(c.text), c.lines);
        EXPECT_EQ(textLineCount(c.text), c.lines.size());
    }
}
