#pragma once

#include <QDir>
#include <QLatin1String>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// The prefix of every board folder's name.
inline const QLatin1String targetFolderPrefix("TARGET_");

// A name that becomes a folder and make text: one segment of letters,
// digits, '.', '_' and '-'.
bool isSafeBoardName(const QString &name);

QString withoutTargetPrefix(const QString &name);

// Whether `path` lies strictly inside `base`.
bool liesInsideFolder(const QString &path, const QDir &base);

} // namespace varentek::lvx::lvxqueryapi
