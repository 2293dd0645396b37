#pragma once

#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Where one manifest version came from: a location text and a source kind.
struct ManifestSource
{
    enum Kind : int {
        System = 0,
        Pack = 1,
        EarlyAccessPack = 2,
        User = 3,
        InactivePack = 4,
        Other = 5,
    };

    QString location = QStringLiteral("UNUSED_URL");
    int kind = Other;

    friend bool operator==(const ManifestSource &, const ManifestSource &) = default;
};

} // namespace varentek::lvx::lvxqueryapi
