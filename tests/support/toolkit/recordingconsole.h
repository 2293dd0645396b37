#pragma once

#include "toolkit/statusconsolebase.h"

#include <QList>
#include <QMutex>
#include <QString>

class QThread;

namespace lvxtest {

// One message handed to a status console, with the thread it was written on.
struct ConsoleRecord
{
    QString text;
    varentek::lvx::shared_toolkit::ConsoleMessageType type;
    varentek::lvx::shared_toolkit::ConsoleFlags flags;
    QThread *thread = nullptr;
};

// A status console that keeps what it is asked to write (text, type, flags,
// thread) instead of showing it. Writes from any thread are recorded.
class RecordingStatusConsole : public varentek::lvx::shared_toolkit::StatusConsoleBase
{
public:
    void writeText(const QString &text, varentek::lvx::shared_toolkit::ConsoleMessageType type,
                   varentek::lvx::shared_toolkit::ConsoleFlags flags,
                   varentek::lvx::shared_toolkit::ConsoleOutputKind kind) override;

    QList<ConsoleRecord> records() const;
    // "<type number>:<text>" per record, for compact comparisons.
    QStringList lines() const;
    void clear();

protected:
    void clearView() override {}
    void scrollToEnd() override {}
    void appendParagraph(const QString &) override {}
    void insertText(const QString &) override {}
    void replaceText(const QString &) override {}
    void setMessageColor(varentek::lvx::shared_toolkit::ConsoleMessageType) override {}

private:
    mutable QMutex m_mutex;
    QList<ConsoleRecord> m_records;
};

} // namespace lvxtest
