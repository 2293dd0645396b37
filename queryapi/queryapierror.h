#pragma once

#include "queryapi/logginglevels.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <initializer_list>
#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

class Logger;

// One finding of a query-library operation. Operations append these to a
// caller's QueryAPIErrorList instead of throwing; the few that must throw
// throw this type, so what() is always the message.
class QueryAPIError : public std::runtime_error
{
public:
    QueryAPIError(LoggingLevels level, const QString &message);
    QueryAPIError(const QueryAPIError &other) = default;
    QueryAPIError(QueryAPIError &&other) noexcept = default;
    QueryAPIError &operator=(const QueryAPIError &other) = default;
    QueryAPIError &operator=(QueryAPIError &&other) noexcept = default;
    ~QueryAPIError() override = default;

    LoggingLevels level() const { return m_level; }

    const QString &context() const { return m_context; }
    bool hasContext() const { return !m_context.isEmpty(); }
    void setContext(const QString &context) { m_context = context; }

    int number() const { return m_number; }
    bool hasNumber() const { return m_number != 0; }
    void setNumber(int number) { m_number = number; }

    // Text for a status area; may hold HTML and status-lifetime markup.
    bool hasDisplayText() const { return m_hasDisplayText; }
    const QString &displayText() const { return m_displayText; }
    void setDisplayText(const QString &text);

    // Links in the display text that the system wrote itself (its help
    // documents, its log files). A status area opens local files only for
    // these: any other link may come from downloaded text.
    void addOwnLink(const QUrl &url) { m_ownLinks.append(url); }
    bool isOwnLink(const QUrl &url) const { return m_ownLinks.contains(url); }

    bool isError() const { return m_level == LoggingLevels::ERROR || m_level == LoggingLevels::FATAL; }

    // One "LEVEL:[context:][number:]text" line per non-blank message line.
    QStringList messageLines() const;

    // Level and message decide; context, number and display text do not.
    friend bool operator==(const QueryAPIError &a, const QueryAPIError &b);

private:
    QString m_context;
    int m_number = 0;
    LoggingLevels m_level;
    bool m_hasDisplayText = false;
    QString m_displayText;
    QList<QUrl> m_ownLinks;
};

// The display-text link to a local file the system names itself, recorded
// on `message` as one of its own links. `text` is HTML.
QString ownFileLink(QueryAPIError &message, const QString &path, const QString &text);

// Level and message, as operator== compares them.
size_t qHash(const QueryAPIError &error, size_t seed = 0);

// The findings of one or more operations, in the order they were reported.
// append() drops an entry equal to one already listed unless told to keep
// it. Equal entries are found through a count per (level, text) kept beside
// the entries, so that a long list of findings costs no scan per entry; the
// entries are no QList of their own, so every change goes through the
// members below and the counts stay true. Read it as a list; entries()
// hands out the QList itself, read-only.
class QueryAPIErrorList : private QList<QueryAPIError>
{
    using Entries = QList<QueryAPIError>;

public:
    using value_type = QueryAPIError;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using const_reference = const QueryAPIError &;
    using reference = const QueryAPIError &;
    using const_iterator = Entries::const_iterator;
    using iterator = Entries::const_iterator;

    QueryAPIErrorList() = default;
    // Every entry is kept, equal ones too, as in a list written out.
    QueryAPIErrorList(std::initializer_list<QueryAPIError> errors);

    void append(const QueryAPIError &error, bool allowDuplicates = false);
    void append(const QueryAPIErrorList &errors, bool allowDuplicates = false);

    void clear();
    void removeAt(qsizetype i);

    const Entries &entries() const { return *this; }

    using Entries::at;
    using Entries::isEmpty;
    using Entries::size;
    qsizetype count() const { return size(); }
    qsizetype length() const { return size(); }
    bool empty() const { return isEmpty(); }
    const QueryAPIError &operator[](qsizetype i) const { return at(i); }
    const QueryAPIError &first() const { return Entries::constFirst(); }
    const QueryAPIError &last() const { return Entries::constLast(); }
    const QueryAPIError &constFirst() const { return Entries::constFirst(); }
    const QueryAPIError &constLast() const { return Entries::constLast(); }
    const_iterator begin() const { return Entries::cbegin(); }
    const_iterator end() const { return Entries::cend(); }
    const_iterator cbegin() const { return Entries::cbegin(); }
    const_iterator cend() const { return Entries::cend(); }
    const_iterator constBegin() const { return Entries::cbegin(); }
    const_iterator constEnd() const { return Entries::cend(); }

    bool contains(const QueryAPIError &error) const { return m_counts.contains(error); }
    // First equal entry at or after `from` (negative counts from the end).
    qsizetype indexOf(const QueryAPIError &error, qsizetype from = 0) const;

    int count(LoggingLevels level) const;
    // Entries of level ERROR or FATAL.
    int errorCount() const;

    // Appends `message` at `errorLevel` and writes it to `logger` at
    // `logLevel`, as "detail: message" when a detail is given. An empty
    // message is ignored.
    void addLoggedError(Logger &logger, const QString &message, const QString &detail,
                        LoggingLevels errorLevel, LoggingLevels logLevel);
    void addLoggedError(Logger &logger, const QString &message, LoggingLevels errorLevel,
                        LoggingLevels logLevel);

    // Lists are not compared as wholes: Qt would otherwise register an
    // equality for the type. Compare entries, or entries().
    bool operator==(const QueryAPIErrorList &other) const = delete;
    bool operator!=(const QueryAPIErrorList &other) const = delete;

private:
    void counted(const QueryAPIError &error);
    void uncounted(const QueryAPIError &error);

    // How many entries hold each (level, text); keys share the entries' text.
    QHash<QueryAPIError, qsizetype> m_counts;
};

// Registers both types by name for queued signals. Done once at start-up;
// safe to call again.
void registerQueryAPIErrorMetaTypes();

} // namespace varentek::lvx::lvxqueryapi

Q_DECLARE_METATYPE(varentek::lvx::lvxqueryapi::QueryAPIError)
Q_DECLARE_METATYPE(varentek::lvx::lvxqueryapi::QueryAPIErrorList)
