#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

// Texts of git command lines meant for people: steps, log lines, signals and
// job output. The process itself always gets the argument list.

// One shell word: unchanged when made only of letters, digits and
// "-_+,./:=", else in double quotes with \ " ` $ escaped.
QString quoteShellArgument(const QString &argument);
QStringList quoteShellArguments(const QStringList &arguments);
// The quoted words joined by single blanks.
QString shellCommandLine(const QStringList &arguments);

// Removes the user info of the URLs that an argument list carries (URL
// arguments and both sides of "url.X.insteadOf=Y") from any text: the
// arguments themselves, error texts that quote them, or git's own output.
class GitCredentialFilter
{
public:
    explicit GitCredentialFilter(const QStringList &arguments);

    QString apply(const QString &text) const;
    QStringList apply(const QStringList &texts) const;
    bool isEmpty() const { return m_urls.isEmpty() && m_literals.isEmpty(); }

private:
    QList<QUrl> m_urls;
    // Texts that do not parse as URLs, with what is shown instead.
    QList<QPair<QString, QString>> m_literals;
};

// GitCredentialFilter over a stream that arrives in chunks: a secret may be
// split between two chunks, so only whole lines pass and a partial last line
// waits for the next chunk or for flush(). A partial line longer than
// heldLineLimit passes on, filtered whole, so that what is held stays
// bounded; its last characters, as many as a quoted argument can take, keep
// waiting, so that a secret is never cut in two there either.
class GitCredentialLineFilter
{
public:
    // Far above any line git prints; the URLs it may quote are short.
    static constexpr qsizetype heldLineLimit = 64 * 1024;

    explicit GitCredentialLineFilter(const QStringList &arguments);

    // The filtered lines that `chunk` completes, with their line ends.
    QString take(const QString &chunk);
    // The filtered rest, at the end of the stream.
    QString flush();
    // The characters of the partial line waiting for its end.
    qsizetype heldSize() const { return m_held.size(); }

private:
    GitCredentialFilter m_filter;
    QString m_held;
    // The most characters an argument's URL takes when quoted.
    qsizetype m_longestQuote = 0;
};

// shellCommandLine of the arguments with their user info removed.
QString displayCommandLine(const QStringList &arguments);

} // namespace varentek::lvx::lvxqueryapi
