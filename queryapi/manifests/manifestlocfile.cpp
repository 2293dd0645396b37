/*
 * Splits the text of a manifest.loc file into lines and pairs each kept one, in file order, with
 * the URL it gives.
 */
#include "queryapi/manifests/manifestlocfile.h"

#include "queryapi/contentlocations.h"

#include <QTextStream>

namespace varentek::lvx::lvxqueryapi {

QList<ManifestLocLine> readManifestLocLines(const QByteArray &content, const QDir &folder)
{
    QList<ManifestLocLine> lines;
    QTextStream stream(content);
    QString line;
    while (stream.readLineInto(&line)) {
        // Not trimmed first: " #x" is a path, not a comment.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // `folder` plays no part in a "file:" line. A URL that turns out invalid is appended like
        // the others.
        const QUrl url = line.startsWith(QLatin1String("file:")) ? QUrl(line, QUrl::TolerantMode)
                                                                 : urlFromLocation(line, folder);
        lines.append({line, url});
    }
    return lines;
}

} // namespace varentek::lvx::lvxqueryapi
