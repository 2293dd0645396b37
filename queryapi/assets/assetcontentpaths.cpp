#include "queryapi/assets/assetcontentpaths.h"

#include "queryapi/contentpathcheck.h"

#include <QCryptographicHash>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

QString urlToLocalPath(const QUrl &url)
{
    const QUrl u = url.adjusted(QUrl::RemovePassword | QUrl::RemoveQuery | QUrl::RemoveFragment
                                | QUrl::StripTrailingSlash);
    QString name = u.fileName(QUrl::FullyDecoded);
    if (!name.isEmpty() && !name.endsWith(QLatin1String(".git")))
        name += QLatin1String(".git");
    QString base = u.adjusted(QUrl::RemoveFilename).toString(QUrl::FullyEncoded).toLower();
    // QUrl keeps the slash of a root path; a repository at the root of its
    // host hashes like any other folder.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (name.isEmpty() || base.isEmpty())
        return {};
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("git"),
                                      QStringLiteral("ssh")};
    if (!schemes.contains(url.scheme()))
        return {};
    name = name.toLower();
    // A decoded "%2F..%2F" or similar would otherwise climb out of "git".
    if (!isSafePathSegment(name))
        return {};
    const QByteArray digest = QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest) + QLatin1Char('/') + name;
}

QString urlToOfflineFolderName(const QUrl &url)
{
    // The name ends up in command lines and logs: no user info in it.
    QString text = url.toString(QUrl::RemoveUserInfo);
    for (QChar &c : text) {
        switch (c.unicode()) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '/':
        case '\\':
        case '|':
        case '?':
        case '*':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace varentek::lvx::lvxqueryapi
