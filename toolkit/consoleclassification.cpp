/*
 * Sorts lines of tool output by severity and moves Git job markers about. A level label at the
 * start of a line outranks the words in it: the error and warning word tests drop a line whose
 * label names another level. textLevel() looks for labels further inside when the start gives no
 * warning or error. gitPrefix() puts the job marker at the front, where the prefix pattern skips
 * it, so a rewritten line can still be classified. The patterns are function-local statics, built
 * on first use.
 */
#include "toolkit/consoleclassification.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::LoggingLevels;
using lvxqueryapi::levelName;

namespace {

const QRegularExpression &prefixPattern()
{
    // "Git#12>Error: disk full" puts "Error" in the error group and "disk full" in textWoPrefix.
    // The dot does not match a line feed, so the captured text ends with its line.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:Git#\\d+>\\s*)?\\s*((?<error>(%1|%2))|(?<warning>%3)|%4)\\s*:\\s*(?<textWoPrefix>.*)")
            .arg(levelName(LoggingLevels::ERROR), levelName(LoggingLevels::FATAL),
                 levelName(LoggingLevels::WARNING), levelName(LoggingLevels::INFO)),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &inlineLabelPattern()
{
    // Needs a separator before the label, so "NoError:" does not match, and neither does a label
    // at the very start, which is left to prefixPattern().
    static const QRegularExpression pattern(
        QCoreApplication::translate("shared_toolkit", "(\\s+|\\.|,|:|;)((?<error>(%1|%2))|%3)\\s*:")
            .arg(levelName(LoggingLevels::ERROR), levelName(LoggingLevels::FATAL),
                 levelName(LoggingLevels::WARNING)),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1StringView(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool hasPrefix(const QString &text, LoggingLevels level)
{
    return prefixLevel(text) == level;
}

} // namespace

std::optional<LoggingLevels> prefixLevel(const QString &text, QString *textWithoutPrefix)
{
    const QRegularExpressionMatch match = prefixPattern().match(text, 0);
    if (!match.hasMatch()) {
        if (textWithoutPrefix)
            *textWithoutPrefix = text;
        return std::nullopt;
    }
    if (textWithoutPrefix)
        *textWithoutPrefix = match.captured(u"textWoPrefix");
    // A group that took no part in the match has length 0. The INFO alternative has no group of
    // its own, so it is what remains after both tests.
    if (match.capturedLength(u"error") > 0)
        return LoggingLevels::ERROR;
    if (match.capturedLength(u"warning") > 0)
        return LoggingLevels::WARNING;
    return LoggingLevels::INFO;
}

bool hasErrorPrefix(const QString &text)
{
    return hasPrefix(text, LoggingLevels::ERROR);
}

bool hasWarningPrefix(const QString &text)
{
    return hasPrefix(text, LoggingLevels::WARNING);
}

bool hasInfoPrefix(const QString &text)
{
    return hasPrefix(text, LoggingLevels::INFO);
}

std::optional<LoggingLevels> textLevel(const QString &text, QString *textWithoutPrefix)
{
    const std::optional<LoggingLevels> prefix = prefixLevel(text, textWithoutPrefix);
    // An INFO label does not end the search: "INFO: step 2: error: x" gives ERROR, with
    // textWithoutPrefix already set to "step 2: error: x".
    if (prefix == LoggingLevels::WARNING || prefix == LoggingLevels::ERROR)
        return prefix;
    const QRegularExpressionMatch match = inlineLabelPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The leftmost inline label decides, even when a more severe one follows it.
    return match.capturedLength(u"error") > 0 ? LoggingLevels::ERROR : LoggingLevels::WARNING;
}

bool isErrorText(const QString &text)
{
    // The words match as substrings, so "fail" also covers "failed" and "failure". "WARNING:
    // failed to open" is still no error, because of its label.
    return containsAny(text, {"error", "fatal", "fail", "mistake", "corrupt", "Can't find a valid super-manifest."})
        && !hasWarningPrefix(text) && !hasInfoPrefix(text);
}

bool isWarningText(const QString &text)
{
    // An unlabelled line such as "3 warnings, 1 error" passes both this test and isErrorText(), so
    // the order in which a caller asks matters.
    return text.contains(QLatin1StringView("warning"), Qt::CaseInsensitive) && !hasErrorPrefix(text)
        && !hasInfoPrefix(text);
}

bool isSuccessText(const QString &text)
{
    return containsAny(text, {"Successfully acquired the information.", "created successfully.",
                              "was successfully exported to", "Successfully created"});
}

QString stripNoise(const QString &text)
{
    // This phrase holds both key words without reporting a problem.
    static const std::array<QLatin1StringView, 1> noisePhrases = {QLatin1StringView("for any warnings or errors")};
    static const QRegularExpression quoted(QStringLiteral("(\"[^\"]*\")|('[^']*')"));
    static const QRegularExpression path(QStringLiteral("(\\/[a-zA-Z0-9_\\-\\.]+)+"));
    // The inner run is possessive: it matches the same links without the
    // exponential backtracking of a nested repetition on long lines.
    static const QRegularExpression link(
        QStringLiteral("((https?|ftp)://(-\\.)?([^\\s/?\\.#-]++\\.?)+(/[^\\s]*)?$)"));

    QString stripped = text;
    for (const QLatin1StringView phrase : noisePhrases)
        stripped.remove(phrase, Qt::CaseInsensitive);
    stripped.remove(quoted);
    stripped.remove(path);
    stripped.remove(link);
    return stripped;
}

bool takeGitJobSuffix(QString &line, int &jobNumber)
{
    static const QRegularExpression suffix(QStringLiteral(" \\(\\s*Git#(\\d+)\\s*\\)$"));
    const QRegularExpressionMatch match = suffix.match(line);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    // Fails when the digits exceed the range of int; line and jobNumber are then left untouched.
    const int number = match.captured(1).toInt(&ok, 10);
    if (!ok)
        return false;
    jobNumber = number;
    // "$" also matches before a final line feed: take out the marker itself,
    // not as many characters from the very end.
    line.remove(match.capturedStart(0), match.capturedLength(0));
    return true;
}

bool gitPrefix(QString &text)
{
    // A run of breaks counts as one separator, so blank lines inside the text vanish, even when
    // the result is false. A break at the end survives as an empty last part.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines = text.split(lineBreaks, Qt::KeepEmptyParts);
    bool rewritten = false;
    for (QString &line : lines) {
        int jobNumber = 0;
        if (takeGitJobSuffix(line, jobNumber)) {
            // "copying (Git#7)" becomes "Git#7>copying".
            line.prepend(QStringLiteral("Git#%1>").arg(jobNumber, 0));
            rewritten = true;
        }
    }
    text = lines.size() == 1 ? lines.front() : lines.join(u'\n');
    return rewritten;
}

} // namespace varentek::lvx::shared_toolkit
