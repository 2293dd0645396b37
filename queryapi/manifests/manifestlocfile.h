#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

// One line of the user's manifest.loc that names a super-manifest, untrimmed,
// with the URL it gives (invalid when it gives none).
struct ManifestLocLine
{
    QString text;
    QUrl url;
};

// The lines of a manifest.loc file that are neither empty nor begin with "#".
// A line beginning "file:" is a URL as a whole; any other is a location
// (http(s) URL or path) taken relative to `folder`, the file's own folder.
QList<ManifestLocLine> readManifestLocLines(const QByteArray &content, const QDir &folder);

} // namespace varentek::lvx::lvxqueryapi
