#include "queryapi/assets/gitcommandline.h"

#include "queryapi/manifests/urldisplay.h"

#include <QRegularExpression>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

bool isSafeShellCharacter(QChar c)
{
    if (c.unicode() >= 0x80)
        return false;
    const char ascii = static_cast<char>(c.unicode());
    return (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= '0' && ascii <= '9')
        || QByteArrayView("-_+,./:=").contains(ascii);
}

// The URLs with user info that one argument names; a text that does not
// parse as a URL is replaced as written by its display form.
void collectUrlsWithUserInfo(const QString &argument, QList<QUrl> &urls, QList<QPair<QString, QString>> &literals)
{
    static const QRegularExpression insteadOf(QStringLiteral("^url\\.(.*)\\.insteadOf=(.*)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    QStringList candidates;
    const QRegularExpressionMatch match = insteadOf.match(argument);
    if (match.hasMatch())
        candidates << match.captured(1) << match.captured(2);
    else
        candidates << argument;
    for (const QString &candidate : candidates) {
        if (!candidate.contains(QLatin1String("://")))
            continue;
        const QUrl url(candidate, QUrl::TolerantMode);
        if (!url.isValid()) {
            const QString shown = urlTextForDisplay(candidate);
            if (shown != candidate)
                literals.append({candidate, shown});
        } else if (!url.userInfo().isEmpty() && !urls.contains(url)) {
            urls.append(url);
        }
    }
}

} // namespace

QString quoteShellArgument(const QString &argument)
{
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), isSafeShellCharacter))
        return argument;
    QString quoted(QLatin1Char('"'));
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QStringList quoteShellArguments(const QStringList &arguments)
{
    QStringList words;
    words.reserve(arguments.size());
    for (const QString &argument : arguments)
        words.append(quoteShellArgument(argument));
    return words;
}

QString shellCommandLine(const QStringList &arguments)
{
    return quoteShellArguments(arguments).join(QLatin1Char(' '));
}

GitCredentialFilter::GitCredentialFilter(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        collectUrlsWithUserInfo(argument, m_urls, m_literals);
}

QString GitCredentialFilter::apply(const QString &text) const
{
    // Until nothing changes: a removal may join two parts into user info again.
    QString result = text;
    QString previous;
    do {
        previous = result;
        for (const auto &[written, shown] : m_literals)
            result.replace(written, shown);
        for (const QUrl &url : m_urls)
            result = messageWithoutUserInfo(result, url);
    } while (result != previous);
    return result;
}

QStringList GitCredentialFilter::apply(const QStringList &texts) const
{
    QStringList result;
    result.reserve(texts.size());
    for (const QString &text : texts)
        result.append(apply(text));
    return result;
}

GitCredentialLineFilter::GitCredentialLineFilter(const QStringList &arguments)
    : m_filter(arguments)
{
    // Fully percent-encoded, a character takes three.
    for (const QString &argument : arguments)
        m_longestQuote = std::max(m_longestQuote, 3 * argument.size());
}

QString GitCredentialLineFilter::take(const QString &chunk)
{
    const auto isLineEnd = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    // What is held has no line end but maybe a closing "\r": only that and
    // the new chunk need a look.
    const qsizetype from = std::max<qsizetype>(m_held.size() - 1, 0);
    m_held += chunk;
    qsizetype cut = m_held.size();
    while (cut > from && !isLineEnd(m_held.at(cut - 1)))
        --cut;
    if (cut == from)
        cut = 0;
    // A closing "\r" may be the first half of "\r\n": it waits, so that the
    // pair still reads as one line end.
    if (cut > 0 && cut == m_held.size() && m_held.at(cut - 1) == QLatin1Char('\r'))
        --cut;
    // The remote decides how long a line gets: past the limit the partial
    // line is passed on rather than held. It is filtered whole before it is
    // cut, so that no secret that has fully arrived straddles the cut; the
    // last characters wait, filtered, for the rest of a secret that has not.
    if (m_held.size() - cut > heldLineLimit) {
        QString lines = m_filter.apply(m_held);
        qsizetype lineStart = lines.size();
        while (lineStart > 0 && !isLineEnd(lines.at(lineStart - 1)))
            --lineStart;
        const qsizetype kept = std::min(m_longestQuote, lines.size() - lineStart);
        m_held = lines.right(kept);
        lines.chop(kept);
        return lines;
    }
    const QString lines = m_held.left(cut);
    m_held.remove(0, cut);
    return lines.isEmpty() ? QString() : m_filter.apply(lines);
}

QString GitCredentialLineFilter::flush()
{
    const QString rest = m_held;
    m_held.clear();
    return rest.isEmpty() ? QString() : m_filter.apply(rest);
}

QString displayCommandLine(const QStringList &arguments)
{
    return shellCommandLine(GitCredentialFilter(arguments).apply(arguments));
}

} // namespace varentek::lvx::lvxqueryapi
