#pragma once

#include "toolkit/widgets/applicationhelpers.h"

#include <QString>
#include <QVariant>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::applicationText;

// The years of the about box from the application properties "startingYear"
// and "reviseYear": each falls back to 2018 and to the build year when not
// set; one year when both are equal, else "start-end".
QString aboutYears(const QVariant& startingYear, const QVariant& reviseYear);

// The name the about entry and box show: the application property
// "unsafeApplicationName" as text, or the application name when that is
// empty or not set.
QString titleNameFrom(const QString& unsafeApplicationName, const QString& applicationName);

} // namespace norda::config_toolkit
