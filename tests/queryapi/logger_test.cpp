#include "queryapi/logger.h"

#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Collects Qt debug output for the duration of one test.
class QtMessageCapture
{
public:
    QtMessageCapture() { s_messages.clear(); m_previous = qInstallMessageHandler(&handler); }
    ~QtMessageCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &messages() const { return s_messages; }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_messages.append(message);
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

const QString headerRule = QString(83, QLatin1Char('='));

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        logPath = home.filePath("query.log");
    }

    void enableLog(const QString &level = QString())
    {
        home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
        if (!level.isNull())
            home.environment().set("LVX_QUERY_API_LOG_LEVEL", level);
    }

    QStringList logLines() const
    {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // after the final LF
        return lines;
    }

    // The lines after the two header lines.
    QStringList bodyLines() const { return logLines().mid(2); }

    lvxtest::TemporaryHome home;
    QString logPath;
};

} // namespace

TEST_F(LoggerTest, SilentWithoutLogFile)
{
    Logger logger;
    EXPECT_FALSE(logger.isActive());
    logger.writeMessage(LoggingLevels::ERROR, 0, "nobody hears this");
    EXPECT_FALSE(QFile::exists(logPath));
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(LoggerTest, UnopenableLogFileLeavesLoggerSilent)
{
    home.environment().set("LVX_QUERY_API_LOG_FILE", home.path()); // a folder
    Logger logger;
    EXPECT_FALSE(logger.isActive());
    logger.writeMessage(LoggingLevels::ERROR, 0, "dropped");
}

TEST_F(LoggerTest, HeaderNamesFileAndDebugVerbosity)
{
    struct Case
    {
        QString level; // null: not set
        int expected;
        const char *headerEnd;
    };
    const Case cases[] = {
        {QString(), 0, "', level = 0"},
        {"2", 2, "', level = 2"},
        {"verbose", 0, "', level = 0"},
        {"", 0, "', level = 0"},
    };
    // Markers in the path are text, not places to fill.
    const QString markedPath = home.filePath("query%1%2.log");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level.isNull() ? "unset" : c.level.toStdString());
        QFile::remove(markedPath);
        lvxtest::ScopedEnvironment env;
        env.set("LVX_QUERY_API_LOG_FILE", markedPath);
        if (c.level.isNull())
            env.unset("LVX_QUERY_API_LOG_LEVEL");
        else
            env.set("LVX_QUERY_API_LOG_LEVEL", c.level);
        Logger logger;
        EXPECT_EQ(logger.maxVerbosity(), c.expected);
        QFile file(markedPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString expected = "INFO    : " + headerRule + "\nINFO    : Logging started, file='" + markedPath
                                 + c.headerEnd + "\n";
        EXPECT_EQ(file.readAll().toStdString(), expected.toStdString());
    }
}

TEST_F(LoggerTest, FiltersByLevelAndDebugVerbosity)
{
    struct Case
    {
        const char *logLevel;
        LoggingLevels level;
        int verbosity;
        bool written;
    };
    const Case cases[] = {
        {"0", LoggingLevels::DEBUG, 0, true},    {"0", LoggingLevels::DEBUG, 1, false},
        {"2", LoggingLevels::DEBUG, 2, true},    {"2", LoggingLevels::DEBUG, 3, false},
        {"0", LoggingLevels::DEBUG, -5, true},   {"0", LoggingLevels::INFO, 9, true},
        {"0", LoggingLevels::WARNING, 9, true},  {"0", LoggingLevels::ERROR, 9, true},
        {"0", LoggingLevels::FATAL, 9, true},    {"9", LoggingLevels::NONE, 0, false},
        {"9", static_cast<LoggingLevels>(6), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("log level ") + c.logLevel + ", level " + std::to_string(int(c.level))
                     + ", verbosity " + std::to_string(c.verbosity));
        QFile::remove(logPath);
        lvxtest::ScopedEnvironment env;
        env.set("LVX_QUERY_API_LOG_FILE", logPath);
        env.set("LVX_QUERY_API_LOG_LEVEL", c.logLevel);
        Logger logger;
        logger.writeMessage(c.level, c.verbosity, "probe");
        EXPECT_EQ(bodyLines().size(), c.written ? 1 : 0);
    }
}

TEST_F(LoggerTest, FormatsLinesUnderThePaddedLevelName)
{
    enableLog();
    Logger logger;
    logger << Logger::Begin(LoggingLevels::ERROR, 0) << "first" << Logger::LineBreak << QString("second")
           << Logger::LineBreak << "third" << Logger::EndOfMessage;
    logger.writeMessage(LoggingLevels::WARNING, 0, "ends with a break\n");
    logger.writeMessage(LoggingLevels::FATAL, 0, QString::fromUtf8("gr\xc3\xbc\xc3\x9f"));
    const QStringList expected{
        "ERROR   : first",
        "          second",
        "          third",
        "WARNING : ends with a break",
        "          ",
        QString::fromUtf8("FATAL   : gr\xc3\xbc\xc3\x9f"),
    };
    EXPECT_EQ(bodyLines(), expected);
}

TEST_F(LoggerTest, MessageEndedWithoutBeginIsDiscarded)
{
    enableLog();
    Logger logger;
    logger << "orphan text" << Logger::EndOfMessage;
    logger.endMessage(7); // not a control value: nothing happens
    logger.writeMessage(LoggingLevels::INFO, 0, "next");
    EXPECT_EQ(bodyLines(), QStringList{"INFO    : next"});
}

TEST_F(LoggerTest, TwoLoggersAppendToOneFile)
{
    enableLog();
    {
        Logger first;
        first.writeMessage(LoggingLevels::INFO, 0, "from first");
    }
    Logger second;
    second.writeMessage(LoggingLevels::INFO, 0, "from second");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "INFO    : " + headerRule);
    EXPECT_EQ(lines[2], "INFO    : from first");
    EXPECT_EQ(lines[3], "INFO    : " + headerRule);
    EXPECT_EQ(lines[5], "INFO    : from second");
}

TEST_F(LoggerTest, BeginWhileOpenWarnsOnceAndKeepsText)
{
    enableLog();
    Logger logger;
    QtMessageCapture capture;
    logger << Logger::Begin(LoggingLevels::INFO, 0) << "unfinished ";
    const Logger::Begin second(LoggingLevels::WARNING, 0);
    logger << second << "finished" << Logger::EndOfMessage;

    ASSERT_EQ(capture.messages().size(), 1);
    EXPECT_EQ(capture.messages()[0],
              "Did not end previous message, current message " + QString::number(second.sequence));
    EXPECT_EQ(bodyLines(), QStringList{"WARNING : unfinished finished"});
}

TEST_F(LoggerTest, DestructorDropsUnfinishedMessage)
{
    enableLog();
    {
        Logger logger;
        logger << Logger::Begin(LoggingLevels::ERROR, 0) << "never ended";
    }
    EXPECT_TRUE(bodyLines().isEmpty());
}

TEST(LoggerBegin, SequenceNumbersIncrease)
{
    const Logger::Begin a(LoggingLevels::INFO, 0);
    const Logger::Begin b(LoggingLevels::INFO, 0);
    EXPECT_EQ(b.sequence, a.sequence + 1);
}
