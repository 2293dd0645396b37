/*
 * Tests the log from the text of a single line up to the files and folders behind it. The
 * LogFormat tests call the formatting and naming functions directly. The LogTest ones work with a
 * temporary parent folder: they set up logging or open a file, send messages, and look at the log
 * file, the captured error stream and what listeners received. Log is one shared instance, so its
 * open file, routing and echo are put back after each test.
 */
#include "support/queryapi/scopedenvironment.h"
#include "tests/support/toolkit/stderrcapture.h"
#include "toolkit/log.h"
#include "toolkit/logcategories.h"
#include "toolkit/logsetup.h"
#include "toolkit/privatefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace varentek::lvx::shared_toolkit;

namespace {

// A file that cannot be opened reads as empty, so a check for missing text needs a check for
// present text beside it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes, int ageInDays)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Bytes still buffered would be written at closing, after the time is set, and make the file
    // look new.
    file.flush();
    const QDateTime when = QDateTime::currentDateTime().addDays(-ageInDays);
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

class LogTest : public testing::Test
{
protected:
    // Runs before m_parent is destroyed, so the log file is closed when its folder is removed.
    void TearDown() override
    {
        Log::instance().closeFile();
        Log::instance().setMessagesToFileOnly(true);
        Log::instance().setEchoToConsole(true);
    }

    QString folder() const { return logFolderPath(m_parent.path(), "prog"); }

    // Not the framework's SetUp: a test calls it once its folders or its capture are ready, and
    // gets null when no log file could be opened.
    ILog *setUp(bool echo = true) { return setupLogging(m_parent.path(), "prog", echo); }

    QTemporaryDir m_parent;
};

} // namespace

// The category goes before the type: a critical message in "performance" reads PER, not CRT.
// Without a category the type decides.
TEST(LogFormat, LevelTexts)
{
    struct Case
    {
        QtMsgType type;
        const char *category;
        const char *level;
    } cases[] = {
        {QtDebugMsg, "default", "DBG"},        {QtInfoMsg, "LOCAL", "INF"},
        {QtWarningMsg, nullptr, "WRN"},        {QtCriticalMsg, "LOCAL", "CRT"},
        {QtFatalMsg, "LOCAL", "ERR"},          {QtWarningMsg, "development", "DEV"},
        {QtCriticalMsg, "performance", "PER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(logLevelText(c.type, c.category), c.level);
    }
}

// Leading blanks and the final line break are cut and one break is added. The %1 and %2 in the
// message must come out as they went in.
TEST(LogFormat, Lines)
{
    const QMessageLogContext local(nullptr, 0, nullptr, "LOCAL");
    EXPECT_EQ(formatLogLine(QtInfoMsg, local, "  hello %1 %2\n", false), "[INF] hello %1 %2\n");

    const QString stamped = formatLogLine(QtWarningMsg, local, "\tdone\n", true);
    const QRegularExpression shape(
        QRegularExpression::anchoredPattern(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} WRN\] done\n)"));
    EXPECT_TRUE(shape.match(stamped).hasMatch()) << stamped.toStdString();
}

// Outside text in a message (a design name, a command line) may hold line
// breaks: no line of the record comes out without the record's prefix.
TEST(LogFormat, EveryLineOfAMessageCarriesThePrefix)
{
    const QMessageLogContext local(nullptr, 0, nullptr, "LOCAL");
    struct Case
    {
        const char *name;
        QString message;
        QString line;
    } cases[] = {
        {"line feed", "Opened file=d\nERROR: x.norda", "[CRT] Opened file=d\n[CRT] ERROR: x.norda\n"},
        {"carriage return and line feed", "a\r\nb", "[CRT] a\n[CRT] b\n"},
        {"carriage return alone", "a\rERROR: b", "[CRT] a\n[CRT] ERROR: b\n"},
        {"vertical tab and form feed", "a\vb\fc", "[CRT] a\n[CRT] b\n[CRT] c\n"},
        {"an empty line inside", "a\n\nb\n", "[CRT] a\n[CRT] \n[CRT] b\n"},
    };
    // A carriage return with its line feed is one break, so "a\r\nb" gives two lines. In
    // "a\n\nb\n" the empty middle line gets its prefix and the final break adds no fourth line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatLogLine(QtCriticalMsg, local, c.message, false).toStdString(), c.line.toStdString());
    }
    const QString stamped = formatLogLine(QtWarningMsg, local, "first\nsecond", true);
    const QString stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} WRN\] )";
    const QRegularExpression shape(QRegularExpression::anchoredPattern(stamp + "first\n" + stamp + "second\n"));
    EXPECT_TRUE(shape.match(stamped).hasMatch()) << stamped.toStdString();
}

