#pragma once

#include <QDir>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// The longest board name, in bytes. Every name made from one must fit the
// file system's 255 bytes: the hidden names of a board change
// (".TARGET_<name>.replaced" the longest), backups "TARGET_<name>.<n>.zip"
// and their temporary names, and the hidden name of an installed download,
// ".<repository>+TARGET_<name>.installed", which holds two such names.
constexpr qsizetype maxBoardNameBytes = 100;

// A name that becomes a folder and make text: one segment of letters,
// digits, '.', '_' and '-', of at most maxBoardNameBytes.
bool isSafeBoardName(const QString &name);

// Why `name` is no safe board name, as the end of "... is not valid: <why>.";
// empty for a safe one.
QString boardNameFault(const QString &name);

QString withoutTargetPrefix(const QString &name);

// Whether `path` lies strictly inside `base`.
bool liesInsideFolder(const QString &path, const QDir &base);

} // namespace varentek::lvx::lvxqueryapi
