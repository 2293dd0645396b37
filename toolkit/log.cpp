#include "toolkit/log.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace varentek::lvx::shared_toolkit {

namespace {

// Qt's handler stays installed after the log is destroyed at exit; messages
// arriving then must not reach the destroyed object.
std::atomic<Log *> liveLog{nullptr};

const char developmentCategory[] = "development";
const char performanceCategory[] = "performance";
// Qt's default category by name: asking Qt for the category object can give
// null late at exit, when messages may still arrive.
const char defaultCategory[] = "default";

const char *categoryNameOf(const char *name)
{
    return name ? name : defaultCategory;
}

bool isCategory(const char *name, const char *wanted)
{
    return std::strcmp(categoryNameOf(name), wanted) == 0;
}

bool isEchoed(QtMsgType type, const char *categoryName)
{
    if (type == QtDebugMsg)
        return false;
    const char *name = categoryNameOf(categoryName);
    return std::strcmp(name, defaultCategory) != 0
        && std::strcmp(name, developmentCategory) != 0 && std::strcmp(name, performanceCategory) != 0;
}

void writeToStandardError(const QByteArray &bytes)
{
    std::cerr.flush();
    std::wcerr.flush();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString logLevelText(QtMsgType type, const char *categoryName)
{
    if (isCategory(categoryName, developmentCategory))
        return QStringLiteral("DEV");
    if (isCategory(categoryName, performanceCategory))
        return QStringLiteral("PER");
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DBG");
    case QtInfoMsg:
        return QStringLiteral("INF");
    case QtWarningMsg:
        return QStringLiteral("WRN");
    case QtCriticalMsg:
        return QStringLiteral("CRT");
    case QtFatalMsg:
        return QStringLiteral("ERR");
    }
    return {};
}

QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message,
                      bool withTimeStamp)
{
    const QString level = logLevelText(type, context.category);
    const QString prefix = withTimeStamp
        ? QStringLiteral("[%1 %2] ").arg(
              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), level)
        : QStringLiteral("[%1] ").arg(level);
    // Messages carry outside text (names, paths, command lines) that may
    // hold line breaks: every line gets the prefix, so that none reads as a
    // line of the program's own. The message is appended, never given to
    // arg(), so that its text is not scanned for placeholders.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\v\f]"));
    QString text;
    for (const QString &line : message.trimmed().split(lineBreak))
        text += prefix + line + u'\n';
    return text;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (Log *log = liveLog.load()) {
        log->handleMessage(type, context, message);
        return;
    }
    if (isEchoed(type, context.category))
        writeToStandardError(formatLogLine(type, context, message, false).toUtf8());
}

Log &Log::instance()
{
    static Log log;
    return log;
}

Log::Log()
{
    liveLog.store(this);
    qInstallMessageHandler(logMessageHandler);
}

Log::~Log()
{
    liveLog.store(nullptr);
    QMutexLocker locker(&m_mutex);
    m_listeners.clear();
    closeFile();
}

bool Log::openFile(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    closeFile();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    m_file = std::move(file);
    return true;
}

void Log::closeFile()
{
    QMutexLocker locker(&m_mutex);
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

QString Log::fileName() const
{
    QMutexLocker locker(&m_mutex);
    return m_file ? m_file->fileName() : QString();
}

void Log::writeToFile(const QByteArray &bytes)
{
    QMutexLocker locker(&m_mutex);
    if (!m_file)
        return;
    // Flushed at once so that the log survives a crash; errors are ignored.
    m_file->write(bytes);
    m_file->flush();
}

void Log::write(const char *data, qint32 size)
{
    QList<LogListener *> listeners;
    {
        QMutexLocker locker(&m_mutex);
        listeners = m_listeners;
        writeToFile(QByteArray::fromRawData(data, size));
    }
    // Outside the lock, so that a listener may log or change the listeners.
    for (LogListener *listener : listeners)
        (*listener)(data, size);
}

void Log::write(QStringView text)
{
    write(text.toUtf8());
}

void Log::write(const QString &text)
{
    write(text.toUtf8());
}

void Log::write(QLatin1StringView text)
{
    write(QString(text));
}

void Log::write(const QByteArray &bytes)
{
    write(bytes.constData(), qint32(bytes.size()));
}

void Log::write(const std::wstring &text)
{
    // Text for the log, never a file name. nativepaths: allow
    write(QString::fromStdWString(text));
}

void Log::write(const std::string &bytes)
{
    write(bytes.data(), qint32(bytes.size()));
}

void Log::write(const char *text)
{
    write(text, qint32(std::strlen(text)));
}

void Log::addListener(LogListener *listener)
{
    QMutexLocker locker(&m_mutex);
    m_listeners.append(listener);
}

void Log::removeListener(LogListener *listener)
{
    QMutexLocker locker(&m_mutex);
    m_listeners.removeOne(listener);
}

bool Log::messagesToFileOnly() const
{
    return m_messagesToFileOnly;
}

void Log::setMessagesToFileOnly(bool fileOnly)
{
    m_messagesToFileOnly = fileOnly;
}

void Log::setEchoToConsole(bool echo)
{
    QMutexLocker locker(&m_mutex);
    m_echoToConsole = echo;
}

void Log::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = formatLogLine(type, context, message, true);
    if (m_messagesToFileOnly)
        writeToFile(line.toUtf8());
    else
        write(line);

    if (isEchoed(type, context.category))
        echoToStandardError(formatLogLine(type, context, message, false));
}

void Log::echoToStandardError(const QString &line)
{
    QMutexLocker locker(&m_mutex);
    if (m_echoToConsole)
        writeToStandardError(line.toUtf8());
}

} // namespace varentek::lvx::shared_toolkit
