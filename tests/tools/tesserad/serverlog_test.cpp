// The server's log is appended to only when it is a regular file: the server
// writes it while it holds a design's lock, so nothing at the log's path may
// block it or be fed by it.
#include "tools/tesserad/serverlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvx::standin {
namespace {

QByteArray logContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ServerLogTest, AppendsToARegularFileOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // A FIFO that a reader holds open: the log must not feed it.
    const QString readFifo = folder.filePath("read-fifo.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(readFifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(readFifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ServerLog(readFifo).write(QStringLiteral("to a reader"));
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the log wrote into a FIFO";
    ::close(reader);

    // A FIFO without a reader: opening it to write would wait for one.
    const QString fifo = folder.filePath("fifo.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ServerLog(fifo).write(QStringLiteral("nobody reads"));

    // A folder where the file should be.
    const QString directory = folder.filePath("directory.log");
    ASSERT_TRUE(QDir().mkpath(directory));
    ServerLog(directory).write(QStringLiteral("into a folder"));

    // A regular file, made in a folder that is not there yet, and appended to.
    const QString file = folder.filePath("logs/tesserad.log");
    ServerLog(file).write(QStringLiteral("first"));
    ServerLog(file).write(QStringLiteral("second"));
    const QList<QByteArray> lines = logContent(file).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).endsWith("] first"));
    EXPECT_TRUE(lines.at(1).endsWith("] second"));
    EXPECT_TRUE(lines.at(2).isEmpty());
}

} // namespace
} // namespace lvx::standin