TEST(LogFormat, ProgramAndFileNames)
{
    char plain[] = "/opt/suite/setupdesk-cli";
    char twoDots[] = "/opt/suite/tool.v2.exe";
    char *plainArgv[] = {plain, nullptr};
    char *twoDotsArgv[] = {twoDots, nullptr};
    // Folder and last suffix are cut, so "/opt/suite/tool.v2.exe" becomes "tool.v2"; with no
    // arguments the name is "log".
    EXPECT_EQ(programNameFromArguments(0, plainArgv), "log");
    EXPECT_EQ(programNameFromArguments(1, plainArgv), "setupdesk-cli");
    EXPECT_EQ(programNameFromArguments(1, twoDotsArgv), "tool.v2");

    const QDateTime start(QDate(2024, 5, 17), QTime(9, 41, 7, 125));
    // Milliseconds and process number keep the files of quick successive runs apart, and the user
    // id in the folder name does so for users who share a temporary folder.
    EXPECT_EQ(logFileName("setupdesk-cli", start, 4711), "setupdesk-cli-20240517.094107.125-4711.log");
    EXPECT_EQ(logFolderPath("/tmp", "setupdesk-cli"), QStringLiteral("/tmp/setupdesk-cli-%1").arg(currentUserId()));
}

TEST_F(LogTest, SetupOpensFileInPrivateFolder)
{
    ILog *log = setUp();
    ASSERT_NE(log, nullptr);
    const QFileInfo file(log->fileName());
    EXPECT_EQ(file.absolutePath(), QFileInfo(folder()).absoluteFilePath());
    const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(prog-\d{8}\.\d{6}\.\d{3}-%1\.log)")
                                                .arg(QCoreApplication::applicationPid())));
    EXPECT_TRUE(name.match(file.fileName()).hasMatch()) << file.fileName().toStdString();

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    // The mask drops the file type bits, leaving the rights: 0700 opens the folder to its owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(readAll(log->fileName()).contains("INF] Log file=" + log->fileName().toUtf8() + "\n"));
}

