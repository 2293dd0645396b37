#pragma once

#include <QString>

namespace norda::config_toolkit {

// The outcome of one personality's update; status in the numbering of the
// protocol's migration status (3 is FAILED).
struct ZvMigrationResult
{
    QString displayName;
    QString message;
    int status = 0;

    friend bool operator==(const ZvMigrationResult &, const ZvMigrationResult &) = default;
};

} // namespace norda::config_toolkit
