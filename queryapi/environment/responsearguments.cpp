/*
 * Replaces "@file" arguments by the lines of the file and turns NAME=VALUE texts into settings.
 * Inline pairs and file lines meet in applyResponseFileLine(), which fills m_settings or the
 * process-wide registry overrides, so both forms follow the same rules. Arguments are worked
 * through in order. A line without an equal sign is only reported, whereas a file that cannot be
 * read or decoded ends the expansion.
 */
#include "queryapi/environment/responsearguments.h"

#include "queryapi/environment/envtext.h"
#include "queryapi/logger.h"
#include "queryapi/nativepath.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>

#include <optional>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

ResponseArguments::ResponseArguments(Logger &logger)
    : m_logger(logger)
{
}

bool ResponseArguments::expandArguments(const QStringList &raw, QStringList &out, QueryAPIErrorList &errors)
{
    // The output is emptied before the input is read, so the two must be different lists. The
    // settings are not reset: those of an earlier call stay.
    out.clear();
    for (const QString &argument : raw) {
        if (!argument.startsWith(QLatin1Char('@'))) {
            out.append(argument);
            continue;
        }
        const QString rest = argument.mid(1);
        // An equal sign anywhere decides for a pair: "@a=b.txt" sets "a" to "b.txt" and opens no
        // file.
        if (rest.contains(QLatin1Char('='))) {
            out.append(argument);
            applyResponseFileLine(QStringLiteral("CMDLINE"), 0, rest, errors);
        } else if (!readResponseFile(rest, out, errors)) {
            // The output keeps what was gathered before this file, and the settings already
            // applied stay in force.
            return false;
        }
    }
    return true;
}

bool ResponseArguments::readResponseFile(const QString &path, QStringList &out, QueryAPIErrorList &errors)
{
    const WholeFileRead read = readWholeFile(path, readcaps::argumentText);
    // The path may hold controls other than a line break: shown by code.
    const QString shownPath = withLineBreaksShown(path);
    if (!read.ok()) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    read.failure == WholeFileRead::Failure::Open
                                        ? envText("cannot open response file '%1' for reading").arg(shownPath)
                                        : read.describe(shownPath)));
        return false;
    }
    // Lines end at a line feed; a carriage return before it is dropped. Every
    // line counts, the empty ones too. A byte order mark, which editors put
    // before a file's UTF-8 text, is no part of its first line.
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    const QByteArray text = read.bytes.startsWith(byteOrderMark) ? read.bytes.mid(byteOrderMark.size()) : read.bytes;
    QList<QByteArray> lines = text.split('\n');
    // The split leaves an empty piece after a closing line feed, which is no line: two lines that
    // both end in one give three pieces.
    if (text.endsWith('\n'))
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Every line is checked before any applies: read as text, a value in
    // other bytes (a tools folder, say) would name another folder. A line is
    // judged as the file's text is: a byte-order mark after the file's
    // first character is a character of its line, as in the middle of one.
    QStringList texts;
    texts.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (std::optional<QString> line = utf8Text(lines.at(i))) {
            texts.append(std::move(*line));
            continue;
        }
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    envText("line %2 of response file '%1' is not UTF-8 text: '%3'; give it in UTF-8")
                                        .arg(shownPath, QString::number(i + 1), shownNativeName(lines.at(i)))));
        // None of this file's lines has reached the output or the settings yet, the good ones
        // before this line included.
        return false;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString &line = texts.at(i);
        if (line.isEmpty())
            continue;
        out.append(line);
        // The result is not used: a line without an equal sign stays in the output as an argument,
        // its error is recorded, and the file still counts as read.
        applyResponseFileLine(path, static_cast<int>(i + 1), line, errors);
    }
    return true;
}

bool ResponseArguments::applyResponseFileLine(const QString &source, int lineNumber, const QString &line,
                                              QueryAPIErrorList &errors)
{
    // The first equal sign splits, and nothing is trimmed: "A=b=c" gives "A" and "b=c", while "A
    // =1" names a variable whose name ends in a blank.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    envText("invalid line in response file '%1', line %2 - no equal sign in line")
                                        .arg(withLineBreaksShown(source), QString::number(lineNumber))));
        return false;
    }
    const QString name = line.left(equals);
    const QString value = line.mid(equals + 1);

    if (name == QLatin1String("TEST_GIT_JOB_MGR_FAIL_COUNT")) {
        bool valid = false;
        const int count = value.toInt(&valid);
        if (valid) {
            m_settings.gitJobFailCount = count;
            logOverride(QStringLiteral("TESTVAR OVERRIDE: Set git job fail count to ") + QString::number(count));
        } else {
            // An earlier valid count stays, and the line still counts as applied.
            logOverride(QStringLiteral("TESTVAR OVERRIDE: Git job fail count value '") + value
                        + QStringLiteral("' was invalid"));
        }
    } else if (name == QLatin1String("TEST_PKR_ALL_DIR")) {
        setAllUsersPackRegistryDirOverride(value);
        logOverride(QStringLiteral("TESTVAR OVERRIDE: Set all users pack registry directory to '") + value
                    + QLatin1Char('\''));
    } else if (name == QLatin1String("TEST_PKR_USER_DIR")) {
        setCurrentUserPackRegistryDirOverride(value);
        logOverride(QStringLiteral("TESTVAR OVERRIDE: Set current user pack registry directory to '") + value
                    + QLatin1Char('\''));
    } else if (name == QLatin1String("TEST_TOOLS_DIR")) {
        m_settings.testToolsDir = value;
        logOverride(QStringLiteral("TESTVAR OVERRIDE: Set test tools directory (mTestToolsDir) to '") + value
                    + QLatin1Char('\''));
    } else if (name == QLatin1String("LVX_TOOLS_DIR")) {
        // The one name with a field of its own that also enters the variables, so it can be looked
        // up there as well; the TEST_ names handled here cannot.
        m_settings.responseToolsDir = value;
        m_settings.variables.insert(name, value);
    } else if (name == QLatin1String("TEST_APP_DIR")) {
        m_settings.testAppDir = value;
        logOverride(QStringLiteral("TESTVAR OVERRIDE: Set test application directory (mTestAppDir) to '") + value
                    + QLatin1Char('\''));
    } else if (name == QLatin1String("TEST_BYPASS_TOOLS_CHECKS")) {
        // Case matters: "true" or "FALSE" changes nothing and logs nothing, and no value switches
        // the bypass off again.
        if (value == QLatin1String("TRUE")) {
            m_settings.bypassToolsCheck = true;
            logOverride(QStringLiteral("TESTVAR OVERRIDE: Bypassing the tools directory integrity check"));
        }
    } else {
        m_settings.variables.insert(name, value);
    }
    return true;
}

void ResponseArguments::logOverride(const QString &text)
{
    m_logger.writeMessage(LoggingLevels::DEBUG, 0, text);
}

} // namespace varentek::lvx::lvxqueryapi
