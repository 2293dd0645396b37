// The server's log is appended to only when it is a regular file: the server
// writes it while it holds a design's lock, so nothing at the log's path may
// block it or be fed by it.
#include "tools/tesserad/serverlog.h"

#include "server_client/serverlog.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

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

// However many servers write it, the log keeps within its budget: a full
// log becomes the former one and a new one begins, each line whole, the
// latest in the new log, where the client that started a server finds it.
TEST(ServerLogTest, StaysWithinItsBudgetOverManyRuns)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("tesserad.log");
    const auto sizeOf = [](const QString& file) { return QFileInfo(file).size(); };
    const qint64 most = ServerLog::kRotateAtBytes + ServerLog::kMostLineBytes + 200;
    const QString filler(3000, QLatin1Char('x'));
    const std::uint32_t pid = std::uint32_t(QCoreApplication::applicationPid());
    qint64 written = 0;
    for (int run = 0; written < 3 * ServerLog::kRotateAtBytes; ++run) {
        const ServerLog log(path);
        const std::uint64_t offset = norda::config_hw::client::serverLogSize(QFile::encodeName(path).toStdString());
        const QString last = QStringLiteral("run %1 ends").arg(run);
        for (int line = 0; line < 20; ++line)
            log.write(filler);
        log.write(last);
        written += 20 * filler.size();
        ASSERT_LE(sizeOf(path), most) << "run " << run;
        ASSERT_LE(sizeOf(log.formerPath()), most) << "run " << run;
        EXPECT_EQ(norda::config_hw::client::lastServerLogText(QFile::encodeName(path).toStdString(), offset, pid),
                  last.toStdString())
            << "run " << run;
    }
    EXPECT_GT(sizeOf(ServerLog(path).formerPath()), ServerLog::kRotateAtBytes / 2);
    for (const QString& file : {path, ServerLog(path).formerPath()}) {
        for (const QByteArray& line : logContent(file).split('\n'))
            EXPECT_TRUE(line.isEmpty() || line.endsWith(filler.toUtf8()) || line.endsWith(" ends")) << file.toStdString();
    }
}

// Two servers that find the log full at once rotate it once: the second,
// writing while the first is between its look at the log and the move,
// must not move the new log the first begins over the full one.
TEST(ServerLogTest, TwoServersFindingTheLogFullRotateItOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("tesserad.log");
    {
        QFile full(path);
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        full.write("the full log\n" + QByteArray(ServerLog::kRotateAtBytes, 'x') + "\n");
    }
    const ServerLog first(path);
    const ServerLog second(path);
    bool between = false;
    ServerLog::setRotateHookForTesting([&] {
        if (std::exchange(between, true))
            return;
        second.write(QStringLiteral("second writes"));
    });
    first.write(QStringLiteral("first writes"));
    ServerLog::setRotateHookForTesting({});
    ASSERT_TRUE(between);

    const QByteArray former = logContent(first.formerPath());
    const QByteArray current = logContent(path);
    EXPECT_TRUE(former.startsWith("the full log\n")) << former.left(80).toStdString();
    EXPECT_TRUE(former.contains("] second writes\n") || current.contains("] second writes\n"));
    EXPECT_TRUE(current.endsWith("] first writes\n")) << current.toStdString();
}

// A line of outside text of a megabyte is cut: one run of a server that
// cannot read such a design adds a line to the log, not the text.
TEST(ServerLogTest, ALongLineIsCut)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("tesserad.log");
    ServerLog(path).write(QString(900'000, QChar(0x00e9)));
    const QByteArray content = logContent(path);
    EXPECT_LE(content.size(), ServerLog::kMostLineBytes + 200);
    EXPECT_TRUE(content.endsWith("\xc3\xa9\xe2\x80\xa6 (cut)\n")) << content.right(40).toStdString();
}

} // namespace
} // namespace lvx::standin