TEST_F(LogTest, ArgumentVectorFormUsesTemporaryFolder)
{
    lvxtest::ScopedEnvironment environment;
    environment.set("TMPDIR", m_parent.path());
    // No arguments: the program name falls back to "log", which both folder and file name then
    // carry.
    int argc = 0;
    char *argv[] = {nullptr};
    ILog *log = setupLogging(argc, argv, true);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(QFileInfo(log->fileName()).absolutePath(),
              QFileInfo(logFolderPath(m_parent.path(), "log")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(log->fileName()).fileName().startsWith("log-"));
}

// Without a temporary folder no log file is opened: Qt answers an empty path,
// to which the log folder would join as a folder of the current one (the
// user's), and it reads a TMPDIR named in bytes that are no text as another
// folder, which may be there.
TEST_F(LogTest, WithoutATemporaryFolderNoLogFileIsOpened)
{
    const QByteArray parent = QFile::encodeName(m_parent.path());
    // The name Qt makes of "tmp\xE9": its byte that is no text replaced.
    ASSERT_TRUE(QDir().mkpath(m_parent.path() + "/tmp\uFFFD"));
    // Made by the system call, because a QString path cannot carry the lone byte E9. The lookalike
    // above exists too, so a misread name would lead to a real folder and be caught below.
    ASSERT_EQ(::mkdir((parent + "/tmp\xE9").constData(), 0700), 0);
    writeFile(m_parent.filePath("file"), "x", 0);
    struct Case
    {
        const char *name;
        QByteArray temporary;
        QString shown;
    };
    const Case cases[] = {
        {"a missing folder", parent + "/gone", m_parent.path() + "/gone"},
        {"a file", parent + "/file", m_parent.path() + "/file"},
        {"a folder named in bytes that are no text", parent + "/tmp\xE9", m_parent.path() + "/tmp\\xE9"},
    };
    QTemporaryDir current;
    const QString before = QDir::currentPath();
    // In an empty current folder, a log folder made from a relative path would stand out in the
    // check below.
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Its file is made in the temporary folder.
        lvxtest::StderrCapture stderrCapture;
        lvxtest::ScopedEnvironment environment;
        environment.setBytes("TMPDIR", c.temporary);
        EXPECT_EQ(setupLogging(QStringLiteral("prog"), true), nullptr);
        EXPECT_EQ(Log::instance().fileName(), QString());
        const QByteArray said = stderrCapture.text();
        EXPECT_TRUE(said.contains(
            ("[CRT] Could not create log file: the temporary folder '" + c.shown + "' (TMPDIR) is no folder\n").toUtf8()))
            << said.toStdString();
        EXPECT_TRUE(QDir(current.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_TRUE(QDir(m_parent.path() + "/tmp\uFFFD").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }
    // Leaves the folder before its QTemporaryDir removes it.
    QDir::setCurrent(before);
    ::rmdir((parent + "/tmp\xE9").constData());
}

// Two choices follow each other: the category rules decide what is written, and the echo then
// takes the local message but not the default and development ones. So "dev info" is in the file
// and missing on the error stream.
TEST_F(LogTest, CategoriesDecideWhatIsWrittenAndEchoed)
{
    lvxtest::StderrCapture stderrCapture;
    ILog *log = setUp();
    ASSERT_NE(log, nullptr);
    QLoggingCategory::setFilterRules("default.debug=false\ndevelopment.info=true");

    qWarning("plain warning");
    qCInfo(loggingCategoryLocal, "  local info\n");
    qCDebug(loggingCategoryLocal, "local debug");
    qCInfo(loggingCategoryDevelopment, "dev info");
    qCInfo(loggingCategoryPerformance, "perf info");
    qDebug("default debug");

    // Lines in the file have a time before the level and match from " WRN]"; echoed ones have none
    // and start with "[INF]".
    const QByteArray written = readAll(log->fileName());
    EXPECT_TRUE(written.contains(" WRN] plain warning\n"));
    EXPECT_TRUE(written.contains(" INF] local info\n"));
    EXPECT_TRUE(written.contains(" DEV] dev info\n"));
    EXPECT_FALSE(written.contains("local debug"));
    EXPECT_FALSE(written.contains("perf info"));
    EXPECT_FALSE(written.contains("default debug"));

    const QByteArray echoed = stderrCapture.text();
    EXPECT_TRUE(echoed.contains("[INF] local info\n"));
    EXPECT_FALSE(echoed.contains("plain warning"));
    EXPECT_FALSE(echoed.contains("dev info"));
}

TEST_F(LogTest, EachMessageIsWrittenOnceWhereverItGoes)
{
    ILog *log = setUp();
    ASSERT_NE(log, nullptr);
    QByteArray received;
    LogListener listener = [&received](const char *data, qint32 size) { received.append(data, size); };
    // Log gets the address, so the listener has to be removed before it goes out of scope.
    log->addListener(&listener);
    struct Case
    {
        const char *name;
        bool fileOnly;
        QByteArray message;
    } cases[] = {
        {"to the file only", true, "counted once in the file"},
        {"to the listeners too", false, "counted once everywhere"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        log->setMessagesToFileOnly(c.fileOnly);
        lvxtest::StderrCapture stderrCapture;
        qCWarning(loggingCategoryLocal).noquote() << c.message;

        // The file grows over both cases, so each has a text of its own to count.
        EXPECT_EQ(readAll(log->fileName()).count(" WRN] " + c.message + "\n"), 1);
        EXPECT_EQ(received.count(" WRN] " + c.message + "\n"), c.fileOnly ? 0 : 1);
        EXPECT_EQ(stderrCapture.text().count("[WRN] " + c.message + "\n"), 1);
    }
    log->removeListener(&listener);
}

// The one handler of every record splits it, on the error stream and in the file alike.
TEST_F(LogTest, AMessageOfSeveralLinesIsEchoedAndWrittenLineByLine)
{
    ILog *log = setUp();
    ASSERT_NE(log, nullptr);
    // Started after setUp, so that the record naming the log file is not captured and the echo can
    // be compared whole.
    lvxtest::StderrCapture stderrCapture;
    qCInfo(loggingCategoryLocal).noquote() << "Opened file=d\nERROR: x.norda";
    EXPECT_EQ(stderrCapture.text(), "[INF] Opened file=d\n[INF] ERROR: x.norda\n");
    const QByteArray written = readAll(log->fileName());
    EXPECT_TRUE(written.contains(" INF] Opened file=d\n[")) << written.toStdString();
    EXPECT_TRUE(written.contains(" INF] ERROR: x.norda\n")) << written.toStdString();
}

TEST_F(LogTest, EchoOffPrintsNothing)
{
    // Started before setUp, so that an echo of the setup's own record would be caught too.
    lvxtest::StderrCapture stderrCapture;
    ASSERT_NE(setUp(false), nullptr);
    qCWarning(loggingCategoryLocal, "quiet warning");
    qCCritical(loggingCategoryLocal, "quiet critical");
    EXPECT_EQ(stderrCapture.text(), QByteArray());
    EXPECT_TRUE(readAll(Log::instance().fileName()).contains("quiet critical"));
}

// The age limit lies between 13 and 15 days. old.txt is 30 days old but stays because of its
// suffix; link.log points to a log of 30 days, and neither the link nor its target may go.
TEST_F(LogTest, SetupRemovesOnlyExpiredLogFilesOfOurOwn)
{
    // Made ahead of setup so that the old files can wait in it; an empty string means success.
    ASSERT_EQ(ensurePrivateFolder(folder()), QString());
    QTemporaryDir outside;
    const QString outsideLog = QDir(outside.path()).filePath("victim.log");
    writeFile(QDir(folder()).filePath("old.log"), "x", 15);
    writeFile(QDir(folder()).filePath("recent.log"), "x", 13);
    writeFile(QDir(folder()).filePath("old.txt"), "x", 30);
    writeFile(outsideLog, "keep", 30);
    ASSERT_TRUE(QFile::link(outsideLog, QDir(folder()).filePath("link.log")));

    ASSERT_NE(setUp(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath("old.log")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath("recent.log")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath("old.txt")));
    EXPECT_TRUE(QFileInfo(QDir(folder()).filePath("link.log")).isSymLink());
    EXPECT_EQ(readAll(outsideLog), "keep");
}

// A link stands where the log folder should be. The expired file behind it would vanish if the
// cleanup ran through the link.
TEST_F(LogTest, RefusesFolderThatIsASymlink)
{
    QTemporaryDir target;
    ASSERT_TRUE(QFile::link(target.path(), folder()));
    writeFile(QDir(target.path()).filePath("old.log"), "x", 30);

    lvxtest::StderrCapture stderrCapture;
    EXPECT_EQ(setUp(), nullptr);
    EXPECT_EQ(Log::instance().fileName(), QString());
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList{"old.log"});
    EXPECT_TRUE(stderrCapture.text().contains("[CRT] Could not create log file:"));
}

TEST_F(LogTest, RefusesFolderOfAnotherUser)
{
    // Root can write whatever the folder's mode, so a refusal below comes from the check of the
    // owner and not from a failed open.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 4242, 4242), 0);
    EXPECT_EQ(setUp(), nullptr);
    EXPECT_TRUE(QDir(folder()).isEmpty());
}

// A failed open still gives up the file opened before: the name is empty, not that of first.log.
TEST_F(LogTest, OpenFileFailureLeavesNoFileOpen)
{
    Log &log = Log::instance();
    ASSERT_TRUE(log.openFile(QDir(m_parent.path()).filePath("first.log")));
    EXPECT_FALSE(log.openFile(QDir(m_parent.path()).filePath("missing/folder/x.log")));
    EXPECT_EQ(log.fileName(), QString());
}

TEST_F(LogTest, ListenersGetRawWritesAndFormattedMessages)
{
    Log &log = Log::instance();
    ASSERT_TRUE(log.openFile(QDir(m_parent.path()).filePath("l.log")));
    QByteArray received;
    LogListener listener = [&received](const char *data, qint32 size) { received.append(data, size); };

    log.addListener(&listener);
    // Registered twice, the listener is called twice for each write, hence "abab". One removal
    // takes back one registration, so later writes arrive once.
    log.addListener(&listener);
    log.write("ab");
    EXPECT_EQ(received, "abab");

    log.removeListener(&listener);
    received.clear();
    log.write(QStringLiteral("ü"));
    log.write(std::string("c"));
    log.write(std::wstring(L"d"));
    // Split because c and d are hex digits and would be read into the \xBC escape.
    EXPECT_EQ(received, "\xC3\xBC" "cd");

    // By default Qt messages go to the file only.
    received.clear();
    qCWarning(loggingCategoryLocal, "to file only");
    EXPECT_EQ(received, QByteArray());

    log.setMessagesToFileOnly(false);
    qCWarning(loggingCategoryLocal, "to listeners too");
    EXPECT_TRUE(received.endsWith(" WRN] to listeners too\n")) << received.toStdString();
    log.removeListener(&listener);

    // Read with the log still open, so the writes must have reached the file already. "ab" is
    // there once: the second registration repeats the call, not the write.
    const QByteArray written = readAll(log.fileName());
    EXPECT_TRUE(written.startsWith("ab\xC3\xBC" "cd"));
    EXPECT_TRUE(written.contains("to file only"));
}

// The listener removes itself and writes while Log is calling it; a plain lock held during that
// call would hang here. calls stays 1 because the second write finds no listener.
TEST_F(LogTest, ListenerMayLogWithoutDeadlock)
{
    Log &log = Log::instance();
    LogListener *self = nullptr;
    int calls = 0;
    LogListener listener = [&](const char *, qint32) {
        ++calls;
        log.removeListener(self);
        log.write("from listener");
    };
    self = &listener;
    log.addListener(&listener);
    log.write("x");
    EXPECT_EQ(calls, 1);
}
