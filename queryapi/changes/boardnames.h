#pragma once

#include <QDir>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// A name that becomes a folder and make text: one segment of letters,
// digits, '.', '_' and '-'.
bool isSafeBoardName(const QString &name);

QString withoutTargetPrefix(const QString &name);

// Whether `path` lies strictly inside `base`.
bool liesInsideFolder(const QString &path, const QDir &base);

} // namespace varentek::lvx::lvxqueryapi
