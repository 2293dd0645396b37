#pragma once

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QFile;

namespace varentek::lvx::shared_toolkit {

// Receives every raw write of the log. Registered by pointer: the log never
// owns or copies it, and the caller keeps it alive until it is removed.
using LogListener = std::function<void(const char *data, qint32 size)>;

class ILog
{
public:
    virtual bool openFile(const QString &path) = 0;
    virtual void closeFile() = 0;
    virtual QString fileName() const = 0;
    virtual void write(QStringView text) = 0;
    virtual void write(const QString &text) = 0;
    virtual void write(QLatin1StringView text) = 0;
    virtual void write(const QByteArray &bytes) = 0;
    virtual void write(const std::wstring &text) = 0;
    virtual void write(const std::string &bytes) = 0;
    virtual void write(const char *data, qint32 size) = 0;
    virtual void write(const char *text) = 0;
    virtual void addListener(LogListener *listener) = 0;
    virtual void removeListener(LogListener *listener) = 0;
    virtual bool messagesToFileOnly() const = 0;
    virtual void setMessagesToFileOnly(bool fileOnly) = 0;
    virtual void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) = 0;
    virtual void setEchoToConsole(bool echo) = 0;
    virtual ~ILog() = default;
};

// The process-wide log behind Qt's message handler.
class Log final : public ILog
{
public:
    // Created on first use; creating it installs logMessageHandler.
    static Log &instance();

    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;
    ~Log() override;

    bool openFile(const QString &path) override;
    void closeFile() override;
    QString fileName() const override;
    void write(QStringView text) override;
    void write(const QString &text) override;
    void write(QLatin1StringView text) override;
    void write(const QByteArray &bytes) override;
    void write(const std::wstring &text) override;
    void write(const std::string &bytes) override;
    void write(const char *data, qint32 size) override;
    void write(const char *text) override;
    void addListener(LogListener *listener) override;
    void removeListener(LogListener *listener) override;
    bool messagesToFileOnly() const override;
    void setMessagesToFileOnly(bool fileOnly) override;
    void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) override;
    void setEchoToConsole(bool echo) override;

private:
    Log();
    void writeToFile(const QByteArray &bytes);
    void echoToStandardError(const QString &line);

    // Recursive: openFile calls closeFile, write calls writeToFile.
    mutable QRecursiveMutex m_mutex;
    std::unique_ptr<QFile> m_file;
    QList<LogListener *> m_listeners;
    std::atomic<bool> m_messagesToFileOnly{true};
    bool m_echoToConsole = true;
};

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// "DBG", "INF", "WRN", "CRT", "ERR"; "DEV" and "PER" for the development and
// performance categories whatever the type; empty for an unknown type.
QString logLevelText(QtMsgType type, const char *categoryName);

// "[time level] message\n" or, without time stamp, "[level] message\n";
// a message of several lines gives one such line for each of them.
QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message,
                      bool withTimeStamp);

} // namespace varentek::lvx::shared_toolkit
