/*
 * Sets the process-wide Qt defaults that other code reads implicitly: the locale for number and
 * date formatting, and the organisation and application names from which a QSettings built without
 * arguments finds its store.
 */
#include "cli/applicationidentity.h"

#include "foundation/textutils.h"
#include "toolkit/applicationversion.h"

#include <QCoreApplication>
#include <QLocale>

namespace norda::config_toolkit {

void setApplicationIdentity(const QString &name, qint32 major, qint32 minor, qint32 patch, qint32 build)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomain));
    QCoreApplication::setOrganizationName(QString::fromLatin1(organizationName));
    varentek::lvx::shared_toolkit::applyApplicationVersion(major, minor, patch, build);
    QCoreApplication::setApplicationName(stripNonPrintable(name));
}

} // namespace norda::config_toolkit
