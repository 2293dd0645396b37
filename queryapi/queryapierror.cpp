/*
 * Holds one finding as an exception type and a list of findings that can skip equal ones.
 * Equality, hash and counts all rest on level and message text. Adding or removing an entry also
 * adjusts its count, and clear() empties both sides, so contains() can answer from the hash
 * without a scan. Static initialisation also registers both types with Qt.
 */
#include "queryapi/queryapierror.h"

#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"

#include <algorithm>
#include <string_view>

namespace varentek::lvx::lvxqueryapi {

QueryAPIError::QueryAPIError(LoggingLevels level, const QString &message)
    : std::runtime_error(message.toUtf8().toStdString())
    , m_level(level)
{
}

void QueryAPIError::setDisplayText(const QString &text)
{
    // An empty text counts as none, so setting one takes an earlier display text back.
    m_hasDisplayText = !text.isEmpty();
    m_displayText = text;
}

// Both strings go into one arg() call, so a "%2" within the encoded path is not taken for the
// place of the text. The text goes in unescaped.
QString ownFileLink(QueryAPIError &message, const QString &path, const QString &text)
{
    message.addOwnLink(QUrl::fromLocalFile(path));
    // The blank before "=" marks the link for status-text elision.
    return QStringLiteral("<a href =\"%1\">%2</a>").arg(localFileHref(path), text);
}

// With context "git", number 5 and message "a", blank line, "b", the result is two lines: the
// level, then "git:5:a" and "git:5:b".
QStringList QueryAPIError::messageLines() const
{
    QString prefix = levelName(m_level) + QLatin1Char(':');
    if (hasContext())
        prefix += m_context + QLatin1Char(':');
    if (hasNumber())
        prefix += QString::number(m_number) + QLatin1Char(':');

    QStringList lines;
    const QStringList parts = QString::fromLocal8Bit(what()).split(QLatin1Char('\n'));
    for (const QString &part : parts) {
        if (part.trimmed().isEmpty())
            continue;
        lines.append(prefix + part);
    }
    return lines;
}

bool operator==(const QueryAPIError &a, const QueryAPIError &b)
{
    return a.m_level == b.m_level && std::string_view(a.what()) == std::string_view(b.what());
}

// Must hash no more than operator== compares: with the context included, equal errors could get
// different hashes and contains() would miss them.
size_t qHash(const QueryAPIError &error, size_t seed)
{
    return qHashMulti(seed, int(error.level()), QByteArrayView(error.what()));
}

QueryAPIErrorList::QueryAPIErrorList(std::initializer_list<QueryAPIError> errors)
{
    for (const QueryAPIError &error : errors)
        append(error, true);
}

void QueryAPIErrorList::counted(const QueryAPIError &error)
{
    ++m_counts[error];
}

// The error must be listed, so its count is at least 1. A count reaching 0 is erased because
// contains() looks for the key, not the number.
void QueryAPIErrorList::uncounted(const QueryAPIError &error)
{
    const auto it = m_counts.find(error);
    if (--*it == 0)
        m_counts.erase(it);
}

void QueryAPIErrorList::append(const QueryAPIError &error, bool allowDuplicates)
{
    if (!allowDuplicates && contains(error))
        return;
    Entries::append(error);
    counted(error);
}

void QueryAPIErrorList::append(const QueryAPIErrorList &errors, bool allowDuplicates)
{
    if (&errors == this) {
        // Appending a list to itself: only duplicates, so only with the flag.
        const QueryAPIErrorList copy = errors;
        // The copy has another address, so this call reaches the loop below. Looping over the list
        // itself while it grows would invalidate the iterators.
        append(copy, allowDuplicates);
        return;
    }
    for (const QueryAPIError &error : errors)
        append(error, allowDuplicates);
}

void QueryAPIErrorList::clear()
{
    Entries::clear();
    m_counts.clear();
}

void QueryAPIErrorList::removeAt(qsizetype i)
{
    // Done before the removal, since at(i) refers to the entry itself; the index must be valid.
    uncounted(at(i));
    Entries::removeAt(i);
}

qsizetype QueryAPIErrorList::indexOf(const QueryAPIError &error, qsizetype from) const
{
    if (!contains(error))
        return -1;
    // With 3 entries, -1 starts at index 2 and -5 is raised to 0. A start at or past the end finds
    // nothing.
    if (from < 0)
        from = std::max<qsizetype>(from + size(), 0);
    for (qsizetype i = from; i < size(); ++i) {
        if (at(i) == error)
            return i;
    }
    return -1;
}

int QueryAPIErrorList::count(LoggingLevels level) const
{
    return int(std::count_if(begin(), end(),
                             [level](const QueryAPIError &e) { return e.level() == level; }));
}

int QueryAPIErrorList::errorCount() const
{
    return count(LoggingLevels::ERROR) + count(LoggingLevels::FATAL);
}

void QueryAPIErrorList::addLoggedError(Logger &logger, const QString &message,
                                       const QString &detail, LoggingLevels errorLevel,
                                       LoggingLevels logLevel)
{
    if (message.isEmpty())
        return;
    // A repeated message is listed once but written to the log each time.
    append(QueryAPIError(errorLevel, message));
    logger.writeMessage(logLevel, 0, detail.isEmpty() ? message : detail + QStringLiteral(": ") + message);
}

void QueryAPIErrorList::addLoggedError(Logger &logger, const QString &message,
                                       LoggingLevels errorLevel, LoggingLevels logLevel)
{
    addLoggedError(logger, message, QString(), errorLevel, logLevel);
}

void registerQueryAPIErrorMetaTypes()
{
    qRegisterMetaType<QueryAPIError>("varentek::lvx::lvxqueryapi::QueryAPIError");
    qRegisterMetaType<QueryAPIErrorList>("varentek::lvx::lvxqueryapi::QueryAPIErrorList");
}

namespace {

// Errors travel in queued signals from anywhere in the library; register
// them by name before any of that code runs.
const bool metaTypesRegistered = (registerQueryAPIErrorMetaTypes(), true);

} // namespace

} // namespace varentek::lvx::lvxqueryapi
