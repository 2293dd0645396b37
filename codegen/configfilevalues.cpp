/*
 * Builds the text that tells which application, version and tools package saved a file, with a
 * translated placeholder for an unknown application or version.
 */
#include "codegen/configfilevalues.h"

#include <QCoreApplication>

namespace norda::config_toolkit {

QString ZvLastSavedWithInfo::text() const
{
    const QString versionText = version.major < 0
                                    ? QCoreApplication::translate("ZvLastSavedWithInfo", "[Unknown version]")
                                    : versionToString(version, true);
    const QString applicationText = application.isEmpty()
                                        ? QCoreApplication::translate("ZvLastSavedWithInfo", "[Unknown application]")
                                        : application;
    const QString savedWith = QStringLiteral("%1 %2").arg(applicationText, versionText);
    if (toolsPackage.isEmpty())
        return savedWith;
    // An unknown version from the application "App" in the package "P" reads "'App [Unknown
    // version]' from 'P'" when untranslated.
    return QCoreApplication::translate("ZvLastSavedWithInfo", "'%1' from '%2'").arg(savedWith, toolsPackage);
}

ZvConfigExtraState::~ZvConfigExtraState() = default;

} // namespace norda::config_toolkit
