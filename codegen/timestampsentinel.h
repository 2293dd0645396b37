#pragma once

#include "foundation/status.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace norda::config_toolkit::codegen {

// Writes "<prefix>.timestamp" into the output folder (created with its
// parents): a banner comment whose details are the non-empty lines, with the
// licence header for the application folder. Every write replaces the whole
// file, so its modification time marks the last generation; a failed write
// leaves an earlier sentinel as it was. The output folder is written in the
// application's tree when it lies inside it (writeGeneratedFile), so that a
// link there is refused. `today` gives the licence year.
ZvStatus writeTimestampSentinel(const QString &outputFolder, const QStringList &details,
                                const QString &applicationDirectory, const QString &fileNamePrefix,
                                const QDate &today = QDate::currentDate());
// The same with the built-in licence header.
ZvStatus writeTimestampSentinel(const QString &outputFolder, const QStringList &details,
                                const QString &fileNamePrefix);

} // namespace norda::config_toolkit::codegen
