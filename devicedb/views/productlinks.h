#pragma once

#include "devicedb/readers/partfilereading.h"

#include <QString>
#include <QUrl>

#include <set>

namespace norda::config_toolkit::devicedb::viewstudio {

// One web link about a part.
struct ZvProductLink
{
    QString displayText;
    QUrl url;

    // By text (code units), then by the URL's own order.
    friend bool operator<(const ZvProductLink &a, const ZvProductLink &b)
    {
        if (a.displayText != b.displayText)
            return a.displayText < b.displayText;
        return a.url < b.url;
    }
    friend bool operator==(const ZvProductLink &, const ZvProductLink &) = default;
};

// The links of a studio folder's product_links.list, without duplicates.
struct ZvProductLinks
{
    std::set<ZvProductLink> links;
};

// Reads "[text](url)" lines; "#" in the first column starts a comment. Only
// a file that does not open fails ("Failed to open file '%1'."); unusable
// lines are logged and skipped. The flag is not used.
ZvPartFileResult<ZvProductLinks> readProductLinksFile(const QString &path, bool validate);

} // namespace norda::config_toolkit::devicedb::viewstudio
