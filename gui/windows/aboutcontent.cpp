#include "gui/windows/aboutcontent.h"

#include <QCoreApplication>

namespace norda::config_toolkit {

QString applicationText(const char* text)
{
    return QCoreApplication::translate("QApplication", text);
}

namespace {

const QString& defaultStartingYear()
{
    static const QString year = applicationText("2018");
    return year;
}

const QString& buildYear()
{
    // __DATE__ reads "Mmm dd yyyy".
    static const QString year = QString::fromLatin1(__DATE__).right(4);
    return year;
}

} // namespace

QString aboutYears(const QVariant& startingYear, const QVariant& reviseYear)
{
    const QString start = startingYear.isValid() ? startingYear.toString() : defaultStartingYear();
    const QString end = reviseYear.isValid() ? reviseYear.toString() : buildYear();
    if (start == end)
        return end;
    return applicationText("%1-%2").arg(start, end);
}

QString titleNameFrom(const QString& unsafeApplicationName, const QString& applicationName)
{
    return unsafeApplicationName.isEmpty() ? applicationName : unsafeApplicationName;
}

} // namespace norda::config_toolkit
