#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// The strings of the array member "watchlist" of a watch-list file's
// content, in order; elements of other types are skipped silently. A parse
// error is an ERROR, a missing or non-array member a WARNING, each naming
// `fileName`.
QStringList parseWatchlist(const QByteArray &content, const QString &fileName, QueryAPIErrorList &errors);

// The indented JSON of `existing` (the file's content; none when there is
// no file) with its member "watchlist" set to `watchlist`, other members kept.
// Content that does not parse is reported as a WARNING and dropped.
QByteArray watchlistFileContent(const std::optional<QByteArray> &existing, const QString &fileName, const QStringList &watchlist,
                                QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi
