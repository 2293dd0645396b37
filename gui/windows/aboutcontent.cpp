/*
 * Picks the years and the name for the about box, preferring given values to fallbacks. The
 * fallback years are computed on first use and then kept.
 */
#include "gui/windows/aboutcontent.h"

namespace norda::config_toolkit {

namespace {

const QString& defaultStartingYear()
{
    static const QString year = applicationText("2018");
    return year;
}

const QString& buildYear()
{
    static const QString year = varentek::lvx::shared_toolkit::applicationBuildYear();
    return year;
}

} // namespace

QString aboutYears(const QVariant& startingYear, const QVariant& reviseYear)
{
    // isValid() tells set from unset: a property set to an empty string gives empty text, not
    // 2018.
    const QString start = startingYear.isValid() ? startingYear.toString() : defaultStartingYear();
    const QString end = reviseYear.isValid() ? reviseYear.toString() : buildYear();
    return varentek::lvx::shared_toolkit::aboutYearSpan(start, end);
}

QString titleNameFrom(const QString& unsafeApplicationName, const QString& applicationName)
{
    return unsafeApplicationName.isEmpty() ? applicationName : unsafeApplicationName;
}

} // namespace norda::config_toolkit
