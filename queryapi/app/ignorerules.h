#pragma once

#include "queryapi/app/uniquefilelist.h"

#include <QDir>
#include <QJsonValue>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

class ProjectInfo;
class QueryAPIErrorList;

// The two sources of ignore rules that live in files: ".zvignore" files and
// the "opt" object of a props.json. Both name paths relative to their own
// folder; paths that do not exist are dropped without a word.

inline constexpr char ignoreFileName[] = ".zvignore";

// Adds the paths that the ignore file names to `ignore`. A line is trimmed;
// blank lines and "#" comments are skipped; "$(SEARCH_<asset>)" stands for
// the path of the project's request for that asset. An unreadable file and
// an unclosed reference are ERROR entries; the other lines still count.
void readIgnoreFile(const ProjectInfo &project, const QString &path, UniqueFileList &ignore,
                    QueryAPIErrorList &errors);

// The existing paths of the string elements of `opt`'s array `member`.
UniqueFileList readOptPaths(const QJsonValue &opt, const QString &member, const QDir &directory);
UniqueFileList readOptIgnore(const QJsonValue &opt, const QDir &directory);
UniqueFileList readOptAddme(const QJsonValue &opt, const QDir &directory);
// Collected, but no search stops there.
UniqueFileList readOptStopAt(const QJsonValue &opt, const QDir &directory);

} // namespace varentek::lvx::lvxqueryapi
